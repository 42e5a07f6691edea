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

// Callers read this right after the failing call and before any CloseHandle, close or FindClose,
// because those calls can overwrite the code.
int LastError() {
#ifdef _WIN32
  return static_cast<int>(GetLastError());
#else
  return errno;
#endif
}

}  // namespace

// One Read may return fewer bytes than asked (on Windows it is capped at 1 GiB), so the loop keeps
// reading until size is reached or Read returns 0 at the end. Example: size 10 and a 7-byte file
// give 7, then 0, so the result is 7. The reader's destructor closes the file, also when a Read
// raises.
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

// Closes quietly: a failure here is ignored. Callers who need to see it call Close.
TFileReader::~TFileReader() {
  if (FHandle) CloseHandle(FHandle);
}

bool TFileReader::IsOpen() const { return FHandle != nullptr; }

void TFileReader::Open(const std::string& fileName) {
  // Refusing a second Open keeps the first handle from being lost while still open.
  if (IsOpen()) throw EInOutError("Cannot open file", fileName, "a file is already open");
  // The sharing flags let a worker keep appending to the file and let others delete or rename it
  // while it is read. OPEN_EXISTING means a missing name fails instead of being created.
  HANDLE h = CreateFileW(WidePath(fileName).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw EInOutError("Cannot open file", fileName, LastError());
  FHandle = h;
  FFileName = fileName;
}

std::size_t TFileReader::Read(void* buffer, std::size_t size) {
  if (!IsOpen()) throw EInOutError("Cannot read file", FFileName, "the file is not open");
  // ReadFile takes a 32-bit count, so the request is capped at 1 GiB and cannot wrap. A 5 GiB
  // request reads at most 1 GiB, and the caller loops for the rest.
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

// The handle is cleared before CloseHandle, so a failing close still leaves the reader closed and
// the destructor does not close it again.
void TFileReader::Close() {
  if (!IsOpen()) return;
  HANDLE h = FHandle;
  FHandle = nullptr;
  if (!CloseHandle(h)) throw EInOutError("Cannot close file", FFileName, LastError());
}

// The search pattern is the folder plus a separator (added only when missing) plus "*": "C:\out"
// gives "C:\out\*", and "" gives ".\*".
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
    // continue in a do-while goes to the condition, so FindNextFileW still moves on past "." and
    // "..".
    if (name == L"." || name == L"..") continue;
    TFolderEntry e;
    e.Name = Utf8FromWide(name);
    e.IsRegular = !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    // dwReserved0 holds a reparse tag only when the reparse-point attribute is set, so that
    // attribute is tested first.
    e.IsLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
               found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
    if (e.IsRegular)
      e.Size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    entries.push_back(std::move(e));
  } while (FindNextFileW(h, &found));
  // The loop ends when FindNextFileW fails. ERROR_NO_MORE_FILES is the normal end; any other code
  // means the listing broke off.
  const int code = LastError();
  FindClose(h);
  if (code != ERROR_NO_MORE_FILES) throw EInOutError("Cannot list folder", folder, code);
  return entries;
}

void RenameOver(const std::string& from, const std::string& to) {
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move is done on disk. The name
  // joined with quotes makes the message read: rename "from" to "to".
  if (!MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw EInOutError("Cannot rename file", from + "\" to \"" + to, LastError());
}

// FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all. FILE_FLAG_OPEN_REPARSE_POINT opens
// a link itself rather than its target, so a link ends up as Other.
TWriteTarget FindWriteTarget(const std::string& name) {
  // The name itself, a link not followed, and no access asked for: nothing is held or waited on.
  HANDLE h = CreateFileW(
      WidePath(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const int code = LastError();
    // A folder on the way that is missing too: the file made there says so.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
      return {TWriteTargetKind::Missing, name};
    throw EInOutError("Cannot open file", name, code);
  }
  TWriteTargetKind kind = TWriteTargetKind::Other;  // NUL, CON, a pipe
  // Any type other than a disk file (a character device such as NUL or CON, or a pipe) stays
  // Other.
  if (GetFileType(h) == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
      const int code = LastError();
      CloseHandle(h);
      throw EInOutError("Cannot open file", name, code);
    }
    // The folder test comes first, so a folder that is also a reparse point (a link to a folder)
    // counts as Folder.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      kind = TWriteTargetKind::Folder;
    else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      kind = TWriteTargetKind::Regular;
  }
  CloseHandle(h);
  return {kind, name};
}

// OPEN_EXISTING means nothing is ever created. FILE_SHARE_READ lets readers keep the name open
// meanwhile.
void WriteThrough(const std::string& name, const void* data, std::size_t bytes) {
  HANDLE h = CreateFileW(WidePath(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw EInOutError("Cannot open file", name, LastError());
  // The code is taken before CloseHandle, which could replace it.
  auto fail = [&](const char* action) {
    const int code = LastError();
    CloseHandle(h);
    throw EInOutError(action, name, code);
  };
  // A file reached through a link is cut first, as the shell's redirection does.
  if (GetFileType(h) == FILE_TYPE_DISK && !SetEndOfFile(h)) fail("Cannot write to file");
  const char* at = static_cast<const char*>(data);
  for (std::size_t done = 0; done < bytes;) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes - done, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(h, at + done, ask, &n, nullptr)) fail("Cannot write to file");
    // A successful write that took no bytes would otherwise loop forever. It is raised as a
    // file-layer error with ErrorCode 0.
    if (n == 0) {
      CloseHandle(h);
      throw EInOutError("Cannot write to file", name, "short write (disk full?)");
    }
    done += n;
  }
  if (!CloseHandle(h)) throw EInOutError("Cannot close file", name, LastError());
}

// The system's error code is dropped; callers only learn whether the removal worked.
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
  // A read interrupted by a signal (EINTR) is retried; any other failure raises.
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
  // Only a regular file has a meaningful st_size. A pipe or device reports 0.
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
    // readdir returns null both at the end, with errno left alone, and on an error, with errno
    // set. Resetting errno before each call lets the code after the loop tell the two apart.
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (!d) break;
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    TFolderEntry e;
    e.Name = name;
    struct stat st {};
    // lstat runs first to see whether the entry is a link; a second stat then follows the link so
    // IsRegular and Size describe its target. For a link that leads nowhere the second stat fails,
    // so the entry is listed with IsLink true, IsRegular false and Size 0. An entry whose stat
    // fails is still listed.
    bool known = ::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (known && S_ISLNK(st.st_mode)) {
      e.IsLink = true;
      known = ::fstatat(::dirfd(dir), d->d_name, &st, 0) == 0;
    }
    if (known && S_ISREG(st.st_mode)) {
      e.IsRegular = true;
      e.Size = static_cast<std::uint64_t>(st.st_size);
    }
    entries.push_back(std::move(e));
  }
  // errno is taken before closedir can change it.
  const int code = errno;
  ::closedir(dir);
  if (code != 0) throw EInOutError("Cannot list folder", folder, code);
  return entries;
}

