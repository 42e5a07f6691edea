// The simulator's settings: the ADCSIM_* environment variables, read and checked at each
// CreateInstance so that one process can run many differently configured devices.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "SimFailures.h"
#include "SimWindow.h"

struct TSimSettings {
  std::optional<double> RateKHz;      // ADCSIM_RATE_KHZ: replaces the rate of the parameter record
  float Offset = 0.75f;               // ADCSIM_OFFSET: calibration offset the board reports
  float Scale = 0x1.004p+0f;          // ADCSIM_SCALE: calibration gain the board reports
  std::uint64_t Seed = 1;             // ADCSIM_SEED: seeds noise and fault injection
  double ZeroRate = 0.0;              // ADCSIM_ZERO_RATE: probability per block of a zero run
  double ShortRate = 0.0;             // ADCSIM_SHORT_RATE: ... of lost words
  double LongRate = 0.0;              // ADCSIM_LONG_RATE: ... of extra words
  std::string Manifest;               // ADCSIM_MANIFEST: fault manifest path, empty for none
  std::string Replay;                 // ADCSIM_REPLAY: raw file streamed instead, empty for none
  std::optional<std::uint32_t> Ring;  // ADCSIM_RING: ring length granted, in samples
  TSimFailures Failures;              // ADCSIM_FAIL
  std::string FailText;               // ADCSIM_FAIL as given
  bool NullSync = false;              // ADCSIM_NULL_SYNC: BindStreamBuffer gives a null index
  std::int32_t BoardType = 39;        // ADCSIM_BOARD_TYPE: BoardType that GetSlotParam reports
  std::optional<TSimWindow> Silent;   // ADCSIM_SILENT: no writing, from the device's first start
  std::optional<TSimWindow> Unplug;   // ADCSIM_UNPLUG: device gone, on the process's timeline
  std::string UnplugText;             // ADCSIM_UNPLUG as given, which keys that timeline
};

// Looks a variable up; null when it is not set. The library passes getenv.
using TSimLookup = std::function<const char*(const char* name)>;

// Reads every setting through lookup; a variable that is unset or empty keeps its default.
// On a malformed value returns false and sets error to a message that begins with the
// variable's name.
bool ReadSimSettings(const TSimLookup& lookup, TSimSettings& settings, std::string& error);
