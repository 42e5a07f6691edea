// The window's status area: the wording of each line, the figures of a whole run against what
// the log and the folder hold, a worker that stopped by itself, and the plot of the last saved
// block against its file. The window runs on the
// headless backend with the simulated converter from the program's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "FlushSpy.h"
#include "Forms.h"
#include "SimEnv.h"
#include "StatusText.h"
#include "TestDisk.h"
#include "TestSupport.h"
#include "Unit1.h"

namespace fs = std::filesystem;

namespace {

// What the plot of a saved block must hold, worked out from the file's samples directly: 1024
// columns evenly over the samples, the range of the samples after the marker at index 0, and a
// mark on every run of zeros.
TPlotData PlotOfFile(const std::string& path) {
  const std::vector<std::int16_t> s = ReadSamples(path);
  TPlotData plot;
  plot.Samples = static_cast<std::uint32_t>(s.size());
  const std::size_t n = std::min<std::size_t>(1024, s.size());
  for (std::size_t c = 0; c < n; ++c) {
    const auto [lo, hi] =
        std::minmax_element(s.begin() + static_cast<std::ptrdiff_t>(c * s.size() / n),
                            s.begin() + static_cast<std::ptrdiff_t>((c + 1) * s.size() / n));
    plot.Columns.push_back({*lo, *hi});
  }
  if (s.size() > 1) {
    const auto [lo, hi] = std::minmax_element(s.begin() + 1, s.end());
    plot.Low = *lo;
    plot.High = *hi;
  }
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != 0) continue;
    if (i > 0 && s[i - 1] == 0)
      ++plot.Marks.back().Length;
    else
      plot.Marks.push_back({static_cast<std::uint32_t>(i), 1});
  }
  return plot;
}

TEST(StatusText, CountsReadAtAGlance) {
  struct Row {
    std::uint64_t n;
    const char* text;
  };
  for (const Row& row : {Row{0, "0"}, Row{999, "999"}, Row{1000, "1.0 k"}, Row{12345, "12.3 k"},
                         Row{999949, "999.9 k"}, Row{999950, "1.0 M"}, Row{99300000, "99.3 M"},
                         Row{4100000000ull, "4.1 G"}, Row{18000000000000000000ull, "18000000.0 T"}})
    EXPECT_EQ(CompactCount(row.n), row.text) << row.n;
}

TEST(StatusText, RunningClock) {
  EXPECT_EQ(RunningText(std::chrono::seconds(0)), "Running 00:00:00");
  EXPECT_EQ(RunningText(std::chrono::seconds(5025)), "Running 01:23:45");
  EXPECT_EQ(RunningText(std::chrono::seconds(100 * 3600 + 61)), "Running 100:01:01");
}

TEST(StatusText, SamplesLine) {
  struct Row {
    const char* name;
    std::uint64_t read, lost;
    double rateHz, behind;
    const char* text;
  };
  for (const Row& row :
       {Row{"nothing yet", 0, 0, 0, 0, "Samples: 0 read, ring 0% behind, 0 lost"},
        Row{"mega", 99300000, 0, 10e6, 0.004,
            "Samples: 99.3 M read at 10.0 MS/s, ring 0% behind, 0 lost"},
        Row{"kilo, behind, lost", 99300000, 2600, 250e3, 0.5,
            "Samples: 99.3 M read at 250.0 kS/s, ring 50% behind, 2.6 k lost"}}) {
    SCOPED_TRACE(row.name);
    TRunView v;
    v.Hunt.SamplesRead = row.read;
    v.Hunt.SamplesLost = row.lost;
    v.RateHz = row.rateHz;
    v.RingBehind = row.behind;
    EXPECT_EQ(SamplesText(v), row.text);
  }
}

TEST(StatusText, LastSavedLine) {
  TWorkerStats s;
  EXPECT_EQ(LastSavedText(s.LastSaved()), "Last saved: none");
  s.SetLastSaved("/data/run/20261216101112123.dat", 4);
  EXPECT_EQ(LastSavedText(s.LastSaved()), "Last saved: 20261216101112123.dat (4 zeros)");
  s.SetLastSaved("R:\\20261216101112124_1.dat", 1);
  EXPECT_EQ(LastSavedText(s.LastSaved()), "Last saved: 20261216101112124_1.dat (1 zero)");
}

