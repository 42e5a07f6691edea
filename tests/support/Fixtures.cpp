// Helpers shared by the tests and the benchmarks.
#include "Fixtures.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>

#include "Files.h"

namespace fs = std::filesystem;

TTempDir::TTempDir() {
  // One generator, seeded once from random_device mixed with the clock, serves every TTempDir in
  // the process.
  static std::mt19937_64 random{
      std::random_device{}() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  for (;;) {
    const fs::path p = fs::temp_directory_path() / ("e2010test-" + std::to_string(random()));
    // A name that already exists gives false and the loop tries another. Other file-system errors
    // throw out of the constructor.
    if (fs::create_directory(p)) {
      // The generic form uses forward slashes, so the "/" that Prefix appends matches the rest of
      // the path.
      const std::u8string generic = p.generic_u8string();
      FPath.assign(generic.begin(), generic.end());
      return;
    }
  }
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // Make sure read-only folders made by a test can be removed. A link is passed by: the
  // permissions would be those of what it leads to (/dev/null, another test's file).
  for (auto it = fs::recursive_directory_iterator(Utf8Path(FPath), ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (!it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // The folder itself is made writable after its contents. Every call takes ec, so the destructor
  // never throws, even on a half-removed tree.
  fs::permissions(Utf8Path(FPath), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(Utf8Path(FPath), ec);
}

std::vector<std::string> TTempDir::Files() const {
  std::vector<std::string> names;
  // Unlike the destructor, this iterator throws if the folder cannot be read.
  for (const auto& e : fs::directory_iterator(Utf8Path(FPath)))
    names.push_back(Utf8Name(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!cond()) {
    // Past the deadline, cond is checked once more, so a condition that became true during the
    // last sleep still counts as met.
    if (std::chrono::steady_clock::now() > end) return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TTestHost::TTestHost() {
  InitializeCriticalSection(FLock);
  // The worker reaches the lock through Form1. The destructor clears Form1 only if it still points
  // here, so a newer host stays in place.
  Form1 = this;
}

TTestHost::~TTestHost() {
  if (Form1 == this) Form1 = nullptr;
  DeleteCriticalSection(FLock);
}

std::vector<std::string> SplitLogLines(const std::string& text, std::string* unterminated) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // Lines split only on CR LF, so a lone LF stays inside its line. Text ending in CR LF gives no
    // empty last line, and empty text gives no lines and leaves unterminated untouched.
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      if (unterminated) *unterminated = lines.back();
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string MessageOf(const std::string& line) {
  // Removes the first 26 characters; a line shorter than that is returned whole.
  return line.size() >= 26 ? line.substr(26) : line;
}
