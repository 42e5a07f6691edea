// The simulated converter's settings for one test case or run.
#pragma once

#include <string>

// Unsets every ADCSIM_* variable when made and when destroyed; Set adds one for a case.
class TSimEnv {
 public:
  TSimEnv();
  ~TSimEnv();
  TSimEnv(const TSimEnv&) = delete;
  TSimEnv& operator=(const TSimEnv&) = delete;
  TSimEnv& Set(const char* name, const std::string& value);
};