TEST(StatusText, BlocksAndStartsLines) {
  THuntFigures h;
  h.BlocksChecked = 2693;
  h.BlocksSaved = 5;
  h.BlocksDropped = 2;
  h.ConverterStarts = 37;
  h.Workers = 2;
  EXPECT_EQ(BlocksText(h), "Blocks: 2693 checked, 5 saved, 2 dropped");
  EXPECT_EQ(StartsText(h), "Starts: 37 converter, 2 worker");
  // Kept out by the disk or by a failed write, blocks and drops alike.
  h.BlocksNotSavedDiskFull = 1;
  h.DropsNotSavedDiskFull = 1;
  h.BlocksWriteFailed = 1;
  EXPECT_EQ(BlocksText(h), "Blocks: 2693 checked, 5 saved, 2 dropped, 3 not saved");
}

TEST(StatusText, SilenceLines) {
  struct Row {
    const char* name;
    std::uint64_t ended;
    TTimeMs endedMs;
    bool silent;
    double silentFor;
    const char* state;
    const char* silences;
  };
  for (const Row& row :
       {Row{"never", 0, 0, false, 0, "", "Converter silent: never"},
        Row{"the first going on", 0, 0, true, 12.7, "; converter silent for 00:00:12",
            "Converter silent: 1 time, 00:00:12 in all"},
        Row{"two ended", 2, 3725500, false, 0, "", "Converter silent: 2 times, 01:02:05 in all"},
        Row{"one ended, one going on", 1, 5000, true, 3.5, "; converter silent for 00:00:03",
            "Converter silent: 2 times, 00:00:08 in all"}}) {
    SCOPED_TRACE(row.name);
    TRunView v;
    v.Coverage.Silences = row.ended;
    v.Coverage.SilentTime = row.endedMs;
    v.Silent = row.silent;
    v.SilentFor = row.silentFor;
    EXPECT_EQ(SilentText(v), row.state);
    EXPECT_EQ(SilencesText(v), row.silences);
  }
}

TEST(StatusText, WatchedLine) {
  // Rounded down, so that a run with any gap never shows 100.00%.
  struct Row {
    TTimeMs watched, span;
    const char* text;
  };
  for (const Row& row :
       {Row{0, 0, "Watched: nothing yet"}, Row{28989900, 28992000, "Watched: 99.99% of 08:03:12"},
        Row{28991990, 28992000, "Watched: 99.99% of 08:03:12"},
        Row{28992000, 28992000, "Watched: 100.00% of 08:03:12"},
        Row{28992000, 28992999, "Watched: 99.99% of 08:03:12"},
        Row{-1000, 10000, "Watched: 0.00% of 00:00:10"}}) {
    TCoverage c;
    c.Watched = row.watched;
    c.Span = row.span;
    EXPECT_EQ(WatchedText(c), row.text) << row.watched << " of " << row.span;
  }
}

