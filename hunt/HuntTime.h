// Times of the hunt: the log's local wall-clock time as whole milliseconds. The worker stamps its
// lines with it, and the model of the hunt and the report count with it, so that both sides hold
// the same numbers for the same line.
#pragma once

#include <cstdint>

// Milliseconds since 1899-12-30 00:00 local time: a TDateTime times 86,400,000, kept exact.
using TTimeMs = std::int64_t;
inline constexpr TTimeMs MsPerSecond = 1000;
inline constexpr TTimeMs MsPerMinute = 60 * MsPerSecond;
inline constexpr TTimeMs MsPerHour = 60 * MsPerMinute;
inline constexpr TTimeMs MsPerDay = 24 * MsPerHour;

// The millisecond of a calendar date and time; false if a field is out of its range (year 1 on,
// month 1-12, day within the month, hour 0-23, minute and second 0-59, millisecond 0-999).
bool TimeOf(int year, int month, int day, int hour, int minute, int second, int milli, TTimeMs& t);
