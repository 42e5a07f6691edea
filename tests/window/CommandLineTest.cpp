// The command line: what opens the window, what runs the hunt without one and with which
// settings, and every way it can be wrong, with the line the program prints for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BadOptions.h"
#include "CommandLine.h"

namespace {

using TArgs = std::vector<std::string>;
using TAuto = TNoWindowOptions::TAuto;
using namespace std::chrono_literals;

// Without the program's own options, even unknown arguments such as -platform or --style open the
// window, because they are left to the window system.
TEST(CommandLineTest, WithoutOptionsOfItsOwnTheWindowOpens) {
  struct TCase {
    const char* name;
    TArgs args;
  };
  const std::vector<TCase> cases = {
      {"no argument", {}},
      {"the window system's own", {"-platform", "offscreen"}},
      {"an option it does not know", {"--style=fusion"}},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    const TCommandLine line = ParseCommandLine(row.args);
    EXPECT_EQ(line.Command, TCommand::Window) << line.Error;
  }
}

// --help and --version decide the command wherever they stand, even among bad options or options
// lacking --no-window.
TEST(CommandLineTest, HelpAndVersionWinWhereverTheyStand) {
  struct TCase {
    const char* name;
    TArgs args;
    TCommand command;
  };
  const std::vector<TCase> cases = {
      {"help", {"--help"}, TCommand::Help},
      {"version", {"--version"}, TCommand::Version},
      {"help after options", {"--no-window", "--folder", "x/", "--help"}, TCommand::Help},
      {"help among bad options", {"--no-window", "--bogus", "--help"}, TCommand::Help},
      {"version without --no-window", {"--folder", "x/", "--version"}, TCommand::Version},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ParseCommandLine(row.args).Command, row.command);
  }
  // rfind(x, 0) == 0 is the "begins with" test used throughout these tests.
  EXPECT_EQ(VersionText().rfind("e2010watch ", 0), 0u);
  EXPECT_NE(UsageText().find("--no-window --folder DIR/"), std::string::npos);
}

// With --no-window anywhere on the line, the settings go to Options. The threshold and interval
// stay text, unchecked ("abc", "-5"); --for becomes seconds and is empty when absent; and "--x=v"
// acts as "--x v".
TEST(CommandLineTest, TheHuntWithoutAWindowTakesItsSettingsAsGiven) {
  struct TCase {
    const char* name;
    TArgs args;
    std::string folder, threshold;
    TAuto autoRestart;
    std::string interval;
    std::optional<std::chrono::seconds> runFor;
  };
  const std::vector<TCase> cases = {
      {"folder only", {"--no-window", "--folder", "out/"}, "out/", "", TAuto::None, "", {}},
      {"--no-window last", {"--folder", "out/", "--no-window"}, "out/", "", TAuto::None, "", {}},
      {"every option",
       {"--no-window", "--folder", "/data/h/", "--threshold", "5", "--auto-adc", "300", "--for",
        "90s"},
       "/data/h/",
       "5",
       TAuto::Adc,
       "300",
       90s},
      {"auto trd, with =",
       {"--no-window", "--folder=/d/", "--threshold=7", "--auto-trd=1000", "--for=8h"},
       "/d/",
       "7",
       TAuto::Trd,
       "1000",
       8h},
      {"numbers go to the edits as text",
       {"--no-window", "--folder", "o/", "--threshold", "abc", "--auto-adc", "-5"},
       "o/",
       "abc",
       TAuto::Adc,
       "-5",
       {}},
      {"a folder with blanks and Russian letters",
       {"--no-window", "--folder", "/data/Охота 1/"},
       "/data/Охота 1/",
       "",
       TAuto::None,
       "",
       {}},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    const TCommandLine line = ParseCommandLine(row.args);
    ASSERT_EQ(line.Command, TCommand::NoWindow) << line.Error;
    EXPECT_EQ(line.Options.Folder, row.folder);
    EXPECT_EQ(line.Options.Threshold, row.threshold);
    EXPECT_EQ(line.Options.Auto, row.autoRestart);
    EXPECT_EQ(line.Options.Interval, row.interval);
    EXPECT_EQ(line.Options.For, row.runFor);
  }
}

// --on-event is taken both with and without --no-window; on its own it leaves the command Window,
// and the path is kept verbatim, blanks and all.
TEST(CommandLineTest, TheEventHooksProgramGoesWithTheWindowOrWithout) {
  struct TCase {
    const char* name;
    TArgs args;
    TCommand command;
    std::string onEvent;
  };
  const std::vector<TCase> cases = {
      {"none", {"--no-window", "--folder", "o/"}, TCommand::NoWindow, ""},
      {"without a window",
       {"--no-window", "--folder", "o/", "--on-event", "/usr/local/bin/hunt-event"},
       TCommand::NoWindow,
       "/usr/local/bin/hunt-event"},
      {"with =",
       {"--no-window", "--on-event=hook.sh", "--folder", "o/"},
       TCommand::NoWindow,
       "hook.sh"},
      {"with the window",
       {"--on-event", "/usr/local/bin/hunt-event"},
       TCommand::Window,
       "/usr/local/bin/hunt-event"},
      {"with the window and the window system's own",
       {"-platform", "offscreen", "--on-event", "C:\\hunt\\event.cmd"},
       TCommand::Window,
       "C:\\hunt\\event.cmd"},
      {"a path with blanks and Russian letters",
       {"--on-event", "/home/lab/Охота/on event.sh"},
       TCommand::Window,
       "/home/lab/Охота/on event.sh"},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    const TCommandLine line = ParseCommandLine(row.args);
    ASSERT_EQ(line.Command, row.command) << line.Error;
    EXPECT_EQ(line.OnEvent, row.onEvent);
  }
}

TEST(CommandLineTest, ABadCommandLineSaysWhatIsWrong) {
  // Each row must yield Bad and an error that begins with the row's text, so the message may go on
  // after that start.
  for (const TBadOptions& row : kBadOptions) {
    SCOPED_TRACE(row.Name);
    const TCommandLine line = ParseCommandLine(row.Args);
    EXPECT_EQ(line.Command, TCommand::Bad);
    EXPECT_EQ(line.Error.rfind(row.Error, 0), 0u) << line.Error;
  }
}

TEST(CommandLineTest, DurationsAreAWholeNumberAndAUnit) {
  struct TCase {
    const char* text;
    std::optional<std::chrono::seconds> seconds;
  };
  // A duration is a whole number followed by one lowercase unit out of s, m, h and d, with no
  // sign, blank, fraction or second unit. Leading zeros are allowed and zero is rejected. The
  // total must fit in 2147483647 s: 24855 d is 2147472000 s, while 24856 d is 2147558400 s, which
  // is too many.
  const std::vector<TCase> cases = {
      {"90s", 90s},
      {"45m", 45min},
      {"8h", 8h},
      {"1d", 24h},
      {"007s", 7s},
      {"2147483647s", std::chrono::seconds(2147483647)},
      {"24855d", std::chrono::seconds(24855ll * 86400)},
      {"24856d", {}},  // past 2147483647 s
      {"99999999999999999999d", {}},
      {"0s", {}},
      {"3", {}},
      {"s", {}},
      {"", {}},
      {"3x", {}},
      {"3S", {}},
      {"1.5h", {}},
      {"-5m", {}},
      {"+5m", {}},
      {" 5m", {}},
      {"5 m", {}},
      {"1h30m", {}},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseDuration(row.text), row.seconds);
  }
}

}  // namespace