TEST(StatusText, DiskLine) {
  // The time left at the rate the run writes, left out while it writes nothing.
  TRunView v;
  EXPECT_EQ(DiskText(v, 0.0), "Disk: not checked yet");
  v.DiskTotal = 500000000000ull;
  v.DiskFree = 41200000000ull;
  EXPECT_EQ(DiskText(v, 0.0), "Disk: 41.2 GB free");
  EXPECT_EQ(DiskText(v, 41200000000.0 / (3.5 * 86400)),
            "Disk: 41.2 GB free, about 3 days at the current rate");
  EXPECT_FALSE(DiskWarning(v));
  // Writes that wait for stable storage longer than 10 s take the estimate's place.
  struct BehindRow {
    const char* name;
    double behind;  // s
    bool nearlyFull;
    const char* text;
  };
  for (const BehindRow& r : {
           BehindRow{"10 s is not behind", 10.0, false,
                     "Disk: 41.2 GB free, about 3 days at the current rate"},
           BehindRow{"behind", 14.7, false, "Disk: 41.2 GB free; writes 14 s from stable storage"},
           BehindRow{"nearly full", 0.0, true, "Disk: 41.2 GB free, nearly full: blocks are not saved"},
           BehindRow{"nearly full and behind", 3600.0, true,
                     "Disk: 41.2 GB free, nearly full: blocks are not saved; writes 3600 s from "
                     "stable storage"},
       }) {
    SCOPED_TRACE(r.name);
    TRunView w = v;
    w.FlushBehind = r.behind;
    w.Hunt.DiskNearlyFull = r.nearlyFull;
    EXPECT_EQ(DiskText(w, 41200000000.0 / (3.5 * 86400)), r.text);
    EXPECT_EQ(DiskWarning(w), r.behind > 10.0 || r.nearlyFull);
  }
  v.FlushBehind = 11.0;
  v.DiskTotal = 0;
  EXPECT_EQ(DiskText(v, 0.0), "Disk: not checked yet; writes 11 s from stable storage");
  v.FlushBehind = 0.0;
  v.DiskTotal = 500000000000ull;
  v.DiskFree = 812000000;
  v.Hunt.DiskNearlyFull = true;
  EXPECT_EQ(DiskText(v, 1e6), "Disk: 812 MB free, nearly full: blocks are not saved");
  struct LeftRow {
    double seconds;
    const char* text;
  };
  for (const LeftRow& r :
       {LeftRow{50, "less than 2 minutes"}, LeftRow{150, "about 2 minutes"},
        LeftRow{7199, "about 119 minutes"}, LeftRow{7200, "about 2 hours"},
        LeftRow{47.9 * 3600, "about 47 hours"}, LeftRow{48 * 3600, "about 2 days"}})
    EXPECT_EQ(TimeLeftText(r.seconds), r.text) << r.seconds;
}

TEST(StatusText, LibraryLine) {
  EXPECT_EQ(LibraryText("/usr/lib/liblcomp.so", false), "Library: /usr/lib/liblcomp.so");
  EXPECT_EQ(LibraryText("/opt/x/liblcomp.so", true),
            "Library: simulated converter, /opt/x/liblcomp.so");
}

TEST(StatusText, AFolderTypedWithoutItsSeparator) {
  EXPECT_EQ(FolderBesideText("/data/hunt", true),
            "; \"/data/hunt\" is a folder: files go beside it, as \"/data/hunttrd.log\"");
  EXPECT_EQ(FolderBesideText("/data/hunt", false), "");
  EXPECT_EQ(FolderBesideWarning("/data/hunt", "/data/hunt/"),
            "e2010watch: \"/data/hunt\" is a folder; the files will go beside it as "
            "\"/data/hunttrd.log\" and \"/data/hunt<time>.dat\"; type \"/data/hunt/\" to put "
            "them inside");
}

// A locale that writes numbers with a decimal comma, as the Qt window's process gets from the
// user's settings (Qt takes the environment's locale for the C library at its start). Made with
// localedef in a folder of its own when the machine has none installed.
class TCommaLocale {
 public:
  TCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "de-DE"})
      if (Take(name)) return;
#ifndef _WIN32
    const std::string command =
        "localedef -i de_DE -f UTF-8 \"" + dir.Prefix() + "de_DE.UTF-8\" >/dev/null 2>&1";
    if (std::system(command.c_str()) != -1) {
      setenv("LOCPATH", dir.Path().c_str(), 1);
      Take("de_DE.UTF-8");
    }
#endif
  }
  ~TCommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
  bool Taken() const { return taken; }

 private:
  bool Take(const char* name) {
    if (std::setlocale(LC_NUMERIC, name) == nullptr) return false;
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    taken = std::string(text) == "1,5";
    if (!taken) std::setlocale(LC_NUMERIC, "C");
    return taken;
  }
  TTempDir dir;
  bool taken = false;
};

// The figures read the same under any locale: the status area's lines are also written to a
// journal by the program without a window, next to a log whose numbers always have a point.
TEST(StatusText, FiguresKeepTheirPointUnderALocaleWithADecimalComma) {
  TCommaLocale comma;
  if (!comma.Taken()) GTEST_SKIP() << "no locale with a decimal comma could be made here";
  TRunView v;
  v.Hunt.SamplesRead = 99300000;
  v.RateHz = 10e6;
  v.Hunt.SamplesLost = 2600;
  EXPECT_EQ(SamplesText(v), "Samples: 99.3 M read at 10.0 MS/s, ring 0% behind, 2.6 k lost");
  v.Coverage.Watched = 28989900;
  v.Coverage.Span = 28992000;
  EXPECT_EQ(WatchedText(v.Coverage), "Watched: 99.99% of 08:03:12");
  v.DiskTotal = 500000000000ull;
  v.DiskFree = 41200000000ull;
  EXPECT_EQ(DiskText(v, 0.0), "Disk: 41.2 GB free");
}

