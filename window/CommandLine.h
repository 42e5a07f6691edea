// The program's command line. No argument opens the window, as do arguments that are none of the
// program's (a window system's own, such as Qt's -platform, pass through to it); --no-window
// runs the hunt without one (NoWindow.h). --on-event names the program run for each event of a
// run, with the window or without (Hooks.h). Pure: the arguments in, the command out.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What the hunt without a window is given. The texts go into the window's edits as they are: the
// Start handler corrects them by the window's number rules.
struct TNoWindowOptions {
  enum class TAuto { None, Adc, Trd };

  std::string Folder;     // the folder edit's text: a prefix, "DIR/"
  std::string Threshold;  // the threshold edit's text; empty: the edit keeps its own
  TAuto Auto = TAuto::None;
  std::string Interval;                     // the interval edit's text, with Auto
  std::optional<std::chrono::seconds> For;  // the run's length; none: until stopped
  std::string ForText;                      // as given, "90s"
};

enum class TCommand { Window, NoWindow, Help, Version, Bad };

struct TCommandLine {
  TCommand Command = TCommand::Window;
  TNoWindowOptions Options;  // for NoWindow
  std::string OnEvent;       // for Window and NoWindow: the hooks' program; empty: none
  std::string Error;         // for Bad: what is wrong, one line
};

TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// "90s", "45m", "8h", "1d": a whole number above 0 and its unit, at most 2147483647 seconds in
// all. Nothing for any other text.
std::optional<std::chrono::seconds> ParseDuration(const std::string& text);

// The usage, for --help and after a bad command line.
std::string UsageText();
// "e2010watch 0.1.0".
std::string VersionText();
