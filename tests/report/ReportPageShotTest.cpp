// The page as a browser shows it: headless Chromium opens a generated page, once for the text it
// parsed (--dump-dom) and once for a screenshot of the page's top (the summary's cards, the
// coverage, the timeline with its coverage band, the fault times and the phase panel), whose
// pixels ImageMagick hands over. The checks find each region by colours the page gives it alone
// (a card's background, the rows under the timeline) and measure it: a card of the wrong look,
// a band of the wrong colours or proportions, bars of the wrong height or colour fail. Set
// E2010_SHOT_DIR to keep the page, the screenshot and the text for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Files.h"
#include "Fixtures.h"
#include "ReportCommand.h"
#include "ReportFixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1200, kHeight = 3000;

// A program by the path Debian gives it; empty when it is not installed.
std::string Installed(std::initializer_list<const char*> paths) {
#ifdef _WIN32
  (void)paths;
  return "";
#else
  for (const char* path : paths)
    if (fs::exists(path)) return path;
  return "";
#endif
}

// The first hunt of the report's fixtures (a minute long, mostly gaps of every kind but a
// sleep's), and 6 s after its end a second hunt whose worker saves 24 blocks with zeros at
// multiples of 512 within a second: the page of a log of 59 s.
class TShotPage {
 public:
  TShotPage() {
    std::string log = FirstHuntLog() + LifeLines(57000, "*** THREAD CREATED.") +
                      LogLine(57005, "ADC RESTART") + LogLine(57025, ReadLine(0, 20000));
    AddBlocksAtMultiplesOf512(FDir.Prefix(), 24, 57100, log);
    log += LifeLines(59000, "*** DESTROYING THREAD.");
    WriteFileBytes(FDir.Prefix() + "trd.log", log);
    std::ostringstream o, e;
    Made = RunReport({FDir.Path(), "-o", Page(), "--max-plots", "0"}, o, e) == 0;
    Error = e.str();
  }
  ~TShotPage() {
    if (const char* keep = std::getenv("E2010_SHOT_DIR"))
      for (const char* name : {"report.html", "shot.png", "dom.html"})
        if (fs::exists(FOut.Prefix() + name))
          fs::copy_file(FOut.Prefix() + name, fs::path(keep) / (std::string("report-") + name),
                        fs::copy_options::overwrite_existing);
  }
  std::string Page() const { return FOut.Prefix() + "report.html"; }
  std::string Out(const std::string& name) const { return FOut.Prefix() + name; }

  // Chromium on the page with a profile of its own in the test's folder, no network and no
  // first-run dialogs, at one device pixel per CSS pixel; mode is --screenshot=FILE or
  // --dump-dom, whose output goes to standard output. Returns when it is written.
  int Chromium(const std::string& chromium, const std::string& mode, const std::string& to) {
    const std::string command =
        chromium +
        " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
        " --disable-background-networking --disable-component-update --disable-sync"
        " --hide-scrollbars --force-device-scale-factor=1 --run-all-compositor-stages-before-draw"
        " --user-data-dir=" +
        FOut.Prefix() + "profile " + mode + " --window-size=" + std::to_string(kWidth) + "," +
        std::to_string(kHeight) + " file://" + Page() + " >" + to + " 2>" + Out("chromium.txt");
    return std::system(command.c_str());
  }

  bool Made = false;
  std::string Error;

 private:
  TTempDir FDir, FOut;
};

// The page's text as the browser parsed it: the style left out, tags as blanks, the entities the
// page writes decoded, blanks collapsed.
std::string PageText(std::string dom) {
  const std::size_t style = dom.find("<style>"), styleEnd = dom.find("</style>");
  if (style != std::string::npos && styleEnd != std::string::npos)
    dom.erase(style, styleEnd - style);
  std::string text;
  bool inTag = false;
  for (const char read : dom) {
    if (read == '<') inTag = true;
    const char c = inTag || read == '\n' || read == '\t' ? ' ' : read;
    if (read == '>') inTag = false;
    if (c == ' ' && (text.empty() || text.back() == ' ')) continue;
    text += c;
  }
  for (const auto& [entity, plain] : {std::pair<std::string, std::string>{"&amp;", "&"},
                                      {"&middot;", "\xC2\xB7"},
                                      {"&minus;", "\xE2\x88\x92"},
                                      {"&quot;", "\""},
                                      {"&#39;", "'"}})
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
      text.replace(at, entity.size(), plain);
  return text;
}

// A screenshot's pixels as 0xRRGGBB, row by row, from ImageMagick's 8-bit RGB.
class TPicture {
 public:
  TPicture(const std::string& rgb, int width, int height)
      : FRgb(rgb), FWidth(width), FHeight(height) {}
  bool Whole() const { return FRgb.size() == 3u * FWidth * FHeight; }

  std::uint32_t At(int x, int y) const {
    const auto* p =
        reinterpret_cast<const unsigned char*>(FRgb.data()) + 3 * (std::size_t(y) * FWidth + x);
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
  }

