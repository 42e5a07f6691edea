// Small folders for the report's tests: log lines as the worker writes them, and block and drop
// files with zeros where a case wants them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BlockPicture.h"

// A log line (CR LF included) at ms milliseconds after 2024-03-05 22:00:00.000.
std::string LogLine(int ms, const std::string& message);
// The stamp of that moment as in file names: "20240305220000125" for ms 125.
std::string FileStamp(int ms);
// samples as a raw file's bytes (16-bit little-endian).
std::string SampleBytes(const std::vector<std::int16_t>& samples);
// A full block of a signal that is never zero, with zeros at runs.
std::vector<std::int16_t> BlockWithZeros(const std::vector<TZeroRun>& runs,
                                         std::size_t count = 36000);

// "    Data read : FLastSync = from, sync^ = to, records to read = to - from".
std::string ReadLine(std::int64_t from, std::int64_t to);
// An empty line, what, and an empty line at ms: a worker's life line as the worker frames it.
std::string LifeLines(int ms, const char* what);

// A hunt of 51 s: a worker reads at a million samples a second; its converter falls silent and
// writes again; a stalled write loses half a second; the converter falls silent for good, is
// restarted for it, and the worker gives up; the window replaces it, and the operator stops the
// replacement (22:00:51.000). Gaps, in order: worker_down 0-25 ms, converter_silent
// 2.065-5.065 s, samples_lost 5.565-6.065 s, converter_silent 6.065-16.065 s,
// converter_restart 16.065-46.065 s, worker_down 46.065-50.027 s. 3.513 s watched.
std::string FirstHuntLog();
// The first hunt, and an hour later a second, short one: worker_down 3,651.000-3,651.025 s.
// 52 s of hunts, 4.488 s watched.
std::string TwoHuntsLog();

// count saved blocks, each closed by its marker (a start shift line) from fromMs on, 40 ms apart,
// each with a run of three zeros whose ring index is a multiple of 512 at another place in its
// block: the lines are appended to log, the block files written into the folder prefix.
void AddBlocksAtMultiplesOf512(const std::string& prefix, int count, int fromMs, std::string& log);
