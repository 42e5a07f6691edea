// The loader of the converter library.
#include "DeviceLibrary.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "DynLib.h"

namespace {
std::atomic<TCreateInstance> gCreateInstance{nullptr};
std::mutex gLoadedLock;  // guards the two below
std::string gLoadedPath;
bool gLoadedSimulated = false;
}  // namespace

std::string PlatformLibraryName(const std::string& name) {
#ifdef _WIN32
  return name;
#else
  // Off Windows, a bare name ending in ".dll" maps to a Unix library file, for example "adc.dll"
  // becomes "libadc.so"; a name with '/', or ".dll" alone, is returned unchanged.
  const std::string dll = ".dll";
  if (name.find('/') == std::string::npos && name.size() > dll.size() &&
      name.compare(name.size() - dll.size(), dll.size(), dll) == 0)
    return "lib" + name.substr(0, name.size() - dll.size()) + ".so";
  return name;
#endif
}

int LoadDeviceLibrary(const std::string& name) {
  void* library = LoadSharedLibrary(PlatformLibraryName(name));
  if (!library) return 0;
  auto entry = reinterpret_cast<TCreateInstance>(GetSharedSymbol(library, "CreateInstance"));
  if (!entry) return 0;
  // The entry is published before the lock is taken, so CreateInstance can use the new library
  // while its path and flag are still being updated.
  gCreateInstance.store(entry);
  using TIdentify = const char* (*)();
  auto identify = reinterpret_cast<TIdentify>(GetSharedSymbol(library, "AdcSimIdentify"));
  std::lock_guard<std::mutex> lock(gLoadedLock);
  gLoadedPath = SharedLibraryPath(library, reinterpret_cast<void*>(entry));
  // The library counts as simulated only when it has the identifying export and that export
  // returns non-null text equal to "simulated converter".
  gLoadedSimulated = identify && identify() && std::strcmp(identify(), "simulated converter") == 0;
  return 1;
}

IUnknown* CreateInstance(std::uint32_t slot) {
  TCreateInstance entry = gCreateInstance.load();
  // With no entry stored yet, no instance is made and the caller gets nullptr.
  return entry ? entry(slot) : nullptr;
}

void SetCreateInstance(TCreateInstance entry) { gCreateInstance.store(entry); }

std::string DeviceLibraryPath() {
  std::lock_guard<std::mutex> lock(gLoadedLock);
  return gLoadedPath;
}

bool DeviceLibraryIsSimulated() {
  std::lock_guard<std::mutex> lock(gLoadedLock);
  return gLoadedSimulated;
}