class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->SetMessageBoxHook([this](const std::string& text, const std::string&, unsigned) {
      Boxes.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    Application->DestroyForms();
    Application->SetMessageBoxHook(nullptr);
    Form1 = nullptr;
  }

  TForm1* Open(const std::string& folder) {
    Application->CreateForm<TForm1>(Form1);
    auto* form = static_cast<TForm1*>(Form1);
    form->edtFolder->SetText(folder);
    return form;
  }
  std::vector<std::string> Log(const std::string& folder) {
    return ReadLogMessages(folder + "trd.log");
  }
  std::size_t Count(const std::vector<std::string>& log, const std::string& head) {
    std::size_t n = 0;
    for (const auto& m : log) n += m.rfind(head, 0) == 0;
    return n;
  }
  void WaitForLines(const std::string& folder, const std::string& head, std::size_t n) {
    ASSERT_TRUE(WaitUntil([&] { return Count(ReadLiveLogMessages(folder + "trd.log"), head) >= n; },
                          std::chrono::seconds(60)))
        << "waiting for " << n << " lines beginning \"" << head << "\"";
  }

  TSimEnv env;
  TTempDir dir;
  TTestDisk disk;  // far from full: the figures count saved blocks
  std::vector<std::string> Boxes;
};

// A run with injected faults, a converter restart and a replaced worker: every figure is what the
// log's lines and the folder's files say.
TEST_F(StatusTest, FiguresOfAWholeRunEqualTheLogAndTheFolder) {
  env.Set("ADCSIM_RATE_KHZ", "4000")
      .Set("ADCSIM_SEED", "7")
      .Set("ADCSIM_ZERO_RATE", "0.2")
      .Set("ADCSIM_SHORT_RATE", "0.1")
      .Set("ADCSIM_LONG_RATE", "0.1");
  const std::string folder = dir.Prefix();
  TForm1* f = Open(folder);
  EXPECT_EQ(f->lblLibrary->Caption().rfind("Library: simulated converter, ", 0), 0u)
      << f->lblLibrary->Caption();

  f->btnStartTrd->Click();
  WaitForLines(folder, "      ZeroCount", 10);
  f->tmrStatus->Tick();
  EXPECT_EQ(f->lblState->Caption().rfind("Running 00:", 0), 0u) << f->lblState->Caption();
  f->btnRestartADC->Click();
  WaitForLines(folder, "ADC RESTART", 2);
  WaitForLines(folder, "      ZeroCount", 20);
  f->btnRestartTrd->Click();
  WaitForLines(folder, "ADC RESTART", 3);
  WaitForLines(folder, "      ZeroCount", 30);
  f->btnStopTrd->Click();
  f->tmrStatus->Tick();

  const auto log = Log(folder);
  std::size_t blockFiles = 0, dropFiles = 0;
  for (const auto& name : dir.Files()) {
    if (name.rfind("drop", 0) == 0)
      ++dropFiles;
    else if (name != "trd.log")
      ++blockFiles;
  }
  const std::size_t saved = Count(log, "      ZeroCount = ");
  const std::size_t dropped = Count(log, "        Partial update dropped to ");
  EXPECT_EQ(saved, blockFiles);
  EXPECT_EQ(dropped, dropFiles);
  EXPECT_GT(saved, 0u);
  EXPECT_EQ(f->lblBlocks->Caption(), "Blocks: " + std::to_string(Count(log, "      ZeroCount")) +
                                         " checked, " + std::to_string(saved) + " saved, " +
                                         std::to_string(dropped) + " dropped");
  EXPECT_EQ(f->lblStarts->Caption(),
            "Starts: " + std::to_string(Count(log, "ADC RESTART")) + " converter, " +
                std::to_string(Count(log, "*** THREAD CREATED.")) + " worker");
  EXPECT_EQ(f->lblStarts->Caption(), "Starts: 3 converter, 2 worker");

  // The last block file the log names, with its zeros.
  static const std::regex savedLine(
      R"(      ZeroCount = (\d+), data recorded to .*[/\\]([^/\\]+))");
  std::string lastSaved;
  for (const auto& m : log) {
    std::smatch s;
    if (std::regex_match(m, s, savedLine))
      lastSaved = "Last saved: " + s[2].str() + " (" + s[1].str() +
                  (s[1].str() == "1" ? " zero)" : " zeros)");
  }
  EXPECT_EQ(f->lblLastSaved->Caption(), lastSaved);

  // Every sample the log says was read, and none lost.
  static const std::regex readLine(R"(    Data read : .*, records to read = (\d+))");
  std::uint64_t read = 0;
  for (const auto& m : log) {
    std::smatch s;
    if (std::regex_match(m, s, readLine)) read += std::stoull(s[1]);
  }
  EXPECT_EQ(f->RunView().Hunt.SamplesRead, read);
  EXPECT_EQ(f->RunView().Hunt.SamplesLost, 0u);
  // The time watched is what the span leaves to the workers' reads, at most the span.
  EXPECT_TRUE(std::regex_match(f->lblWatched->Caption(),
                               std::regex(R"(Watched: \d{1,3}\.\d\d% of 00:00:\d\d)")))
      << f->lblWatched->Caption();
  EXPECT_GT(f->RunView().Coverage.Watched, 0);
  // The caption's count is that sum; how far the ring is behind depends on the last read.
  const std::string samples = f->lblSamples->Caption();
  const std::string head = "Samples: " + CompactCount(read) + " read at 4.0 MS/s, ring ";
  const std::string tail = "% behind, 0 lost";
  EXPECT_EQ(samples.rfind(head, 0), 0u) << samples;
  EXPECT_TRUE(samples.size() > head.size() + tail.size() &&
              samples.compare(samples.size() - tail.size(), tail.size(), tail) == 0)
      << samples;

  // After Stop the figures stay; the next Start begins a new run (whose worker does nothing
  // here, so that its figures hold still).
  EXPECT_EQ(f->lblState->Caption(), "Idle");
  EXPECT_FALSE(f->lblState->Warning());
  env.Set("ADCSIM_FAIL", "OpenLDevice");
  f->btnStartTrd->Click();
  EXPECT_EQ(f->lblStarts->Caption(), "Starts: 0 converter, 1 worker");
  EXPECT_EQ(f->lblBlocks->Caption(), "Blocks: 0 checked, 0 saved, 0 dropped");
  EXPECT_EQ(f->lblLastSaved->Caption(), "Last saved: none");
  f->btnStopTrd->Click();
}

