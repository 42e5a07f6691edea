// Loading a shared library without ever searching the current directory.
#pragma once

#include <string>

// A name with a folder part is loaded from exactly there. A bare name is looked up in the
// program's own folder, then in the system's library folders. Returns nullptr on failure.
// The library is never unloaded.
void* LoadSharedLibrary(const std::string& name);
void* GetSharedSymbol(void* library, const char* symbol);
// The folder of the running program, with a trailing separator.
std::string ProgramFolder();
// The full path of the loaded library that holds symbol (an address inside it), UTF-8; empty
// when it cannot be told.
std::string SharedLibraryPath(void* library, void* symbol);
