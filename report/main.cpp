// e2010report: one HTML page for an output folder's whole hunt. See ReportCommand.h.
#include <iostream>
#include <string>
#include <vector>

#include "ReportCommand.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include "WinPath.h"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  // The arguments as the system holds them, in UTF-16, so that any folder name arrives whole.
  (void)argv;
  int n = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n)) {
    for (int i = 1; i < n; ++i) args.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
  }
#else
  args.assign(argv + 1, argv + argc);
#endif
  (void)argc;
  return RunReport(args, std::cout, std::cerr);
}
