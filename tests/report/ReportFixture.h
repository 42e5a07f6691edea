// Small folders for the report's tests: log lines as the worker writes them, and block and drop
// files with zeros where a case wants them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZeroRuns.h"

// A log line (CR LF included) at ms milliseconds after 2024-03-05 22:00:00.000.
std::string LogLine(int ms, const std::string& message);
// The stamp of that moment as in file names: "20240305220000125" for ms 125.
std::string FileStamp(int ms);
// samples as a raw file's bytes (16-bit little-endian).
std::string SampleBytes(const std::vector<std::int16_t>& samples);
// A full block of a signal that is never zero, with zeros at runs.
std::vector<std::int16_t> BlockWithZeros(const std::vector<TZeroRun>& runs,
                                         std::size_t count = 36000);
