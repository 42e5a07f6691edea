// Shared library loading on each system.
#include "DynLib.h"

#ifdef _WIN32
#include <windows.h>

#include "WinPath.h"
#else
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// True when the name holds a path separator (on Windows also a drive colon), which makes
// LoadSharedLibrary load it as a path instead of searching folders: "lib/x.so" counts, "x.so" does
// not.
bool HasFolderPart(const std::string& name) {
#ifdef _WIN32
  return name.find_first_of("\\/:") != std::string::npos;
#else
  return name.find('/') != std::string::npos;
#endif
}

}  // namespace

#ifdef _WIN32

namespace {

// A path the system fills in, asked for again with more room until it fits.
template <typename TFill>
std::wstring SystemPath(TFill fill) {
  // The fill callback returns the length written, or a length at least the buffer size when it did
  // not fit; zero means the call failed.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = fill(path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    // A shorter result fit with its terminator. Otherwise the buffer doubles and the call repeats:
    // 260, then 520, then 1040 characters.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string WithSeparator(const std::string& folder) {
  // "C:\Windows\System32" becomes "C:\Windows\System32\"; an empty folder stays empty.
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder;
  return folder + "\\";
}

}  // namespace

std::string ProgramFolder() {
  const std::string s = Utf8FromWide(
      SystemPath([](wchar_t* buf, DWORD size) { return GetModuleFileNameW(nullptr, buf, size); }));
  const auto slash = s.find_last_of("\\/");
  // Keeps everything up to and including the last separator, so "C:\app\run.exe" gives "C:\app\".
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

std::vector<std::string> LibraryFolders() {
  const std::string system = Utf8FromWide(
      SystemPath([](wchar_t* buf, DWORD size) { return GetSystemDirectoryW(buf, size); }));
  // The same two folders, in the same order, that the search flags for a bare name in
  // LoadSharedLibrary name.
  return {ProgramFolder(), WithSeparator(system)};
}

void* LoadSharedLibrary(const std::string& name) {
  const std::wstring wide = WidePath(name);
  if (HasFolderPart(name)) {
    // A relative path would be tried against every folder of the loader's search; made absolute,
    // it names one file. The library's own imports then come from its folder and System32.
    const std::wstring full = SystemPath([&](wchar_t* buf, DWORD size) {
      return GetFullPathNameW(wide.c_str(), size, buf, nullptr);
    });
    if (full.empty()) return nullptr;
    return LoadLibraryExW(full.c_str(), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  // The loader is limited to the application folder and System32, so the current directory is
  // never tried.
  return LoadLibraryExW(wide.c_str(), nullptr,
                        LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* GetSharedSymbol(void* library, const char* symbol) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), symbol));
}

#else

std::string ProgramFolder() {
  char path[PATH_MAX] = {};
  // readlink adds no terminator, so the string is built from the length n; without /proc the
  // result is empty.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  std::string s(path, static_cast<std::size_t>(n));
  return s.substr(0, s.rfind('/') + 1);
}

std::vector<std::string> LibraryFolders() {
  // Explicit folders rather than dlopen's own search, which honours LD_LIBRARY_PATH and so may
  // reach the current directory.
  std::vector<std::string> folders;
  // An empty program folder is skipped, because an empty prefix would leave the bare name to be
  // resolved against the current directory.
  if (std::string program = ProgramFolder(); !program.empty()) folders.push_back(program);
  for (const char* system : {"/usr/local/lib/",
#ifdef LIBRARY_ARCH
                             "/usr/lib/" LIBRARY_ARCH "/", "/lib/" LIBRARY_ARCH "/",
#endif
                             "/usr/lib/", "/lib/"})
    folders.emplace_back(system);
  return folders;
}

void* LoadSharedLibrary(const std::string& name) {
  if (HasFolderPart(name)) return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  for (const std::string& folder : LibraryFolders()) {
    const std::string path = folder + name;
    struct stat st {};
    // The first folder where the file exists decides. If dlopen then fails, nullptr is returned
    // and later folders are not tried.
    if (stat(path.c_str(), &st) != 0) continue;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  return nullptr;
}

void* GetSharedSymbol(void* library, const char* symbol) { return dlsym(library, symbol); }

#endif

// Where a loaded library was found.
#ifdef _WIN32

std::string SharedLibraryPath(void* library, void*) {
  return Utf8FromWide(SystemPath([library](wchar_t* buf, DWORD size) {
    return GetModuleFileNameW(static_cast<HMODULE>(library), buf, size);
  }));
}

#else

std::string SharedLibraryPath(void*, void* symbol) {
  Dl_info info{};
  // The library handle is not used here. dladdr maps an address inside the library to the file it
  // was loaded from.
  if (!symbol || !dladdr(symbol, &info) || !info.dli_fname) return std::string();
  char resolved[PATH_MAX] = {};
  // realpath resolves links and relative parts; when it fails, the name dladdr gave is returned
  // unchanged.
  return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

#endif