  struct TRegion {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::uint64_t Pixels = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
  };
  // The connected regions of exactly colour (neighbours across an edge), by their first pixel
  // from the top, and of at least minPixels.
  std::vector<TRegion> Regions(std::uint32_t colour, std::uint64_t minPixels = 1) const {
    std::vector<TRegion> regions;
    std::vector<char> seen(std::size_t(FWidth) * FHeight, 0);
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < FHeight; ++y)
      for (int x = 0; x < FWidth; ++x) {
        if (seen[std::size_t(y) * FWidth + x] || At(x, y) != colour) continue;
        TRegion r{x, y, 0, 0, 0};
        int right = x, bottom = y;
        stack.push_back({x, y});
        seen[std::size_t(y) * FWidth + x] = 1;
        while (!stack.empty()) {
          const auto [px, py] = stack.back();
          stack.pop_back();
          ++r.Pixels;
          r.Left = std::min(r.Left, px);
          right = std::max(right, px);
          bottom = std::max(bottom, py);
          for (const auto& [nx, ny] :
               {std::pair{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}}) {
            if (nx < 0 || ny < 0 || nx >= FWidth || ny >= FHeight) continue;
            char& s = seen[std::size_t(ny) * FWidth + nx];
            if (s || At(nx, ny) != colour) continue;
            s = 1;
            stack.push_back({nx, ny});
          }
        }
        r.Width = right - r.Left + 1;
        r.Height = bottom - r.Top + 1;
        if (r.Pixels >= minPixels) regions.push_back(r);
      }
    return regions;
  }

  // Pixels of exactly colour in [left, right) x [top, bottom).
  std::uint64_t Count(std::uint32_t colour, int left, int top, int right, int bottom) const {
    std::uint64_t n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, FHeight); ++y)
      for (int x = std::max(left, 0); x < std::min(right, FWidth); ++x) n += At(x, y) == colour;
    return n;
  }

 private:
  std::string FRgb;
  int FWidth, FHeight;
};

// The page's colours, as its style and its plots give them.
constexpr std::uint32_t kWarnCard = 0xfdf8ef, kBadCard = 0xfdf3f3, kGoodCard = 0xf3faf3;
constexpr std::uint32_t kWarnNumber = 0xb86e00;
constexpr std::uint32_t kMarkRow = 0xf4f6f8;  // the rows of marks under the coverage band
constexpr std::uint32_t kTimelineBars = 0x9db8d3, kPhaseUneven = 0xd32f2f;
constexpr std::uint32_t kDelayBars = 0xde6363;  // #d32f2f at three quarters over white

TEST(ReportPageShotTest, TheBrowserReadsTheFiguresInThePagesOrder) {
  const std::string chromium = Installed({"/usr/bin/chromium", "/usr/lib/chromium/chromium"});
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/deps.sh installs it)";
  TShotPage page;
  ASSERT_TRUE(page.Made) << page.Error;
  ASSERT_EQ(page.Chromium(chromium, "--dump-dom", page.Out("dom.html")), 0)
      << ReadFileBytes(page.Out("chromium.txt"));
  const std::string text = PageText(ReadFileBytes(page.Out("dom.html")));

  // Each in the order the page shows it, after the one before.
  struct TRow {
    const char* name;
    const char* text;
  };
  const std::vector<TRow> rows = {
      {"summary", "Summary"},
      {"coverage card", "coverage Watched 10.3% of 53.0 s 2 hunts; 47.5 s not watched"},
      {"saved blocks card", "blocks saved (zeros) 24 1 in 1 checked; 24 block files in the folder"},
      {"silences card", "converter silences 2 43.0 s in all, longest 40.0 s"},
      {"losses card", "losses to a stalled write 1 about 500,000 samples"},
      {"coverage section", "Coverage Watched 10.3% of 53.0 s"},
      {"restart gap in the table", "converter restart converter_restart 1 30.0 s 56.6%"},
      {"timeline", "Timeline"},
      {"coverage band", "watched 10.3% of 53.0 s of hunts"},
      {"coverage band's label", "coverage 10.3%"},
      {"timeline's legend",
       "watched machine asleep no worker reading converter restart converter silent held up, "
       "thrown away unread samples lost no hunt"},
      {"fault times", "When faults come"},
      {"phase panel", "Zeros against the transfer"},
      {"phase verdict", "The zeros follow the transfer"},
      {"kept period", "They keep to places of a 512-sample period"},
      {"first phase plot", "period 256: 24 runs"},
  };
  std::size_t at = 0;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t found = text.find(row.text, at);
    ASSERT_NE(found, std::string::npos) << "after: " << text.substr(at, 300);
    at = found + std::string(row.text).size();
  }
}

