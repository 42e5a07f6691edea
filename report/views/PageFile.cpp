// The temporary file and the rename, or the plain write where there is no file to replace.
#include "PageFile.h"

#include "FileRead.h"

bool WriteReplacing(const std::string& path, std::string_view bytes,
                    const std::function<void(const std::string& tempName)>& beforeRename) {
  const TWriteTarget target = FindWriteTarget(path);
  switch (target.Kind) {
    case TWriteTargetKind::Folder:
      // A folder is refused before anything is written.
      throw EInOutError("Cannot write to file", path, "it is a folder");
    case TWriteTargetKind::Other:
      WriteThrough(path, bytes.data(), bytes.size());
      return false;
    case TWriteTargetKind::Missing:
    case TWriteTargetKind::Regular:
      break;
  }
  constexpr int kMaxTries = 1000;
  std::string temp;
  for (int n = 0;; ++n) {
    // The names tried are .tmp, then .tmp1 up to .tmp999, beside the resolved target.Path. A name
    // counts only when WriteNewFile reports it Written, so an existing file is never reused.
    temp = target.Path + ".tmp" + (n ? std::to_string(n) : std::string());
    if (WriteNewFile(temp, bytes.data(), bytes.size()) == TCreateResult::Written) break;
    if (n + 1 == kMaxTries)
      throw EInOutError("Cannot create file", temp, "every temporary name is taken");
  }
  try {
    if (beforeRename) beforeRename(temp);
    RenameOver(temp, target.Path);
  } catch (...) {
    RemoveFile(temp);
    throw;
  }
  return true;
}
