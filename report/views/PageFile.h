// Writing a finished page so that a reader never sees a part of it, to whatever its name leads to.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Writes bytes to path, by what path names (FindWriteTarget):
// - a regular file, or nothing yet: the bytes go to a new temporary file beside it (its name +
//   ".tmp", or ".tmp1", ".tmp2", ... when taken), which is then renamed over it in one step.
//   beforeRename, if given, is called with the temporary name once it is completely written. A
//   symbolic link is followed to the name at its end, and the temporary file is made beside that
//   name, so that the link stays and leads to the new file;
// - a device, a FIFO or a socket: written to as "> path" would, with no temporary file and no
//   rename (beforeRename is not called). Replacing /dev/null or a FIFO with a regular file would
//   break it for everyone else, and a reader at the other end of a FIFO or of /dev/stdout sees
//   the bytes as a stream in any case: there is no "part of a file" there to avoid. This is what
//   -o /dev/stdout (the page into a pipe) and -o /dev/null (a check of the folder, no page) ask;
// - a folder: refused.
// Returns true when a file was put in place, false when the bytes were written to a device or a
// FIFO. Raises EInOutError; on the way through a temporary file, no temporary file is left
// behind then, and an older file at path is untouched.
bool WriteReplacing(const std::string& path, std::string_view bytes,
                    const std::function<void(const std::string& tempName)>& beforeRename = {});
