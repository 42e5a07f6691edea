// Shared library loading on each system.
#include "DynLib.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool HasFolderPart(const std::string& name) {
#ifdef _WIN32
  return name.find_first_of("\\/:") != std::string::npos;
#else
  return name.find('/') != std::string::npos;
#endif
}

}  // namespace

#ifdef _WIN32

std::string ProgramFolder() {
  char path[MAX_PATH * 2] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path, n);
  const auto slash = s.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

void* LoadSharedLibrary(const std::string& name) {
  if (HasFolderPart(name)) return LoadLibraryExA(name.c_str(), nullptr, 0);
  return LoadLibraryExA(name.c_str(), nullptr,
                        LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* GetSharedSymbol(void* library, const char* symbol) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), symbol));
}

#else

std::string ProgramFolder() {
  char path[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  std::string s(path, static_cast<std::size_t>(n));
  return s.substr(0, s.rfind('/') + 1);
}

void* LoadSharedLibrary(const std::string& name) {
  if (HasFolderPart(name)) return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Explicit folders rather than dlopen's own search, which honours LD_LIBRARY_PATH and so may
  // reach the current directory.
  const std::string folders[] = {ProgramFolder(),
                                 "/usr/local/lib/",
#ifdef LIBRARY_ARCH
                                 "/usr/lib/" LIBRARY_ARCH "/",
                                 "/lib/" LIBRARY_ARCH "/",
#endif
                                 "/usr/lib/",
                                 "/lib/"};
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    const std::string path = folder + name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) continue;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  return nullptr;
}

void* GetSharedSymbol(void* library, const char* symbol) { return dlsym(library, symbol); }

#endif

// Where a loaded library was found.
#ifdef _WIN32
#include "WinPath.h"

std::string SharedLibraryPath(void* library, void*) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(static_cast<HMODULE>(library), path.data(),
                                       static_cast<DWORD>(path.size()));
    if (n == 0) return std::string();
    if (n < path.size()) {
      path.resize(n);
      return Utf8FromWide(path);
    }
    path.resize(path.size() * 2);
  }
}

#else

std::string SharedLibraryPath(void*, void* symbol) {
  Dl_info info{};
  if (!symbol || !dladdr(symbol, &info) || !info.dli_fname) return std::string();
  char resolved[PATH_MAX] = {};
  return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

#endif