// Every block carries a run of zeros: the plot shows a saved file while the run goes on, the last
// one after Stop, and nothing once the next run begins.
TEST_F(StatusTest, ThePlotShowsTheLastSavedFileUntilTheNextRun) {
  env.Set("ADCSIM_RATE_KHZ", "4000").Set("ADCSIM_SEED", "11").Set("ADCSIM_ZERO_RATE", "1");
  const std::string folder = dir.Prefix();
  TForm1* f = Open(folder);
  EXPECT_EQ(f->plotBlock->Caption(), "No block saved yet");
  EXPECT_EQ(f->plotBlock->Data(), TPlotData{});

  f->btnStartTrd->Click();
  WaitForLines(folder, "      ZeroCount = ", 2);
  // While the worker saves more: the file the caption names is whole by the time it is named.
  f->tmrStatus->Tick();
  const std::string shown = f->plotBlock->Caption();
  const std::size_t colon = shown.find(": ");
  ASSERT_NE(colon, std::string::npos) << shown;
  const TPlotData running = PlotOfFile(folder + shown.substr(0, colon));
  EXPECT_EQ(f->plotBlock->Data(), running);
  EXPECT_EQ(running.Columns.size(), 1024u);
  EXPECT_EQ(running.Samples, 36000u);
  EXPECT_FALSE(running.Marks.empty());

  f->btnStopTrd->Click();
  f->tmrStatus->Tick();
  static const std::regex savedLine(R"(      ZeroCount = (\d+), data recorded to (.*))");
  std::string lastFile, lastZeros;
  for (const auto& m : Log(folder)) {
    std::smatch s;
    if (std::regex_match(m, s, savedLine)) {
      lastZeros = s[1].str();
      lastFile = s[2].str();
    }
  }
  ASSERT_FALSE(lastFile.empty());
  const TPlotData last = PlotOfFile(lastFile);
  EXPECT_EQ(f->plotBlock->Data(), last);
  EXPECT_EQ(f->plotBlock->Caption(), lastFile.substr(folder.size()) + ": " + lastZeros +
                                         " zeros in " + std::to_string(last.Marks.size()) +
                                         (last.Marks.size() == 1 ? " run" : " runs"));
  f->tmrStatus->Tick();
  EXPECT_EQ(f->plotBlock->Data(), last);

  // The next run begins with an empty frame (its worker does nothing here).
  env.Set("ADCSIM_FAIL", "OpenLDevice");
  f->btnStartTrd->Click();
  EXPECT_EQ(f->plotBlock->Caption(), "No block saved yet");
  EXPECT_EQ(f->plotBlock->Data(), TPlotData{});
  f->btnStopTrd->Click();
}

