// Reading the command line.
#include "CommandLine.h"

#include <cstdint>

#ifndef E2010_VERSION
// When the build defines no version, VersionText prints "e2010watch unknown".
#define E2010_VERSION "unknown"
#endif

namespace {

// rfind from position 0 can only match at the start, so this tests a prefix without scanning the
// rest of s.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The options that take a value, and whether each was given.
struct TValueOption {
  // Value points either into the TCommandLine being built or at a local of ParseCommandLine; Given
  // is set on first use so that a second use is refused.
  const char* Name;
  std::string* Value;
  bool Given = false;
};

}  // namespace

std::optional<std::chrono::seconds> ParseDuration(const std::string& text) {
  // At least one digit and a unit letter are needed: "s" alone or an empty text gives nothing.
  if (text.size() < 2) return std::nullopt;
  std::int64_t unit = 0;
  switch (text.back()) {
    case 's':
      unit = 1;
      break;
    case 'm':
      unit = 60;
      break;
    case 'h':
      unit = 3600;
      break;
    case 'd':
      unit = 86400;
      break;
    default:
      return std::nullopt;
  }
  // Checking after each digit keeps n*unit at most this value, so the next step stays far inside
  // 64 bits; "24855d" is 2147472000 s and passes, while "24856d" is 2147558400 s and is refused.
  constexpr std::int64_t kLongest = 2147483647;
  std::int64_t n = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
    if (n * unit > kLongest) return std::nullopt;
  }
  // "0s" or "000m" give nothing: a run of no length is refused.
  if (n == 0) return std::nullopt;
  return std::chrono::seconds(n * unit);
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  // No arguments at all: the window, with no hooks.
  if (args.empty()) return line;
  bool noWindow = false;
  // This first pass makes --help and --version win wherever they stand, ahead of any error:
  // "--folder --help" gives Help. It also learns of --no-window before the second pass judges
  // unknown arguments.
  for (const std::string& a : args) {
    if (a == "--help") {
      line.Command = TCommand::Help;
      return line;
    }
    if (a == "--version") {
      line.Command = TCommand::Version;
      return line;
    }
    if (a == "--no-window") noWindow = true;
  }

  TNoWindowOptions& o = line.Options;
  std::string autoAdc, autoTrd;
  // The order is relied on below: options[0] is --folder, [2] and [3] the auto pair, [4] --for,
  // [5] --on-event.
  std::vector<TValueOption> options = {{"--folder", &o.Folder},
                                       {"--threshold", &o.Threshold},
                                       {"--auto-adc", &autoAdc},
                                       {"--auto-trd", &autoTrd},
                                       {"--for", &o.ForText},
                                       {"--on-event", &line.OnEvent}};
  // The one option the window takes as well.
  const TValueOption& onEvent = options[5];
  // bad marks the line Bad and returns a copy of it, so each error is a single return.
  auto bad = [&line](const std::string& error) {
    line.Command = TCommand::Bad;
    line.Error = error;
    return line;
  };

  // ours tells whether the program's own command line was used at all: --no-window counts, as does
  // any of these options.
  bool ours = noWindow;
  bool huntOptions = false;  // any but --on-event
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--no-window") continue;
    TValueOption* option = nullptr;
    std::string value;
    bool hasValue = false;
    for (TValueOption& candidate : options) {
      const std::string name = candidate.Name;
      if (a == name) {
        option = &candidate;
        // A value is the next argument, unless that is itself an option.
        if (i + 1 < args.size() && !StartsWith(args[i + 1], "--")) {
          value = args[++i];
          hasValue = true;
        }
      } else if (StartsWith(a, (name + "=").c_str())) {
        option = &candidate;
        value = a.substr(name.size() + 1);
        hasValue = true;
      }
      if (option) break;
    }
    if (!option) {
      // Without --no-window the window takes what is not ours, as it always did.
      if (!noWindow) continue;
      return bad(StartsWith(a, "-") ? "unknown option " + a : "unexpected argument \"" + a + "\"");
    }
    ours = true;
    if (option != &onEvent) huntOptions = true;
    // A missing value is reported before a repeat, so "--folder a/ --folder" says the value is
    // missing.
    if (!hasValue || value.empty()) return bad(std::string(option->Name) + " needs a value");
    if (option->Given) return bad(std::string(option->Name) + " is given twice");
    option->Given = true;
    *option->Value = value;
  }
  // None of the program's options appeared: the window opens and gets the arguments unread.
  if (!ours) return line;  // the window, with the window system's own arguments
  if (!noWindow) {
    // "--folder out/" without --no-window is refused; "--on-event prog" alone keeps the window.
    if (huntOptions) return bad("the options are for --no-window, which is missing");
    return line;  // the window with its hooks
  }

  // From here on --no-window is set, so the folder is required and the rest is checked.
  if (!options[0].Given) return bad("--folder is missing");
  if (options[2].Given && options[3].Given)
    return bad("--auto-adc and --auto-trd exclude each other");
  if (options[2].Given) {
    o.Auto = TNoWindowOptions::TAuto::Adc;
    // Interval takes the text as given; the window's rules correct it later.
    o.Interval = autoAdc;
  } else if (options[3].Given) {
    o.Auto = TNoWindowOptions::TAuto::Trd;
    o.Interval = autoTrd;
  }
  if (options[4].Given) {
    // ForText keeps the text as typed, for this message and for printing.
    o.For = ParseDuration(o.ForText);
    if (!o.For)
      return bad("--for " + o.ForText +
                 ": not a duration; a whole number with s, m, h or d, such as 90s, 45m, 8h or 1d");
  }
  line.Command = TCommand::NoWindow;
  return line;
}

std::string UsageText() {
  // The usage lists each option that ParseCommandLine accepts, so the two must change together.
  return "Usage: e2010watch\n"
         "       e2010watch --on-event PROGRAM\n"
         "       e2010watch --no-window --folder DIR/ [--threshold N]\n"
         "                  [--auto-adc MS | --auto-trd MS] [--for DURATION]\n"
         "                  [--on-event PROGRAM]\n"
         "       e2010watch --help | --version\n"
         "\n"
         "Without arguments the window opens. With --no-window the hunt runs without one: the\n"
         "options fill the window's three settings, Start Trd is pressed, then Auto Rst ADC or\n"
         "Auto Rst Trd if one is asked for, and the status area is written on standard output.\n"
         "\n"
         "  --folder DIR/    output folder, a prefix of the file names: type the trailing /\n"
         "  --threshold N    save a block with at least N zeros (at least 3, default 3)\n"
         "  --auto-adc MS    restart the converter every MS milliseconds (at least 25)\n"
         "  --auto-trd MS    restart the worker every MS milliseconds (at least 25)\n"
         "  --for DURATION   stop after 90s, 45m, 8h or 1d; without it, at Ctrl+C or SIGTERM\n"
         "  --on-event PROGRAM\n"
         "                   with the window or without: run PROGRAM for each event of a run\n"
         "                   (a block saved, the converter silent, a worker stopped, ...),\n"
         "                   directly, with no arguments, the facts in E2010_* variables\n"
         "\n"
         "The numbers follow the window's rules: a text that is no number gives the default, a\n"
         "number below the least gives the least; the values used are printed at the start.\n"
         "\n"
         "Exit codes: 0 stopped by a signal or at the end of --for; 2 bad options; 3 the "
         "converter\n"
         "library could not be loaded; 4 the first worker could not be created (a folder that\n"
         "cannot be used, for one).\n";
}

std::string VersionText() { return std::string("e2010watch ") + E2010_VERSION; }
