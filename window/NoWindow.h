// The hunt without a window (e2010watch --no-window): the window's own form TForm1, its handlers
// and its state machine on the event loop without a screen (EventLoopBackend.h). The options fill
// the three edits, Start Trd is pressed, then the auto toggle if one was asked for; the status area
// goes to standard output; a signal or the end of --for presses Stop Trd on the loop's thread.
#pragma once

#include "CommandLine.h"

// Exit codes of the program without a window.
constexpr int kExitStopped = 0;        // by a signal or at the end of --for
constexpr int kExitBadOptions = 2;     // with the usage on standard error (main)
constexpr int kExitNoLibrary = 3;      // the converter library could not be loaded
constexpr int kExitNoFirstWorker = 4;  // Start Trd could not create the worker

// Runs the hunt until it is stopped and returns the exit code. The text of every box the window
// would show goes to standard error instead. Called by main in place of the window; takes the
// application from Initialize to Finalize.
int RunWithoutWindow(const TNoWindowOptions& options, int& argc, char** argv);