// A worker that ended by itself while the window still holds it: the reason the log gives, in the
// warning colour; Stop still ends it and the window is Idle again.
TEST_F(StatusTest, AWorkerThatStoppedShowsWhy) {
  struct Row {
    const char* name;
    const char* fail;   // ADCSIM_FAIL
    bool removeFolder;  // the folder goes away while the worker runs: a block file fails
  };
  for (const Row& row : {Row{"device cannot be opened", "OpenLDevice", false},
                         Row{"an error ends the worker", "", true}}) {
    SCOPED_TRACE(row.name);
#ifdef _WIN32
    if (row.removeFolder) continue;  // an open file keeps its folder on Windows
#endif
    env.Set("ADCSIM_FAIL", row.fail).Set("ADCSIM_ZERO_RATE", row.removeFolder ? "1" : "");
    const std::string folder = dir.Prefix() + row.fail + "run/";
    fs::create_directory(folder);
    TForm1* f = Open(folder);
    f->btnStartTrd->Click();
    if (row.removeFolder) {
      WaitForLines(folder, "ADC RESTART", 1);
      fs::rename(folder, dir.Prefix() + "gone");
    }
    ASSERT_TRUE(WaitUntil([&] { return f->Worker()->Finished(); }, std::chrono::seconds(60)));
    f->tmrStatus->Tick();

    const std::string logFolder = row.removeFolder ? dir.Prefix() + "gone/" : folder;
    const auto log = Log(logFolder);
    std::string reason;
    for (const auto& m : log) {
      if (m == "=== Cannot open device.") reason = "Cannot open device.";
      if (m.rfind("=== Worker stopped by an error: ", 0) == 0) reason = m.substr(32);
    }
    ASSERT_FALSE(reason.empty());
    // The wait was set at this look, to the second; a slow look may have eaten into it.
    const std::string state = f->lblState->Caption();
    EXPECT_EQ(state.rfind("Worker stopped: " + reason + "; next try in 00:00:", 0), 0u) << state;
    EXPECT_TRUE(std::regex_search(state, std::regex("; next try in 00:00:(10|09) \\(try 2\\)$")))
        << state;
    EXPECT_TRUE(f->lblState->Warning());
    // The buttons are as they were: Stop ends the finished worker.
    EXPECT_TRUE(f->btnStopTrd->Enabled());
    f->btnStopTrd->Click();
    EXPECT_EQ(f->lblState->Caption(), "Idle");
    EXPECT_FALSE(f->lblState->Warning());
    EXPECT_TRUE(Boxes.empty());
    Application->DestroyForms();
    Form1 = nullptr;
  }
}

