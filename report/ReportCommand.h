// The command e2010report FOLDER [-o FILE] [--json] [--max-plots N], apart from the program's
// entry, so that tests run it in the process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Exit codes.
inline constexpr int ReportDone = 0;
inline constexpr int ReportNotWritten = 1;  // the page could not be written
inline constexpr int ReportBadUse = 2;      // bad arguments, no such folder, no trd.log in it

// args: the arguments after the program's name, UTF-8. The JSON goes to out, a one-line error
// to err.
int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
