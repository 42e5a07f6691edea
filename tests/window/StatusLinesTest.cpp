// The status area as console text: which labels make it, the events its changes stand for, the
// clock figures that do not count as a change, and the terminal's block redrawn in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Forms.h"
#include "StatusLines.h"
#include "TestSupport.h"
#include "Unit1.h"

namespace {

using TLines = std::vector<std::string>;

// Labels are added out of screen order, and some are placed where the status area must leave them
// out. The first test expects only "first", "second" and "third", ordered by position and not by
// when they were added.
class TAreaForm : public TForm {
 public:
  TAreaForm() {
    AddLabel("lblCaption", 0, 0, 100, 13, "Интервал");  // beside the settings
    AddButton("btnUp", 0, 20, 81, 25, 0, "Up");
    AddButton("btnDown", 0, 50, 81, 25, 1, "Down");
    // Top 60 lies within the Down button's rows 50 to 75, so this label sits beside the buttons
    // rather than below them.
    AddLabel("lblBeside", 90, 60, 100, 13, "beside a button");
    // Kept so the test can mark it as a warning. It is added before "first" although it lies
    // lower.
    Third = AddLabel("lblThird", 0, 110, 100, 13, "third");
    AddLabel("lblFirst", 0, 80, 100, 13, "first");
    // An empty label sits between "first" and "third" and must not count as a line.
    AddLabel("lblEmpty", 0, 95, 100, 13, "");
    // Same top as lblFirst but further right. The expected order first, second means that equal
    // tops are ordered left to right.
    AddLabel("lblSecond", 120, 80, 100, 13, "second");
  }
  TLabel* Third;
};

TEST(StatusLinesTest, TheStatusAreaIsTheLabelsBelowTheButtonsTopToBottom) {
  // The hook answers every message box with IDOK at once, so no box can block the test. It is
  // cleared at the end so that later tests run without it.
  Application->SetMessageBoxHook(
      [](const std::string&, const std::string&, unsigned) { return IDOK; });
  TAreaForm* form = nullptr;
  Application->CreateForm<TAreaForm>(form);
  // Only the third line gets a warning. The checks below confirm that the flag follows the label
  // and not its position in the list.
  form->Third->SetWarning(true);
  const TStatusLook look = LookAtStatus(*form);
  ASSERT_EQ(look.size(), 3u);
  EXPECT_EQ(look[0].Text, "first");
  EXPECT_EQ(look[1].Text, "second");
  EXPECT_EQ(look[2].Text, "third");
  EXPECT_TRUE(look[2].Warning);
  EXPECT_FALSE(look[0].Warning);
  // Lines are joined with " | " in area order.
  EXPECT_EQ(JoinStatus(look), "first | second | third");
  Application->DestroyForms();
  Application->SetMessageBoxHook(nullptr);
}

// The real main form is built, and every message box text raised while it is built is collected in
// boxes.
TEST(StatusLinesTest, TheWindowsStatusAreaIsItsStateAndFiguresNotItsSettings) {
  std::vector<std::string> boxes;
  Application->SetMessageBoxHook([&boxes](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return IDOK;
  });
  Application->CreateForm<TForm1>(Form1);
  auto* form = static_cast<TForm1*>(Form1);
  // gtest evaluates the streamed message only on failure, so boxes[0] is read only when boxes is
  // not empty.
  ASSERT_TRUE(boxes.empty()) << boxes[0];
  const TStatusLook look = LookAtStatus(*form);
  ASSERT_FALSE(look.empty());
  EXPECT_EQ(look.front().Role, TStatusRole::State);
  EXPECT_EQ(look.front().Text, "Idle");
  // Every line of the area is marked, each once, top to bottom as the window shows them; the
  // settings' labels above the buttons are not among them.
  using R = TStatusRole;
  std::vector<R> roles;
  for (const TStatusLine& line : look) roles.push_back(line.Role);
  // Each of these roles must appear somewhere in the area.
  for (R role : {R::Blocks, R::LastSaved, R::Starts, R::Samples, R::Silences, R::Disk, R::Library})
    EXPECT_NE(std::find(roles.begin(), roles.end(), role), roles.end())
        << static_cast<int>(role);
  // Role values must strictly rise down the area, which allows each role once and in enum order. A
  // new role has to sit in the enum at its place in the window.
  for (std::size_t i = 1; i < roles.size(); ++i)
    EXPECT_LT(static_cast<int>(roles[i - 1]), static_cast<int>(roles[i])) << i;
  // Every line of the area carries a role; none is left Unmarked.
  EXPECT_EQ(std::count(roles.begin(), roles.end(), R::Unmarked), 0);
  Application->DestroyForms();
  Application->SetMessageBoxHook(nullptr);
}

// Builds a four-line look with a fixed Blocks line. The state line warns when it contains "silent"
// or starts with "Worker ". For example, "Running 00:41:07; converter silent for 00:00:01" gives
// true and "Running 00:41:06" gives false.
TStatusLook Look(const std::string& state, const std::string& saved, const std::string& disk,
                 bool diskWarning = false, const std::string& hook = "") {
  const bool stateWarning =
      state.find("silent") != std::string::npos || state.rfind("Worker ", 0) == 0;
  TStatusLook look = {{TStatusRole::State, state, stateWarning},
                      {TStatusRole::Blocks, "Blocks: 10 checked, 1 saved, 0 dropped", false},
                      {TStatusRole::LastSaved, saved, false},
                      {TStatusRole::Disk, disk, diskWarning}};
  // An empty label is not part of the area.
  if (!hook.empty()) look.push_back({TStatusRole::Hook, hook, true});
  return look;
}

// The expected events are lines of the new look, in area order. By these cases, the last-saved
// line is an event whenever its text changes. The disk line is an event only when its warning
// flips. The state line is an event when its warning flips or its text changes beyond clock
// figures, as in try 2 to try 3. A hook line is an event when it appears or its text changes.
TEST(StatusLinesTest, AChangeOfTheStatusAreaIsAnEventOnlyWhereItSaysSomethingHappened) {
  const std::string ok = "Disk: 41.2 GB free, about 3 days at the current rate";
  const std::string full = "Disk: 812 MB free, nearly full: blocks are not saved";
  const std::string none = "Last saved: none";
  const std::string saved = "Last saved: 20261216101112123.dat (4 zeros)";
  struct TCase {
    const char* name;
    TStatusLook before, now;
    TLines events;
  };
  // In "the wait counts down", only 00:00:10 becomes 00:00:09, so no event. In "the next try
  // failed", both lines warn but the words differ, so it is one event.
  const std::vector<TCase> cases = {
      {"the clock runs on",
       Look("Running 00:00:01", none, ok),
       Look("Running 00:00:02", none, ok),
       {}},
      {"figures change",
       Look("Running 00:00:01", none, ok),
       Look("Running 00:00:01", none, "Disk: 41.1 GB free, about 2 days at the current rate"),
       {}},
      {"a block saved",
       Look("Running 00:00:01", none, ok),
       Look("Running 00:00:02", saved, ok),
       {saved}},
      {"another block saved",
       Look("Running 00:00:01", saved, ok),
       Look("Running 00:00:02", "Last saved: 20261216101113000.dat (3 zeros)", ok),
       {"Last saved: 20261216101113000.dat (3 zeros)"}},
      {"the converter falls silent",
       Look("Running 00:41:06", none, ok),
       Look("Running 00:41:07; converter silent for 00:00:01", none, ok),
       {"Running 00:41:07; converter silent for 00:00:01"}},
      {"the silence goes on",
       Look("Running 00:41:07; converter silent for 00:00:01", none, ok),
       Look("Running 00:41:08; converter silent for 00:00:02", none, ok),
       {}},
      {"the converter writes again",
       Look("Running 00:41:19; converter silent for 00:00:13", none, ok),
       Look("Running 00:41:20", none, ok),
       {"Running 00:41:20"}},
      {"the worker stopped",
       Look("Running 01:00:00", none, ok),
       Look("Worker stopped: Cannot open device.; next try in 00:00:10 (try 2)", none, ok),
       {"Worker stopped: Cannot open device.; next try in 00:00:10 (try 2)"}},
      {"the wait counts down",
       Look("Worker stopped: Cannot open device.; next try in 00:00:10 (try 2)", none, ok),
       Look("Worker stopped: Cannot open device.; next try in 00:00:09 (try 2)", none, ok),
       {}},
      {"the next try failed",
       Look("Worker stopped: Cannot open device.; next try in 00:00:01 (try 2)", none, ok),
       Look("Worker not created: Cannot open file \"/x/trd.log\": gone; next try in 00:00:20 (try "
            "3)",
            none, ok),
       {"Worker not created: Cannot open file \"/x/trd.log\": gone; next try in 00:00:20 (try 3)"}},
      {"a worker again",
       Look("Worker stopped: Cannot open device.; next try in 00:00:00 (try 2)", none, ok),
       Look("Running 01:00:11", none, ok),
       {"Running 01:00:11"}},
      {"auto restarts go on",
       Look("Auto Rst ADC every 2000 ms", none, ok),
       Look("Auto Rst ADC every 2000 ms", none, ok),
       {}},
      {"the disk nearly full",
       Look("Running 00:00:01", none, ok),
       Look("Running 00:00:02", none, full, true),
       {full}},
      {"the disk stays full",
       Look("Running 00:00:01", none, full, true),
       Look("Running 00:00:02", none, "Disk: 811 MB free, nearly full: blocks are not saved", true),
       {}},
      {"the disk has room again",
       Look("Running 00:00:01", none, full, true),
       Look("Running 00:00:02", none, "Disk: 2.3 GB free", false),
       {"Disk: 2.3 GB free"}},
      {"the hooks' program failed",
       Look("Running 00:00:01", none, ok),
       Look("Running 00:00:02", none, ok, false,
            "Hook \"/x.sh\" exited with code 3 for block-saved"),
       {"Hook \"/x.sh\" exited with code 3 for block-saved"}},
      {"its failure stays",
       Look("Running 00:00:01", none, ok, false,
            "Hook \"/x.sh\" exited with code 3 for block-saved"),
       Look("Running 00:00:02", none, ok, false,
            "Hook \"/x.sh\" exited with code 3 for block-saved"),
       {}},
      {"another kind of failure of it",
       Look("Running 00:00:01", none, ok, false,
            "Hook \"/x.sh\" exited with code 3 for block-saved"),
       Look("Running 00:00:02", none, ok, false,
            "Hook \"/x.sh\" ran over 60 s for heartbeat and was ended with its children"),
       {"Hook \"/x.sh\" ran over 60 s for heartbeat and was ended with its children"}},
      {"several at once, in the area's order",
       Look("Running 00:00:01", none, ok),
       Look("Running 00:00:02; converter silent for 00:00:01", saved, full, true),
       {"Running 00:00:02; converter silent for 00:00:01", saved, full}},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    // StatusEvents takes the looks in the order before, then now.
    EXPECT_EQ(StatusEvents(row.before, row.now), row.events);
  }
}

// Only figures of the form two digits, colon, two digits, colon, two digits are removed. Forms
// with a one-digit field stay whole, and a long digit run with no colons stays too.
TEST(StatusLinesTest, ClockFiguresAreTakenOutAndNothingElse) {
  struct TCase {
    const char* text;
    const char* without;
  };
  // In "100:00:00", the last eight characters match, leaving "1".
  const std::vector<TCase> cases = {
      {"Running 01:23:45", "Running "},
      {"Running 00:41:07; converter silent for 00:00:12", "Running ; converter silent for "},
      {"next try in 00:00:20 (try 3)", "next try in  (try 3)"},
      {"Auto Rst ADC every 2000 ms", "Auto Rst ADC every 2000 ms"},
      {"1:23:45 and 01:2:45 and 01:23:4", "1:23:45 and 01:2:45 and 01:23:4"},
      {"20261216101112123.dat", "20261216101112123.dat"},
      {"100:00:00", "1"},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(WithoutClocks(row.text), row.without);
  }
}

// FitColumns counts UTF-8 characters, not bytes. "Папка/данные" starts with five two-byte letters,
// so five columns keep ten bytes, "Папка".
TEST(StatusLinesTest, LinesAreCutToTheColumnsByCharacterNotByte) {
  struct TCase {
    const char* name;
    std::string text;
    int columns;
    std::string cut;
  };
  const std::vector<TCase> cases = {
      {"short enough", "Idle", 10, "Idle"},
      {"exactly", "Idle", 4, "Idle"},
      {"cut", "Blocks: 10 checked", 6, "Blocks"},
      {"Russian letters count once", "Папка/данные", 5, "Папка"},
      {"no room", "Idle", 0, ""},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FitColumns(row.text, row.columns), row.cut);
  }
}

