// The page as a browser shows it: headless Chromium opens a generated page and takes a
// screenshot of its top, where the coverage card, the coverage section, the timeline with its
// coverage band and the phase panel sit. The screenshot must be a picture of the page's size
// with something drawn on it. Set E2010_SHOT_DIR to keep it for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "FileRead.h"
#include "Files.h"
#include "Fixtures.h"
#include "ReportCommand.h"
#include "ReportFixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1200, kHeight = 3000;

// The browser, by the name Debian gives it; empty when it is not installed.
std::string Chromium() {
#ifdef _WIN32
  return "";
#else
  for (const char* path : {"/usr/bin/chromium", "/usr/lib/chromium/chromium"})
    if (fs::exists(path)) return path;
  return "";
#endif
}

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

TEST(ReportPageShotTest, ChromiumShowsTheCoverageAndThePhasePanel) {
  const std::string chromium = Chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/deps.sh installs it)";

  TTempDir dir;
  // The two hunts, and a third whose worker saves blocks with zeros at multiples of 512.
  std::string log = TwoHuntsLog() + LifeLines(3660000, "*** THREAD CREATED.") +
                    LogLine(3660005, "ADC RESTART") + LogLine(3660025, ReadLine(0, 20000));
  AddBlocksAtMultiplesOf512(dir.Prefix(), 24, 3660100, log);
  log += LifeLines(3662000, "*** DESTROYING THREAD.");
  WriteFileBytes(dir.Prefix() + "trd.log", log);
  TTempDir out;
  const std::string page = out.Prefix() + "report.html";
  {
    std::ostringstream o, e;
    ASSERT_EQ(RunReport({dir.Path(), "-o", page, "--max-plots", "0"}, o, e), 0) << e.str();
  }

  // A profile of its own in the test's folder; no network, no first-run dialogs. The command
  // returns when the picture is written.
  const std::string shot = out.Prefix() + "shot.png";
  const std::string command =
      chromium +
      " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
      " --disable-background-networking --disable-component-update"
      " --disable-sync --hide-scrollbars --user-data-dir=" +
      out.Prefix() + "profile --screenshot=" + shot + " --window-size=" + std::to_string(kWidth) +
      "," + std::to_string(kHeight) + " file://" + page + " >" + out.Prefix() + "chromium.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_EQ(status, 0) << ReadFileBytes(out.Prefix() + "chromium.txt");

  const std::string png = ReadFileBytes(shot);
  ASSERT_GE(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(BigEndian32(png, 16), static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(BigEndian32(png, 20), static_cast<std::uint32_t>(kHeight));
  // A blank page of this size packs into a few kilobytes; text, tables and plots do not.
  EXPECT_GT(png.size(), 100u * 1024) << "the screenshot looks empty";

  if (const char* keep = std::getenv("E2010_SHOT_DIR")) {
    fs::copy_file(shot, fs::path(keep) / "report-shot.png", fs::copy_options::overwrite_existing);
    fs::copy_file(page, fs::path(keep) / "report-shot.html", fs::copy_options::overwrite_existing);
  }
}

}  // namespace