TEST(ReportPageShotTest, TheScreenshotShowsTheCardsTheCoverageBandTheBarsAndThePhasePanel) {
  const std::string chromium = Installed({"/usr/bin/chromium", "/usr/lib/chromium/chromium"});
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/deps.sh installs it)";
  const std::string convert = Installed({"/usr/bin/convert"});
  if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed (scripts/deps.sh installs it)";
  TShotPage page;
  ASSERT_TRUE(page.Made) << page.Error;
  const std::string shot = page.Out("shot.png"), rgb = page.Out("shot.rgb");
  ASSERT_EQ(page.Chromium(chromium, "--screenshot=" + shot, page.Out("chromium-out.txt")), 0)
      << ReadFileBytes(page.Out("chromium.txt"));
  ASSERT_EQ(std::system((convert + " " + shot + " -depth 8 rgb:" + rgb).c_str()), 0);
  const TPicture picture(ReadFileBytes(rgb), kWidth, kHeight);
  ASSERT_TRUE(picture.Whole()) << "the screenshot is not " << kWidth << " by " << kHeight;

  // The cards: the first of the coloured ones, top left, is the coverage card, as wide as two,
  // of the look of a hunt not watched whole; five others are bad (blocks saved, lines about lost
  // samples, silences, workers given up, losses to a stalled write), one more warns (restarts).
  const auto warn = picture.Regions(kWarnCard, 1000), bad = picture.Regions(kBadCard, 1000);
  ASSERT_EQ(warn.size(), 2u);
  ASSERT_EQ(bad.size(), 5u);
  EXPECT_TRUE(picture.Regions(kGoodCard, 1000).empty());
  const auto& coverage = warn[0];
  for (const auto& other : bad) EXPECT_LT(coverage.Top, other.Top);
  EXPECT_GT(coverage.Width, 2 * warn[1].Width - 20) << "the coverage card is not wide";
  EXPECT_GT(
      picture.Count(kWarnNumber, coverage.Left, coverage.Top, coverage.Right(), coverage.Bottom()),
      100u)
      << "the coverage card's figure is not in its colour";

  // The timeline: its rows of marks span the plot's width (836 of the picture's 1000 units);
  // the coverage band lies above the first of them (14 units high, 7 above the row), the bars
  // above the band (110 units high, 16 above it).
  int left = kWidth, right = 0, rowsTop = kHeight;
  for (const auto& r : picture.Regions(kMarkRow, 1000))
    if (r.Width >= 200) {
      left = std::min(left, r.Left);
      right = std::max(right, r.Right());
      rowsTop = std::min(rowsTop, r.Top);
    }
  ASSERT_GT(right - left, 600) << "no rows of marks under the timeline";
  const double unit = (right - left) / 836.0;
  const int bandTop = static_cast<int>(rowsTop - 21 * unit + 0.5);
  const int bandBottom = static_cast<int>(rowsTop - 7 * unit + 0.5);
  const double bandArea = double(right - left) * (bandBottom - bandTop);

  // Each class of the band takes its share of the time axis (the log's 59 s, a minute at least)
  // in its colour; the edges of each stretch are blended, so a little less is exact.
  struct TCause {
    const char* name;
    std::uint32_t colour;
    double seconds;
  };
  const std::vector<TCause> causes = {
      {"watched", 0x9ccc9c, 5.488},          {"no worker reading", 0xa31f1f, 4.012},
      {"converter restart", 0x6f7f8f, 30.0}, {"converter silent", 0x8e44ad, 13.0},
      {"samples lost", 0xf08c00, 0.5},
  };
  for (const TCause& cause : causes) {
    SCOPED_TRACE(cause.name);
    const double share =
        double(picture.Count(cause.colour, left, bandTop, right, bandBottom)) / bandArea;
    const double expected = cause.seconds / 60.0;
    EXPECT_GT(share, 0.5 * expected);
    EXPECT_LT(share, 1.1 * expected);
  }

  // The bars: one bar for the minute, 24 blocks on a scale to 30, over the plot's width.
  const auto bars = picture.Regions(kTimelineBars, 1000);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_NEAR(bars[0].Bottom(), bandTop - 16 * unit, 2.0);
  EXPECT_NEAR(bars[0].Height / (110 * unit), 24.0 / 30.0, 0.03);
  EXPECT_NEAR(bars[0].Width, right - left, 3.0);

  // The fault times: bars of the saved blocks, below the timeline.
  const auto delays = picture.Regions(kDelayBars, 500);
  ASSERT_FALSE(delays.empty()) << "no bars of fault times";
  EXPECT_GT(delays[0].Top, rowsTop);

  // The phase panel, below: four plots of uneven periods, their bars in red (256 and 512: one
  // bar each; 1,024: two; 2,048: four), each at least 25 pixels high.
  std::vector<TPicture::TRegion> phaseBars;
  for (const auto& r : picture.Regions(kPhaseUneven, 100))
    if (r.Height >= 25 && r.Width <= 12) phaseBars.push_back(r);
  ASSERT_EQ(phaseBars.size(), 8u);
  for (const auto& r : phaseBars) EXPECT_GT(r.Top, delays[0].Bottom());
}

}  // namespace