// The folder text names a folder but lacks its separator: the run goes on by the prefix rule, and
// the state line says so, whatever state the run is in, until the run ends. A text that is a
// prefix of the operator's choice, or a folder with its separator, adds nothing.
TEST_F(StatusTest, AFolderTypedWithoutItsSeparatorIsToldInTheStateLineWhileTheRunLasts) {
  // The worker ends at once: the state goes from running to the ladder's wait, and both say it.
  env.Set("ADCSIM_FAIL", "OpenLDevice");
  fs::create_directory(dir.Prefix() + "hunt");
  struct Row {
    const char* name;
    std::string folder;
    bool told;
  };
  for (const Row& row : {Row{"a folder without its separator", dir.Prefix() + "hunt", true},
                         Row{"the folder with its separator", dir.Prefix() + "hunt/", false},
                         Row{"a prefix of the operator's", dir.Prefix() + "hunt/run1-", false}}) {
    SCOPED_TRACE(row.name);
    TForm1* f = Open(row.folder);
    const std::string note = "; \"" + row.folder + "\" is a folder: files go beside it, as \"" +
                             row.folder + "trd.log\"";
    auto told = [&] {
      const std::string state = f->lblState->Caption();
      return state.size() > note.size() &&
             state.compare(state.size() - note.size(), note.size(), note) == 0;
    };
    EXPECT_EQ(f->lblState->Caption(), "Idle");
    // Running, or already waiting for the next try.
    f->btnStartTrd->Click();
    EXPECT_EQ(told(), row.told) << f->lblState->Caption();
    ASSERT_TRUE(WaitUntil([&] { return f->Worker()->Finished(); }, std::chrono::seconds(60)));
    f->tmrStatus->Tick();
    EXPECT_EQ(f->lblState->Caption().rfind("Worker stopped: Cannot open device.; next try in ", 0),
              0u)
        << f->lblState->Caption();
    EXPECT_EQ(told(), row.told) << f->lblState->Caption();
    // The files go where the text says, by the prefix rule.
    EXPECT_TRUE(fs::exists(row.folder + "trd.log"));
    f->btnStopTrd->Click();
    EXPECT_EQ(f->lblState->Caption(), "Idle");
    EXPECT_TRUE(Boxes.empty());
    Application->DestroyForms();
    Form1 = nullptr;
  }
}

// The flusher's clock, stepped by the test.
std::atomic<std::int64_t> gFlusherNs{1'000'000'000};
TFlusher::TClock::time_point FlusherNow() {
  return TFlusher::TClock::time_point(std::chrono::nanoseconds(gFlusherNs.load()));
}

// A disk that sleeps through a run: the disk line turns to the warning colour with the age of
// the oldest write, the log says it once, Stop ends the run all the same, and the program's end
// gives up after its wait and says so in a box (standard error without a window).
TEST_F(StatusTest, WritesFarFromStableStorageAreShownAndTheEndSaysItGaveUp) {
  TFlushSpy spy;
  spy.Close();
  TForm1::FlusherClock = &FlusherNow;
  TForm1::LastFlushWait = std::chrono::seconds(1);
  struct TRestore {
    ~TRestore() {
      TForm1::FlusherClock = &TFlusher::TClock::now;
      TForm1::LastFlushWait = std::chrono::seconds(10);
    }
  } restore;
  env.Set("ADCSIM_RATE_KHZ", "4000");
  const std::string folder = dir.Prefix();
  TForm1* f = Open(folder);
  f->btnStartTrd->Click();
  ASSERT_TRUE(spy.WaitForWaiting(1, std::chrono::seconds(60)));
  f->tmrStatus->Tick();
  EXPECT_FALSE(f->lblDisk->Warning()) << f->lblDisk->Caption();
  gFlusherNs += std::chrono::nanoseconds(std::chrono::seconds(14)).count();
  f->tmrStatus->Tick();
  const std::string disk = f->lblDisk->Caption();
  EXPECT_EQ(disk.rfind("Disk: ", 0), 0u) << disk;
  EXPECT_NE(disk.find(" free; writes 14 s from stable storage"), std::string::npos) << disk;
  EXPECT_TRUE(f->lblDisk->Warning());
  WaitForLines(folder, "=== Disk behind: writes 14 s from stable storage", 1);
  f->btnStopTrd->Click();
  EXPECT_TRUE(f->lblDisk->Warning()) << "still behind after the stop";
  EXPECT_TRUE(Boxes.empty());
  const std::size_t held = FlushesOf(spy.Calls(), "trd.log");

  Application->DestroyForms();
  Form1 = nullptr;
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0],
            "Writes 14 s from stable storage when the program ended: it waited 1 s for them. The "
            "system still writes them out, unless the power fails first.");
  // The flusher goes on after the form: the log's last flush, after its closing lines.
  spy.Open();
  EXPECT_TRUE(spy.WaitFor(
      [&](const std::vector<TFlushSpy::TCall>& c) { return FlushesOf(c, "trd.log") > held; },
      std::chrono::seconds(60)));
  EXPECT_EQ(Count(Log(folder), "=== Disk behind"), 1u);
}

}  // namespace
