// TEventLoopBackend, the event loop without a screen, as the program runs it: timers tick on the
// loop's thread, work posted from other threads runs there in order, Terminate from any thread
// ends Run, a handler's exception goes to the box and the loop goes on. Every wait is on an
// event the loop makes; no test asserts a speed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "EventLoopBackend.h"
#include "Forms.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

class TLoopForm : public TForm {
 public:
  TLoopForm() {
    Fast = AddTimer("tmrFast");
    Fast->SetInterval(5);
    Slow = AddTimer("tmrSlow");
    Slow->SetInterval(50);
    Slow->SetEnabled(false);
  }
  TTimer* Fast;
  TTimer* Slow;
};

class EventLoopBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<TEventLoopBackend>();
    Loop = backend.get();
    Application->SetBackend(std::move(backend));
    Application->SetMessageBoxHook([this](const std::string& text, const std::string&, unsigned) {
      Boxes.push_back(text);
      return IDOK;
    });
    Application->Initialize();
    Application->CreateForm<TLoopForm>(Form);
  }
  void TearDown() override {
    Application->Finalize();
    Application->SetMessageBoxHook(nullptr);
  }

  TEventLoopBackend* Loop = nullptr;
  TLoopForm* Form = nullptr;
  std::vector<std::string> Boxes;
};

TEST_F(EventLoopBackendTest, TimersTickOnTheLoopsThreadUntilATickTerminatesIt) {
  const auto loopThread = std::this_thread::get_id();
  int fast = 0, slow = 0;
  bool elsewhere = false;
  Form->Fast->OnTimer = [&](TObject*) {
    elsewhere = elsewhere || std::this_thread::get_id() != loopThread;
    if (++fast == 3) Form->Slow->SetEnabled(true);
  };
  Form->Slow->OnTimer = [&](TObject*) {
    elsewhere = elsewhere || std::this_thread::get_id() != loopThread;
    if (++slow == 2) Application->Terminate();
  };
  Application->Run();
  EXPECT_EQ(slow, 2);
  EXPECT_GE(fast, 3);
  EXPECT_FALSE(elsewhere);
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(EventLoopBackendTest, WorkPostedFromOtherThreadsRunsOnTheLoopInOrder) {
  Form->Fast->SetEnabled(false);
  const auto loopThread = std::this_thread::get_id();
  std::vector<int> order;
  bool elsewhere = false;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i)
      Loop->Post([&, i] {
        elsewhere = elsewhere || std::this_thread::get_id() != loopThread;
        order.push_back(i);
        if (i == 99) Application->Terminate();
      });
  });
  Application->Run();
  poster.join();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(elsewhere);
}

TEST_F(EventLoopBackendTest, TerminateFromAnotherThreadEndsARunThatWaits) {
  Form->Fast->SetEnabled(false);  // nothing to do: the loop waits
  std::atomic<bool> running{false};
  Loop->Post([&] { running = true; });
  std::thread stopper([&] {
    while (!running.load()) std::this_thread::yield();
    Loop->Terminate();
  });
  Application->Run();
  stopper.join();
  EXPECT_TRUE(running.load());
}

TEST_F(EventLoopBackendTest, RunReturnsAtOnceAfterTerminateAndServesAgainAfterwards) {
  int ticks = 0;
  Form->Fast->OnTimer = [&](TObject*) { ++ticks; };
  Loop->Terminate();
  Loop->Run(*Form);
  EXPECT_EQ(ticks, 0);
  Form->Fast->OnTimer = [&](TObject*) {
    if (++ticks == 2) Loop->Terminate();
  };
  Loop->Run(*Form);
  EXPECT_EQ(ticks, 2);
}

TEST_F(EventLoopBackendTest, AnExceptionOfATickOrAJobGoesToTheBoxAndTheLoopGoesOn) {
  int ticks = 0;
  Form->Fast->OnTimer = [&](TObject*) {
    if (++ticks == 1) throw std::runtime_error("tick failed");
    if (ticks == 2) Loop->Post([] { throw std::runtime_error("job failed"); });
    if (ticks == 4) Application->Terminate();
  };
  Application->Run();
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(Boxes, (std::vector<std::string>{"tick failed.", "job failed."}));
}

TEST_F(EventLoopBackendTest, ALoopHeldUpGetsOneTickNotABurstOfTheMissedOnes) {
  // The first tick holds the loop for 40 intervals; the ticks then come at the interval again,
  // so at most one of them (the late one) starts within an interval of the hold's end. A loop
  // that made up the missed ticks would run about 40 there at once. Load only spaces ticks out.
  std::vector<TClock::time_point> starts;
  TClock::time_point heldUntil;
  Form->Fast->OnTimer = [&](TObject*) {
    starts.push_back(TClock::now());
    if (starts.size() == 1) {
      std::this_thread::sleep_for(200ms);
      heldUntil = TClock::now();
    }
    if (starts.size() == 6) Application->Terminate();
  };
  Application->Run();
  ASSERT_EQ(starts.size(), 6u);
  int soon = 0;
  for (std::size_t i = 1; i < starts.size(); ++i)
    if (starts[i] < heldUntil + 5ms) ++soon;
  EXPECT_LE(soon, 1);
}

TEST_F(EventLoopBackendTest, AProgramsOwnTimerTicksOnTheLoopAndMayOutliveIt) {
  auto own = std::make_unique<TTimer>(nullptr, "tmrOwn");
  own->SetInterval(5);
  int ticks = 0;
  own->OnTimer = [&](TObject*) {
    if (++ticks == 3) Application->Terminate();
  };
  Loop->AttachTimer(*own);
  Form->Fast->SetEnabled(false);
  Application->Run();
  EXPECT_EQ(ticks, 3);
  Application->Finalize();  // the backend goes first
  own->SetEnabled(false);
  own->SetInterval(10);
  own.reset();
}

}  // namespace
