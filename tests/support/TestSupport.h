// Shared helpers of the tests: those of Fixtures.h, and reading back logs with every malformed
// line reported as a test failure.
#pragma once

#include <string>
#include <vector>

#include "Files.h"
#include "Fixtures.h"

// The lines of a thread log without their CR LF ends; FAILs the test if a line lacks them.
std::vector<std::string> ReadLogLines(const std::string& path);
// The messages of a thread log: every line with its time stamp and three blanks removed.
std::vector<std::string> ReadLogMessages(const std::string& path);
// The same for a log that a worker may be writing at the moment: a line that a reader can catch
// half copied into the file (one write may reach it in parts) is left out until it is whole.
std::vector<std::string> ReadLiveLogMessages(const std::string& path);
