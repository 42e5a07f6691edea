// Times of the report: the log's local wall-clock time as whole milliseconds (HuntTime), parsed
// from the files' names, and written back as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "HuntTime.h"

// The block and drop files' stamp: exactly 17 digits yyyymmddhhmmsszzz naming a valid time.
bool ParseFileStamp(std::string_view digits, TTimeMs& t);

// "yyyy-mm-dd hh:mm:ss.zzz", or without ".zzz"; the separators are always '-', ' ' and ':'.
std::string FormatTime(TTimeMs t, bool withMilliseconds = true);
// The time of day "hh:mm", and the date "yyyy-mm-dd".
std::string FormatClock(TTimeMs t);
std::string FormatDate(TTimeMs t);
// A duration for people: "850 ms", "12.3 s", "4 min 05 s", "2 h 13 min", "3 d 4 h".
std::string FormatDuration(TTimeMs ms);
