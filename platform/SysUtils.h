// Run-time helpers the program takes from its platform: local date and time as a day count,
// its formatting, whole-millisecond sleep, and the integer text conversions of the edits.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Days since 1899-12-30 00:00 local time, the fraction being the time of day.
using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;

// A broken-down local time with milliseconds.
struct TLocalTime {
  int Year, Month, Day, Hour, Minute, Second, MilliSecond;
};

// The clock every time stamp and deadline of the program reads. Tests may replace it.
TLocalTime NowLocal();
void SetClockForTesting(TLocalTime (*clock)());  // nullptr restores the real clock

TDateTime EncodeDateTime(const TLocalTime& t);
TLocalTime DecodeDateTime(TDateTime t);  // rounded to the millisecond
TDateTime Now();

// Formats with the tokens yyyy, yy, mm (minutes right after an hour token, else month), m, dd, d,
// hh, h, nn, n, ss, s, zzz and z; ':' is the time separator; every other character stands for
// itself.
std::string FormatDateTime(const std::string& format, const TLocalTime& t);
// The time separator of the user's regional settings on Windows; a colon elsewhere.
char TimeSeparator();
std::string FormatDateTime(const std::string& format, TDateTime t);

// Two clocks that run alike while the machine is awake and part while it sleeps: Awake stands
// still during a suspend (CLOCK_MONOTONIC; QueryUnbiasedInterruptTime), Elapsed runs on through
// it (CLOCK_BOOTTIME; GetTickCount64). Nanoseconds from an arbitrary start; their difference grows
// by the time the machine slept.
struct TSleepClocks {
  std::int64_t Awake = 0, Elapsed = 0;
};
TSleepClocks ReadSleepClocks();

// Suspends the calling thread for at least ms milliseconds.
void Sleep(std::uint32_t ms);

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Leading blanks, then an optional sign with decimal digits in the signed 32-bit range, or a
// hexadecimal number after "$", "x", "X", "0x" or "0X" with up to eight significant digits taken as
// the signed 32-bit value of the same bits. The whole text must be consumed.
bool TryStrToInt(const std::string& s, std::int32_t& value);
std::int32_t StrToInt(const std::string& s);  // raises EConvertError
std::string IntToStr(std::int64_t value);
// value with that many decimals ("12.3"), with a point whatever the locale.
std::string FloatToStrFixed(double value, int decimals);
