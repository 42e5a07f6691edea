// The log in pieces of a megabyte.
#include "LogFile.h"

#include <memory>

#include "FileRead.h"
#include "Text.h"

namespace {

// One buffer of this size is allocated and reused for every read, so memory stays at a megabyte
// however long the log is.
constexpr std::size_t kReadPiece = 1 << 20;

}  // namespace

TLogRead ReadLogFile(const std::string& path,
                     const std::function<void(const char* data, std::size_t size)>& piece) {
  TLogRead read;
  TFileReader file;
  try {
    file.Open(path);
  } catch (const EInOutError& e) {
    read.OpenError = Printable(e.what());
    return read;
  }
  read.Opened = true;
  std::unique_ptr<char[]> buffer(new char[kReadPiece]);
  try {
    for (;;) {
      const std::size_t n = file.Read(buffer.get(), kReadPiece);
      // Only a zero-byte read ends the loop and sets Complete.
      if (n == 0) break;
      piece(buffer.get(), n);
      read.Bytes += n;
    }
    read.Complete = true;
  } catch (const EInOutError& e) {
    // Bytes keeps what was handed on before the failure; Complete stays false.
    read.ReadError = Printable(e.what());
  }
  return read;
}
