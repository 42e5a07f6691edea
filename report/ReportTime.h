// Times of the report: the log's local wall-clock time as whole milliseconds, parsed from the
// log's stamps and the files' names, and written back as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Milliseconds since 1899-12-30 00:00 local time: a TDateTime times 86,400,000, kept exact.
using TTimeMs = std::int64_t;
inline constexpr TTimeMs MsPerSecond = 1000;
inline constexpr TTimeMs MsPerMinute = 60 * MsPerSecond;
inline constexpr TTimeMs MsPerHour = 60 * MsPerMinute;
inline constexpr TTimeMs MsPerDay = 24 * MsPerHour;

// The millisecond of a calendar date and time; false if a field is out of its range (month 1-12,
// day within the month, hour 0-23, minute and second 0-59, millisecond 0-999).
bool TimeOf(int year, int month, int day, int hour, int minute, int second, int milli, TTimeMs& t);

// The block and drop files' stamp: exactly 17 digits yyyymmddhhmmsszzz naming a valid time.
bool ParseFileStamp(std::string_view digits, TTimeMs& t);

// "yyyy-mm-dd hh:mm:ss.zzz", or without ".zzz"; the separators are always '-', ' ' and ':'.
std::string FormatTime(TTimeMs t, bool withMilliseconds = true);
// The time of day "hh:mm", and the date "yyyy-mm-dd".
std::string FormatClock(TTimeMs t);
std::string FormatDate(TTimeMs t);
// A duration for people: "850 ms", "12.3 s", "4 min 05 s", "2 h 13 min", "3 d 4 h".
std::string FormatDuration(TTimeMs ms);
