// The temporary file and the rename.
#include "PageFile.h"

#include "FileRead.h"

// The first try is path + ".tmp" alone and later ones append the try number, so the last of
// kMaxTries names is path + ".tmp999".
void WriteReplacing(const std::string& path, std::string_view bytes,
                    const std::function<void(const std::string& tempName)>& beforeRename) {
  constexpr int kMaxTries = 1000;
  std::string temp;
  for (int n = 0;; ++n) {
    temp = path + ".tmp" + (n ? std::to_string(n) : std::string());
    if (WriteNewFile(temp, bytes.data(), bytes.size()) == TCreateResult::Written) break;
    if (n + 1 == kMaxTries)
      throw EInOutError("Cannot create file", temp, "every temporary name is taken");
  }
  try {
    if (beforeRename) beforeRename(temp);
    RenameOver(temp, path);
  } catch (...) {
    // A failing callback or rename removes the written temporary file before the error goes on.
    RemoveFile(temp);
    throw;
  }
}
