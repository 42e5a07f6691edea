// Writing a finished file in place of an older one so that a reader never sees a part of it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Writes bytes to a new temporary file beside path (path + ".tmp", or ".tmp1", ".tmp2", ... when
// taken), then renames it over path in one step. beforeRename, if given, is called with the
// temporary name once it is completely written. Raises EInOutError; no temporary file is left
// behind then, and an older file at path is untouched.
void WriteReplacing(const std::string& path, std::string_view bytes,
                    const std::function<void(const std::string& tempName)>& beforeRename = {});
