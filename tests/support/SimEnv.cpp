// The simulated converter's settings, set through the C runtime's environment.
#include "SimEnv.h"

#include <cstdlib>

namespace {

const char* const kVariables[] = {
    "ADCSIM_RATE_KHZ",   "ADCSIM_OFFSET",     "ADCSIM_SCALE",     "ADCSIM_SEED",
    "ADCSIM_ZERO_RATE",  "ADCSIM_SHORT_RATE", "ADCSIM_LONG_RATE", "ADCSIM_MANIFEST",
    "ADCSIM_REPLAY",     "ADCSIM_RING",       "ADCSIM_FAIL",      "ADCSIM_NULL_SYNC",
    "ADCSIM_BOARD_TYPE", "ADCSIM_SILENT",     "ADCSIM_UNPLUG",
};

// The C runtime's environment, which the library's getenv reads. On Windows an empty value
// removes the variable, which the library treats as unset either way.
void PutEnv(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

}  // namespace

TSimEnv::TSimEnv() {
  for (const char* name : kVariables) PutEnv(name, nullptr);
}

TSimEnv::~TSimEnv() {
  for (const char* name : kVariables) PutEnv(name, nullptr);
}

TSimEnv& TSimEnv::Set(const char* name, const std::string& value) {
  PutEnv(name, value.c_str());
  return *this;
}