void RenameOver(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    throw EInOutError("Cannot rename file", from + "\" to \"" + to, LastError());
}

namespace {

// What the link path holds.
std::string LinkText(const std::string& path) {
  // readlink adds no terminating null and cuts long text without saying so. A result that fills
  // the whole buffer may be cut, so the buffer doubles until the text fits. Example: a 300-byte
  // target gives 256, a full buffer, so the buffer grows to 512; then 300 fits and the text is
  // resized to 300.
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n < 0) throw EInOutError("Cannot open file", path, LastError());
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

}  // namespace

TWriteTarget FindWriteTarget(const std::string& name) {
  // stat follows every link the way open would, the kernel's own (/dev/stdout) included.
  struct stat st {};
  // stat fails with ENOENT for a missing name and also for a link that leads nowhere. Both cases
  // go on to the walk below.
  if (::stat(name.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {TWriteTargetKind::Folder, name};
    if (!S_ISREG(st.st_mode)) return {TWriteTargetKind::Other, name};
  } else if (errno != ENOENT) {
    throw EInOutError("Cannot open file", name, LastError());
  }
  // A regular file or nothing: the links are followed by hand to the name at their end, which a
  // link that leads nowhere yet names too.
  constexpr int kMaxLinks = 40;  // as the kernel's own limit
  std::string path = name;
  for (int links = 0;; ++links) {
    struct stat at {};
    if (::lstat(path.c_str(), &at) != 0) {
      if (errno == ENOENT) return {TWriteTargetKind::Missing, path};
      throw EInOutError("Cannot open file", path, LastError());
    }
    if (S_ISREG(at.st_mode)) return {TWriteTargetKind::Regular, path};
    // Changed since the first look: whatever it is now, no file is replaced.
    if (!S_ISLNK(at.st_mode))
      return {S_ISDIR(at.st_mode) ? TWriteTargetKind::Folder : TWriteTargetKind::Other, name};
    // At most 40 links are followed. A link still found after that raises ELOOP.
    if (links == kMaxLinks) throw EInOutError("Cannot open file", name, ELOOP);
    const std::string to = LinkText(path);
    // A relative link is read from the folder that holds it.
    path = !to.empty() && to[0] == '/' ? to : FolderOfPrefix(path) + to;
  }
}

// There is no O_CREAT, so nothing is made. O_TRUNC cuts a regular file and has no effect on a FIFO
// or device. O_NOCTTY keeps a terminal from becoming the controlling terminal. The open is retried
// on EINTR because opening a FIFO can block until a reader arrives.
void WriteThrough(const std::string& name, const void* data, std::size_t bytes) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw EInOutError("Cannot open file", name, LastError());
  const char* at = static_cast<const char*>(data);
  for (std::size_t done = 0; done < bytes;) {
    const ssize_t n = ::write(fd, at + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    // For n < 0, errno is kept before close. A write of 0 bytes has no system code, so it is
    // raised as a short write with ErrorCode 0.
    if (n <= 0) {
      const int code = n < 0 ? errno : 0;
      ::close(fd);
      if (code != 0) throw EInOutError("Cannot write to file", name, code);
      throw EInOutError("Cannot write to file", name, "short write (disk full?)");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw EInOutError("Cannot close file", name, LastError());
}

// unlink fails on a folder, so only non-folders are removed; the error code is dropped.
bool RemoveFile(const std::string& fileName) { return ::unlink(fileName.c_str()) == 0; }

#endif
