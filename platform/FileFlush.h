// The system's calls that the flusher makes, kept with the file layer's other calls in FileIO.cpp.
// For Flusher.cpp only. Each asks the fault seam first (TFileCall::FlushData, FlushFolder).
#pragma once

#include <cstdint>
#include <string>

namespace FileFlush {
// Puts the file's data on stable storage: fdatasync, FlushFileBuffers. 0 or the system's code.
int FlushData(std::intptr_t handle, const std::string& fileName);
// The same for a new file that WriteNewFile handed over with handle (on Windows none: the file is
// opened by its name for the flush); whatever the outcome, no handle on it is left.
int FlushNewFile(std::intptr_t handle, const std::string& fileName);
// Puts the folder's entries on stable storage: fsync of the folder ("" is the current folder).
// 0 or the system's code. Only where FlushesFolders.
int FlushFolder(const std::string& folder);
// Whether a new file's name needs its folder flushed: on Linux; on Windows the file's own flush
// holds its name.
extern const bool FlushesFolders;
void Close(std::intptr_t handle);
}  // namespace FileFlush
