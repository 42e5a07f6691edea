// The console of the program when it runs without a window: its command line, its standard
// output and error, whether that output is a terminal, and the operator's requests to stop
// (signals, the console's control events). What differs between the systems is in Console.cpp.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

// The arguments after the program's name, as UTF-8 text (on Windows from the wide command line,
// whatever the code page).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Readies standard output and error for a program without a window. Windows: a GUI program has
// no console of its own; it attaches to the console of the program that started it (a command
// prompt), so that its output, where it was not redirected, shows there and Ctrl+C reaches it;
// started without one it writes nowhere. Elsewhere: a reader that goes away (a closed pipe) never
// ends the program, its output is only lost.
void UseParentConsole();

// Whether standard output is a terminal that takes the control sequences which rewrite lines in
// place (on a Windows console they are switched on here; false where they cannot be).
bool OutputIsTerminal();
// The width of that terminal in columns; 80 when it cannot be told.
int TerminalColumns();

// Write UTF-8 text whole, on a Windows console as wide characters. Errors are ignored: the hunt
// goes on when nobody reads its output.
void WriteOut(const std::string& text);
void WriteErr(const std::string& text);

// The operator's requests to stop: SIGINT and SIGTERM on POSIX systems; Ctrl+C, Ctrl+Break and
// the closing of the console on Windows. onStop runs at the first request on a thread of its own,
// never inside a signal handler, and must only hand the stop on (post it to the event loop);
// later requests are ignored. On POSIX systems SIGINT and SIGTERM are blocked from construction
// on in every thread started after it, so it must be made before any other thread; they stay
// blocked until the program exits, so a signal late in the end changes nothing. SIGHUP is left
// alone (nohup keeps ignoring it). One object per program.
class TStopRequests {
 public:
  explicit TStopRequests(std::function<void(const std::string& what)> onStop);
  ~TStopRequests();
  TStopRequests(const TStopRequests&) = delete;
  TStopRequests& operator=(const TStopRequests&) = delete;

  // The program has written its closing lines. Windows lets a closing console end the process
  // once its handler returns; the handler waits for this (or the system's own time limit).
  void Finished();

 private:
  std::thread FListener;  // POSIX: waits for the signals
};
