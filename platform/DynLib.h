// Loading a shared library without ever searching the current directory. Names and folders are
// UTF-8 text on every system.
#pragma once

#include <string>
#include <vector>

// A name with a folder part is loaded from exactly there (a relative folder part counts from the
// current directory, as for any file). A bare name is looked up in LibraryFolders(), in order.
// Returns nullptr on failure. The library is never unloaded.
void* LoadSharedLibrary(const std::string& name);
void* GetSharedSymbol(void* library, const char* symbol);
// The folder of the running program, with a trailing separator.
std::string ProgramFolder();
// The full path of the loaded library that holds symbol (an address inside it), UTF-8; empty
// when it cannot be told.
std::string SharedLibraryPath(void* library, void* symbol);
// Where a bare library name is looked for, in order, each with a trailing separator: the
// program's folder, then the system's library folders; never the current directory. On Windows
// the system's loader walks these (its application folder, then System32).
std::vector<std::string> LibraryFolders();
