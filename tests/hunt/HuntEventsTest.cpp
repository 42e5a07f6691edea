// The names of the hunt's events: one each, read back to the same event, and nothing for a name
// that is none.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "HuntEvents.h"

namespace {

TEST(HuntEventsTest, EachEventHasANameOfItsOwnThatReadsBack) {
  std::set<std::string> names;
  for (std::size_t i = 1; i < HuntEventCount; ++i) {
    const auto e = static_cast<THuntEvent>(i);
    const std::string name(HuntEventName(e));
    SCOPED_TRACE(name);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string::npos);
    EXPECT_TRUE(names.insert(name).second) << "twice";
    EXPECT_EQ(HuntEventOfName(name), e);
  }
  EXPECT_EQ(HuntEventName(THuntEvent::None), "");
  for (const char* other : {"", "block_saved", "Block-Saved", "block-saved ", "none"})
    EXPECT_EQ(HuntEventOfName(other), THuntEvent::None) << other;
  // The names the hooks' programs are told, as the README lists them.
  EXPECT_EQ(names, (std::set<std::string>{
                       "run-started", "run-stopped", "block-saved", "block-dropped",
                       "block-not-saved", "converter-silent", "converter-writing", "samples-lost",
                       "worker-stopped", "worker-not-created", "worker-running", "disk-nearly-full",
                       "disk-room", "flush-behind", "heartbeat"}));
}

}  // namespace
