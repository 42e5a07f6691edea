// Checking a file-layer error in tests.
#include "ExpectIoError.h"

#include <gtest/gtest.h>

// Runs the call inside a GoogleTest scoped trace that carries the caller's source location, so any
// failure below points at the test's own line. A normal return adds a failure. A caught
// EInOutError is compared only on the parts the expectation sets: SystemCode just demands a
// nonzero code, and Starts is a prefix test because rfind from position 0 can only match there.
void ExpectIoError(const std::function<void()>& call, const TIoError& expected,
                   std::source_location where) {
  const ::testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()),
                                     "the EInOutError expected here");
  try {
    call();
    ADD_FAILURE() << "no EInOutError was raised";
  } catch (const EInOutError& e) {
    const std::string what = e.what();
    if (expected.Code) {
      EXPECT_EQ(e.ErrorCode, *expected.Code) << what;
    }
    if (expected.SystemCode) {
      EXPECT_NE(e.ErrorCode, 0) << what;
    }
    if (expected.FileName) {
      EXPECT_EQ(e.FileName, *expected.FileName) << what;
    }
    if (expected.Text) {
      EXPECT_EQ(what, *expected.Text);
    }
    if (!expected.Starts.empty()) {
      EXPECT_EQ(what.rfind(expected.Starts, 0), 0u) << what;
    }
    if (!expected.Holds.empty()) {
      EXPECT_NE(what.find(expected.Holds), std::string::npos) << what;
    }
  }
}
