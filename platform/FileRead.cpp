// File input on the operating system's own calls (the wide-character ones on Windows), so that
// every failure carries its code and UTF-8 names reach the system intact.
#include "FileRead.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>

#include "WinPath.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

int LastError() {
#ifdef _WIN32
  return static_cast<int>(GetLastError());
#else
  return errno;
#endif
}

}  // namespace

std::size_t ReadFileInto(const std::string& fileName, void* buffer, std::size_t size) {
  TFileReader file;
  file.Open(fileName);
  char* const at = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t n = file.Read(at + done, size - done);
    if (n == 0) break;
    done += n;
  }
  return done;
}

#ifdef _WIN32

TFileReader::~TFileReader() {
  if (FHandle) CloseHandle(FHandle);
}

bool TFileReader::IsOpen() const { return FHandle != nullptr; }

void TFileReader::Open(const std::string& fileName) {
  if (IsOpen()) throw EInOutError("Cannot open file", fileName, "a file is already open");
  HANDLE h = CreateFileW(WidePath(fileName).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw EInOutError("Cannot open file", fileName, LastError());
  FHandle = h;
  FFileName = fileName;
}

std::size_t TFileReader::Read(void* buffer, std::size_t size) {
  if (!IsOpen()) throw EInOutError("Cannot read file", FFileName, "the file is not open");
  const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  DWORD got = 0;
  if (!ReadFile(FHandle, buffer, ask, &got, nullptr))
    throw EInOutError("Cannot read file", FFileName, LastError());
  return got;
}

std::uint64_t TFileReader::Size() const {
  LARGE_INTEGER size{};
  if (!IsOpen() || !GetFileSizeEx(FHandle, &size))
    throw EInOutError("Cannot read file", FFileName, LastError());
  return static_cast<std::uint64_t>(size.QuadPart);
}

void TFileReader::Close() {
  if (!IsOpen()) return;
  HANDLE h = FHandle;
  FHandle = nullptr;
  if (!CloseHandle(h)) throw EInOutError("Cannot close file", FFileName, LastError());
}

std::vector<TFolderEntry> ListFolder(const std::string& folder) {
  std::string pattern = folder.empty() ? std::string(".") : folder;
  if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW(WidePath(pattern).c_str(), FindExInfoBasic, &found,
                              FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) throw EInOutError("Cannot list folder", folder, LastError());
  std::vector<TFolderEntry> entries;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    TFolderEntry e;
    e.Name = Utf8FromWide(name);
    e.IsRegular = !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    if (e.IsRegular)
      e.Size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    entries.push_back(std::move(e));
  } while (FindNextFileW(h, &found));
  const int code = LastError();
  FindClose(h);
  if (code != ERROR_NO_MORE_FILES) throw EInOutError("Cannot list folder", folder, code);
  return entries;
}

void RenameOver(const std::string& from, const std::string& to) {
  if (!MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw EInOutError("Cannot rename file", from + "\" to \"" + to, LastError());
}

bool RemoveFile(const std::string& fileName) {
  return DeleteFileW(WidePath(fileName).c_str()) != 0;
}

#else

TFileReader::~TFileReader() {
  if (FFd >= 0) ::close(FFd);
}

bool TFileReader::IsOpen() const { return FFd >= 0; }

void TFileReader::Open(const std::string& fileName) {
  if (IsOpen()) throw EInOutError("Cannot open file", fileName, "a file is already open");
  // Not blocking: a pipe put where a file was expected must not hang the reader.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw EInOutError("Cannot open file", fileName, LastError());
  FFd = fd;
  FFileName = fileName;
}

std::size_t TFileReader::Read(void* buffer, std::size_t size) {
  if (!IsOpen()) throw EInOutError("Cannot read file", FFileName, "the file is not open");
  for (;;) {
    const ssize_t n = ::read(FFd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw EInOutError("Cannot read file", FFileName, LastError());
  }
}

std::uint64_t TFileReader::Size() const {
  struct stat st {};
  if (!IsOpen() || ::fstat(FFd, &st) != 0)
    throw EInOutError("Cannot read file", FFileName, LastError());
  return S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void TFileReader::Close() {
  if (!IsOpen()) return;
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0) throw EInOutError("Cannot close file", FFileName, LastError());
}

std::vector<TFolderEntry> ListFolder(const std::string& folder) {
  const std::string path = folder.empty() ? std::string(".") : folder;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) throw EInOutError("Cannot list folder", folder, LastError());
  std::vector<TFolderEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (!d) break;
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    TFolderEntry e;
    e.Name = name;
    struct stat st {};
    if (::fstatat(::dirfd(dir), d->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
      e.IsRegular = true;
      e.Size = static_cast<std::uint64_t>(st.st_size);
    }
    entries.push_back(std::move(e));
  }
  const int code = errno;
  ::closedir(dir);
  if (code != 0) throw EInOutError("Cannot list folder", folder, code);
  return entries;
}

void RenameOver(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    throw EInOutError("Cannot rename file", from + "\" to \"" + to, LastError());
}

bool RemoveFile(const std::string& fileName) { return ::unlink(fileName.c_str()) == 0; }

#endif
