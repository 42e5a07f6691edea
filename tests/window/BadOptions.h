// Every way the command line can be wrong, with the start of the error it gives: one table for
// the parser's test (the error text) and for the program's (exit code 2, the usage on standard
// error, nothing written).
#pragma once

#include <string>
#include <vector>

struct TBadOptions {
  const char* Name;
  std::vector<std::string> Args;
  std::string Error;  // what the error text begins with
};

inline const std::vector<TBadOptions> kBadOptions = {
    {"unknown option", {"--no-window", "--folder", "o/", "--bogus"}, "unknown option --bogus"},
    {"stray argument", {"--no-window", "--folder", "o/", "extra"}, "unexpected argument \"extra\""},
    {"no --folder", {"--no-window"}, "--folder is missing"},
    {"no --folder among other options", {"--no-window", "--for", "3s"}, "--folder is missing"},
    {"folder without a value", {"--no-window", "--folder"}, "--folder needs a value"},
    {"folder followed by an option",
     {"--no-window", "--folder", "--for", "3s"},
     "--folder needs a value"},
    {"folder empty", {"--no-window", "--folder="}, "--folder needs a value"},
    {"threshold without a value",
     {"--no-window", "--folder", "o/", "--threshold"},
     "--threshold needs a value"},
    {"--for without a value", {"--no-window", "--folder", "o/", "--for"}, "--for needs a value"},
    {"bad duration", {"--no-window", "--folder", "o/", "--for", "3x"}, "--for 3x: not a duration"},
    {"zero duration", {"--no-window", "--folder", "o/", "--for", "0s"}, "--for 0s: not a duration"},
    {"both auto restarts",
     {"--no-window", "--folder", "o/", "--auto-adc", "300", "--auto-trd", "300"},
     "--auto-adc and --auto-trd exclude each other"},
    {"given twice", {"--no-window", "--folder", "a/", "--folder", "b/"}, "--folder is given twice"},
    {"options without --no-window",
     {"--folder", "o/"},
     "the options are for --no-window, which is missing"},
    {"the hunt's options beside --on-event without --no-window",
     {"--on-event", "hook.sh", "--for", "3s"},
     "the options are for --no-window, which is missing"},
    {"--on-event without a value", {"--on-event"}, "--on-event needs a value"},
    {"--on-event followed by an option",
     {"--no-window", "--on-event", "--folder", "o/"},
     "--on-event needs a value"},
    {"--on-event empty", {"--on-event="}, "--on-event needs a value"},
    {"--on-event twice", {"--on-event", "a.sh", "--on-event", "b.sh"}, "--on-event is given twice"},
};
