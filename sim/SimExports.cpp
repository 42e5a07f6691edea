// The simulated library's exports: CreateInstance, which reads the settings anew at each call,
// AdcSimIdentify, which tells it apart from the maker's library, and AdcSimAliveObjects for tests.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "SimDevice.h"
#include "SimSettings.h"
#include "SimTime.h"
#include "SimWindow.h"
#include "ldev.h"

#ifdef _WIN32
#define SIM_EXPORT extern "C" __declspec(dllexport)
#else
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// "CreateInstance#N" counts the calls made since ADCSIM_FAIL last changed its text, as seen
// by CreateInstance: per process, since no object exists yet to count them.
std::mutex gCountLock;  // protects the three below
std::string gCountedFailText;
std::uint32_t gCreateCalls = 0;
// ADCSIM_UNPLUG's window counts in the same way from the first call that saw its text, so that
// the device is gone for every object the program makes, worker after worker.
TSimTimeline gUnplugTimeline;

std::uint32_t CountCreateCall(const std::string& failText) {
  std::lock_guard<std::mutex> lock(gCountLock);
  if (failText != gCountedFailText) {
    gCountedFailText = failText;
    gCreateCalls = 0;
  }
  return ++gCreateCalls;
}

TSimClock::time_point UnplugOrigin(const std::string& unplugText) {
  std::lock_guard<std::mutex> lock(gCountLock);
  return gUnplugTimeline.Origin(unplugText, SimSteadyTime().Now());
}

}  // namespace

// The device in slot 0 with one reference, or null: for slot other than 0, for a malformed
// setting (with a message on standard error that names it), or for an injected failure. An
// unplugged device is an object all the same, whose operations fail.
SIM_EXPORT IUnknown* LDEV_CALL CreateInstance(std::uint32_t slot) {
  TSimSettings settings;
  std::string error;
  if (!ReadSimSettings([](const char* name) { return std::getenv(name); }, settings, error)) {
    std::fprintf(stderr, "adcsim: %s\n", error.c_str());
    return nullptr;
  }
  const std::uint32_t call = CountCreateCall(settings.FailText);
  const TSimClock::time_point unplugOrigin = UnplugOrigin(settings.UnplugText);
  if (const auto failure = settings.Failures.Match(TSimOp::CreateInstance, call)) {
    if (failure->Throw) SimThrowInjected(TSimOp::CreateInstance);
    return nullptr;
  }
  if (slot != 0) return nullptr;
  TSimDevice* device = TSimDevice::Create(settings, unplugOrigin, error);
  if (!device) {
    std::fprintf(stderr, "adcsim: %s\n", error.c_str());
    return nullptr;
  }
  return static_cast<ILDEV*>(device);
}

// Tells the program that loaded this library that it is the simulated converter, not the
// maker's library (which has no such export): the window says so.
SIM_EXPORT const char* AdcSimIdentify() { return "simulated converter"; }

// The number of device objects alive in the process.
SIM_EXPORT int AdcSimAliveObjects() { return TSimDevice::Alive(); }
