// The lines of the window's status area, formed from the run's figures. Plain functions of
// their inputs, so that each line's wording is tested apart from the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "WorkerStats.h"

// A count for reading at a glance: 950, 12.3 k, 99.3 M, 4.1 G.
std::string CompactCount(std::uint64_t n);
// "Running 01:23:45": hours, minutes and seconds since the run began.
std::string RunningText(std::chrono::seconds elapsed);
// "Blocks: 2693 checked, 5 saved, 2 dropped".
std::string BlocksText(const TWorkerStats& stats);
// "Last saved: 20261216101112123.dat (4 zeros)", or "Last saved: none".
std::string LastSavedText(const TWorkerStats& stats);
// "Samples: 99.3 M read at 10.0 MS/s, ring 0% behind, 0 lost".
std::string SamplesText(const TWorkerStats& stats);
// "Starts: 37 converter, 2 worker".
std::string StartsText(const TWorkerStats& stats);
// "Library: /usr/lib/liblcomp.so", or "Library: simulated converter, /path/liblcomp.so".
std::string LibraryText(const std::string& path, bool simulated);
