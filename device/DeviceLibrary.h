// Loading the converter library and reaching its one export.
#pragma once

#include <cstdint>
#include <string>

#include "ldev.h"

// Loads the named library and looks up "CreateInstance". Returns 1 when both succeed, else 0.
// A bare name is searched in the program's folder, then the system's library folders, never in
// the current directory; on Linux "X.dll" stands for the file "libX.so". A name with a folder
// part is loaded from exactly there. The library stays loaded for the life of the process; a
// later successful call replaces the entry point used by CreateInstance.
int LoadDeviceLibrary(const std::string& name);

// The library's CreateInstance; nullptr when no library is loaded.
IUnknown* CreateInstance(std::uint32_t slot);

// Replaces the entry point, for tests that put a scripted device behind the worker.
void SetCreateInstance(TCreateInstance entry);

// What was loaded: the library's full path (empty before a successful load), and whether it is
// the simulated converter, which says so through an export of its own that the maker's library
// does not have.
std::string DeviceLibraryPath();
bool DeviceLibraryIsSimulated();

// The file name that a bare library name stands for on this system.
std::string PlatformLibraryName(const std::string& name);
