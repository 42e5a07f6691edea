// File output on the operating system's own calls, so that every failure carries its code.
#include "FileIO.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

std::string OsReason(int code) {
#ifdef _WIN32
  char buf[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, buf, sizeof buf, nullptr);
  std::string s(buf, n);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return s.empty() ? "system error" : s;
#else
  return std::strerror(code);
#endif
}

int LastError() {
#ifdef _WIN32
  return static_cast<int>(GetLastError());
#else
  return errno;
#endif
}

}  // namespace

EInOutError::EInOutError(const std::string& action, const std::string& fileName, int errorCode)
    : std::runtime_error(action + " \"" + fileName + "\": " + OsReason(errorCode) + " (OS error " +
                         std::to_string(errorCode) + ")"),
      ErrorCode(errorCode),
      FileName(fileName) {}

EInOutError::EInOutError(const std::string& action, const std::string& fileName,
                         const std::string& reason)
    : std::runtime_error(action + " \"" + fileName + "\": " + reason),
      ErrorCode(0),
      FileName(fileName) {}

#ifdef _WIN32

TLogFile::~TLogFile() {
  if (FHandle) CloseHandle(FHandle);
}

bool TLogFile::IsOpen() const { return FHandle != nullptr; }

void TLogFile::Open(const std::string& fileName) {
  if (IsOpen()) throw EInOutError("Cannot open file", fileName, "the log is already open");
  // Read sharing only: a second writer, in this process or another, is refused.
  HANDLE h = CreateFileA(fileName.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw EInOutError("Cannot open file", fileName, LastError());
  FHandle = h;
  FFileName = fileName;
}

void TLogFile::Write(const std::string& text) {
  if (!IsOpen()) throw EInOutError("Cannot write to file", FFileName, "the file is not open");
  DWORD written = 0;
  if (!WriteFile(FHandle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
    throw EInOutError("Cannot write to file", FFileName, LastError());
  if (written != text.size())
    throw EInOutError("Cannot write to file", FFileName, "short write (disk full?)");
}

void TLogFile::Close() {
  if (!IsOpen()) return;
  HANDLE h = FHandle;
  FHandle = nullptr;
  if (!CloseHandle(h)) throw EInOutError("Cannot close file", FFileName, LastError());
}

TCreateResult WriteNewFile(const std::string& fileName, const void* data, std::size_t bytes) {
  HANDLE h = CreateFileA(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const int code = LastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return TCreateResult::NameTaken;
    throw EInOutError("Cannot create file", fileName, code);
  }
  DWORD written = 0;
  const BOOL ok = WriteFile(h, data, static_cast<DWORD>(bytes), &written, nullptr);
  const int writeCode = ok ? 0 : LastError();
  const BOOL closed = CloseHandle(h);
  const int closeCode = closed ? 0 : LastError();
  if (!ok || written != bytes || !closed) {
    DeleteFileA(fileName.c_str());
    if (!ok) throw EInOutError("Cannot write to file", fileName, writeCode);
    if (written != bytes)
      throw EInOutError("Cannot write to file", fileName, "short write (disk full?)");
    throw EInOutError("Cannot close file", fileName, closeCode);
  }
  return TCreateResult::Written;
}

#else

TLogFile::~TLogFile() {
  if (FFd >= 0) ::close(FFd);
}

bool TLogFile::IsOpen() const { return FFd >= 0; }

void TLogFile::Open(const std::string& fileName) {
  if (IsOpen()) throw EInOutError("Cannot open file", fileName, "the log is already open");
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw EInOutError("Cannot open file", fileName, LastError());
  // An exclusive lock on the open file: it belongs to this descriptor, so a second open of the
  // same file, in this process or another, cannot take it. Readers are not affected.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = LastError();
    ::close(fd);
    if (code == EWOULDBLOCK)
      throw EInOutError("Cannot open file", fileName,
                        "it is in use by another worker or another copy of the program");
    throw EInOutError("Cannot lock file", fileName, code);
  }
  FFd = fd;
  FFileName = fileName;
}

void TLogFile::Write(const std::string& text) {
  if (!IsOpen()) throw EInOutError("Cannot write to file", FFileName, "the file is not open");
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(FFd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError("Cannot write to file", FFileName, LastError());
    }
    if (n == 0) throw EInOutError("Cannot write to file", FFileName, "short write (disk full?)");
    done += static_cast<std::size_t>(n);
  }
}

void TLogFile::Close() {
  if (!IsOpen()) return;
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0) throw EInOutError("Cannot close file", FFileName, LastError());
}

TCreateResult WriteNewFile(const std::string& fileName, const void* data, std::size_t bytes) {
  // O_EXCL with O_CREAT refuses any existing name, a dangling or live link included.
  const int fd =
      ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int code = LastError();
    if (code == EEXIST) return TCreateResult::NameTaken;
    throw EInOutError("Cannot create file", fileName, code);
  }
  ssize_t n;
  do {
    n = ::write(fd, data, bytes);
  } while (n < 0 && errno == EINTR);
  const int writeCode = n < 0 ? LastError() : 0;
  const int closed = ::close(fd);
  const int closeCode = closed != 0 ? LastError() : 0;
  if (n < 0 || static_cast<std::size_t>(n) != bytes || closed != 0) {
    ::unlink(fileName.c_str());
    if (n < 0) throw EInOutError("Cannot write to file", fileName, writeCode);
    if (static_cast<std::size_t>(n) != bytes)
      throw EInOutError("Cannot write to file", fileName, "short write (disk full?)");
    throw EInOutError("Cannot close file", fileName, closeCode);
  }
  return TCreateResult::Written;
}

#endif
