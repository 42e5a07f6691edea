// The lines of the window's status area, formed from a view of the run (the model of the hunt and
// the worker's readings). Plain functions of their inputs, so that each line's wording is tested
// apart from the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "WorkerStats.h"

// A count for reading at a glance: 950, 12.3 k, 99.3 M, 4.1 G.
std::string CompactCount(std::uint64_t n);
// "01:23:45": hours, minutes and seconds.
std::string ClockText(std::chrono::seconds elapsed);
// "Running 01:23:45": hours, minutes and seconds since the run began.
std::string RunningText(std::chrono::seconds elapsed);
// "; converter silent for 00:00:12", to follow the state while the converter is silent; empty
// while it is not.
std::string SilentText(const TRunView& run);
// "; "/data/hunt" is a folder: files go beside it, as "/data/hunttrd.log"", to follow the state
// while the run's worker writes by a folder prefix that names a folder but lacks its trailing
// separator (the caller asks the file system); empty for any other prefix.
std::string FolderBesideText(const std::string& prefix, bool namesFolder);
// The same said once on standard error as a run without a window begins, with the remedy:
// "e2010watch: "/data/hunt" is a folder; the files will go beside it as "/data/hunttrd.log" and
// "/data/hunt<time>.dat"; type "/data/hunt/" to put them inside". inside: the prefix with its
// separator.
std::string FolderBesideWarning(const std::string& prefix, const std::string& inside);
// "Converter silent: never", or "Converter silent: 2 times, 00:00:25 in all" (the one going on
// included).
std::string SilencesText(const TRunView& run);
// "Blocks: 2693 checked, 5 saved, 2 dropped", and ", 3 not saved" once the disk (or a failed
// write) kept any out.
std::string BlocksText(const THuntFigures& hunt);
// "Last saved: 20261216101112123.dat (4 zeros)", or "Last saved: none".
std::string LastSavedText(const TLastSaved& last);
// "Samples: 99.3 M read at 10.0 MS/s, ring 0% behind, 0 lost".
std::string SamplesText(const TRunView& run);
// "Starts: 37 converter, 2 worker".
std::string StartsText(const THuntFigures& hunt);
// "Watched: 99.97% of 08:03:12": the share of the hunts' span during which a worker read samples
// from a converter that delivered them, as the report of the folder gives it; "Watched: nothing
// yet" before a run. Times in milliseconds.
std::string WatchedText(const TCoverage& coverage);
// "about 3 days", "about 7 hours", "about 40 minutes": a time left, roughly.
std::string TimeLeftText(double seconds);
// "Disk: 41.2 GB free, about 3 days at the current rate" (bytesPerSecond: what the run writes;
// the estimate is left out while it writes nothing), "Disk: 812 MB free, nearly full: blocks are
// not saved", or "Disk: not checked yet". While the flusher is more than its limit behind, the
// estimate gives way to "; writes 14 s from stable storage".
std::string DiskText(const TRunView& run, double bytesPerSecond);
// The disk line is in the warning colour: the disk is nearly full, or writes wait too long for
// stable storage.
bool DiskWarning(const TRunView& run);
// "Library: /usr/lib/liblcomp.so", or "Library: simulated converter, /path/liblcomp.so".
std::string LibraryText(const std::string& path, bool simulated);
