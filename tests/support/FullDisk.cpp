// The full disk of the file-layer tests.
#include "FullDisk.h"

#include <filesystem>

#include "Files.h"

namespace {

// The end of the names on the disk. Set by Install before the seam is pointed at Fault: the
// seam's release store and the file layer's acquire load order it before every read.
std::string gOnly;

bool OnTheDisk(const std::string& name) {
  return name.size() >= gOnly.size() &&
         name.compare(name.size() - gOnly.size(), gOnly.size(), gOnly) == 0;
}

}  // namespace

void TFullDisk::Install(const std::string& only, std::uintmax_t capacity) {
  gOnly = only;
  Capacity = capacity;
  CloseError = TruncateError = RemoveError = 0;
  SizeAtFailure = 0;
  SetFileFaultForTesting(&Fault);
}

void TFullDisk::Uninstall() { SetFileFaultForTesting(nullptr); }

int TFullDisk::Fault(TFileCall call, const std::string& fileName, std::size_t& bytes) {
  if (!OnTheDisk(fileName)) return 0;
  switch (call) {
    case TFileCall::Write: {
      std::error_code ec;
      const std::uintmax_t size = std::filesystem::file_size(Utf8Path(fileName), ec);
      const std::uintmax_t capacity = Capacity.load();
      const std::uintmax_t room = !ec && size < capacity ? capacity - size : 0;
      if (room == 0) {
        SizeAtFailure = ec ? 0 : size;
        return kDiskFull;
      }
      if (bytes > room) bytes = static_cast<std::size_t>(room);
      return 0;
    }
    case TFileCall::Truncate:
      return TruncateError.load();
    case TFileCall::Close:
      return CloseError.load();
    case TFileCall::Remove:
      return RemoveError.load();
    case TFileCall::FlushData:
    case TFileCall::FlushFolder:
      return 0;
  }
  return 0;
}