// The view remembers how many status lines it drew last. Event lines are printed above the block
// and are not counted, so they stay on screen.
TEST(StatusLinesTest, TheTerminalsBlockIsRedrawnInPlaceWithEventsAboveIt) {
  TTerminalView view;
  const TStatusLook first = {{TStatusRole::State, "Running 00:00:01", false},
                             {TStatusRole::Blocks, "Blocks: 0 checked", false}};
  // The first draw has nothing to move over, so it starts with no escape codes.
  EXPECT_EQ(view.Draw({"2026-12-16 01:00:00  Start Trd: ..."}, first, 80),
            "2026-12-16 01:00:00  Start Trd: ...\nRunning 00:00:01\nBlocks: 0 checked\n");
  const TStatusLook second = {{TStatusRole::State, "Running 00:00:02; converter silent for 00:00:01", true},
                              {TStatusRole::Blocks, "Blocks: 5 checked", false},
                              {TStatusRole::Disk, "Disk: 41.2 GB free", false}};
  // Up over the two lines drawn, erased to the end, the event, then three lines, the warning in
  // red and every line cut to one column less than the terminal has.
  EXPECT_EQ(view.Draw({"event"}, second, 16),
            "\r\x1b[2A\x1b[J"
            "event\n"
            "\x1b[31mRunning 00:00:0\x1b[0m\n"
            "Blocks: 5 check\n"
            "Disk: 41.2 GB f\n");
  // Up three, because the previous block had three lines. The "event" line above them is left
  // alone.
  EXPECT_EQ(view.Draw({}, first, 80), "\r\x1b[3A\x1b[JRunning 00:00:01\nBlocks: 0 checked\n");
}

// The seventh field (999) is dropped, not rounded: the seconds stay at 00.
TEST(StatusLinesTest, TheStampIsTheLocalDateAndTimeToTheSecond) {
  EXPECT_EQ(StampText({2026, 12, 16, 1, 0, 0, 999}), "2026-12-16 01:00:00");
  EXPECT_EQ(StampText({2027, 1, 2, 23, 59, 58, 0}), "2027-01-02 23:59:58");
}

}  // namespace
