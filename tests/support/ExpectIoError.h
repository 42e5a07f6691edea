// Checking the EInOutError that a call of the file layer must raise, in one line per case.
#pragma once

#include <functional>
#include <optional>
#include <source_location>
#include <string>

#include "FileIO.h"

// What the error must say; a part left unset is not checked.
// (Every member has an initializer, so that a case may name only those it checks.)
struct TIoError {
  std::optional<int> Code = {};  // ErrorCode exactly
  bool SystemCode = false;       // ErrorCode is one of the operating system's (not 0), whichever
  std::optional<std::string> FileName = {};
  std::optional<std::string> Text = {};  // the whole of what()
  std::string Starts = {};               // what() begins with this
  std::string Holds = {};                // what() holds this
};

// Runs call, which must raise an EInOutError as expected: a test failure if it returns, or if
// the error differs; any other exception goes on to the test. Failures name the line of the
// caller, e.g. ExpectIoError([&] { file.Open(log); }, {.Code = kDiskFull, .FileName = log}).
void ExpectIoError(const std::function<void()>& call, const TIoError& expected,
                   std::source_location where = std::source_location::current());
