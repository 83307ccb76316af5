/*
 * Tests the dart-throwing dot placer and the random helpers it draws on. Two Park-Miller
 * generators with fixed x and y seeds feed drawUniform through a DartAxis built from the margin.
 * throwDarts places dots one at a time and writes a progress line per round to a FILE*.
 * sortDotsByCentreDistance then reorders them. A full-scan reference below repeats the placement
 * rule, so throwDarts can be checked against it dot for dot and line for line. makeDotPattern
 * wraps the whole process into a JSON file and refuses requests that cannot fit without writing
 * anything.
 */
#include "dots/dart_random.h"
#include "dots/dart_throwing.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace tessel;
using tessel_test::fileExists;
using tessel_test::readBytes;
using tessel_test::ScratchDir;

namespace {

// What was written to a FILE*, as text.
struct CapturedFile {
  // std::tmpfile can return null, so the destructor closes the file only when one was opened.
  std::FILE* file = std::tmpfile();
  ~CapturedFile() {
    if (file) std::fclose(file);
  }
  // Flushes buffered writes and rewinds before reading, so the text holds everything written so
  // far, read in 4096-byte chunks.
  std::string text() const {
    std::fflush(file);
    std::rewind(file);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
    return out;
  }
};

using tessel_test::printed;
using tessel_test::silently;

// The plain algorithm: every candidate is compared with every placed dot.
int32_t throwDartsByFullScan(DotPattern& pattern, int32_t w, int32_t h, int32_t n, float m, std::string& progress) {
  // Each round draws 1000 candidates, taking one x from gx and one y from gy per candidate; this
  // order must match throwDarts for the coordinates to agree.
  pattern.width = w;
  pattern.height = h;
  pattern.dots.clear();
  const DartAxis ax = dartAxis(w, m);
  const DartAxis ay = dartAxis(h, m);
  ParkMillerGenerator gx{kDartSeedX};
  ParkMillerGenerator gy{kDartSeedY};
  // The starting distance limit is a fifth of the smaller side; it shrinks by 0.7 each time a
  // round's best candidate fails it.
  double limit = std::min(w, h) * 0.2;
  char line[64];
  while (static_cast<int32_t>(pattern.dots.size()) < n) {
    // A candidate's score is its squared distance to the nearest placed dot. With no dots the
    // score is DBL_MAX. The strict > keeps the earliest of equal scores, so the first dot is
    // always the first candidate.
    double best = 0.0;
    PatternDot bestPoint;
    for (int t = 0; t < 1000; ++t) {
      const double x = drawDartCoordinate(gx, ax);
      const double y = drawDartCoordinate(gy, ay);
      double score = DBL_MAX;
      for (const PatternDot& d : pattern.dots) {
        score = std::min(score, (x - d.x) * (x - d.x) + (y - d.y) * (y - d.y));
      }
      if (score > best) {
        best = score;
        bestPoint = {x, y};
      }
    }
    // Comparing squared values avoids a square root; the best candidate is placed only if it is
    // strictly farther than the limit.
    if (best > limit * limit) {
      pattern.dots.push_back(bestPoint);
      std::snprintf(line, sizeof line, "found %d points\n", static_cast<int>(pattern.dots.size()));
    } else {
      limit *= 0.7;
      // %lf prints six decimals: for 24 x 16 the limit 3.2 becomes 2.24, logged as "new dist
      // limit: 2.240000".
      std::snprintf(line, sizeof line, "new dist limit: %lf\n", limit);
    }
    progress += line;
  }
  return static_cast<int32_t>(pattern.dots.size());
}

// Converts dots to pairs so whole patterns compare with EXPECT_EQ and fit in std::set.
std::vector<std::pair<double, double>> coordinates(const DotPattern& pattern) {
  std::vector<std::pair<double, double>> out;
  for (const PatternDot& d : pattern.dots) out.emplace_back(d.x, d.y);
  return out;
}

TEST(DartRandom, GeneratorsAndUniformDraw) {
  ParkMillerGenerator x{kDartSeedX};
  // The first four outputs of the x generator; the dot test below uses outputs 1 and 2 for its
  // first x.
  EXPECT_EQ(nextParkMiller(x), 1336601295u);
  EXPECT_EQ(nextParkMiller(x), 1579017445u);
  EXPECT_EQ(nextParkMiller(x), 2090772136u);
  EXPECT_EQ(nextParkMiller(x), 332373891u);
  ParkMillerGenerator y{kDartSeedY};
  EXPECT_EQ(nextParkMiller(y), 789310386u);
  EXPECT_EQ(nextParkMiller(y), 933169983u);
  // The minimal standard's published check: from seed 1, output 10000.
  ParkMillerGenerator one{1};
  uint32_t value = 0;
  for (int i = 0; i < 10000; ++i) value = nextParkMiller(one);
  EXPECT_EQ(value, 1043618065u);

  // Outputs 1-2 and 3-4 of the x generator; the second value differs in
  // its last bit when u * span + lo is rounded twice.
  ParkMillerGenerator g{kDartSeedX};
  EXPECT_EQ(drawUniform(g, 0.1, 1.0 / 3.0), 0.34509576554301163);
  EXPECT_EQ(drawUniform(g, 0.1, 1.0 / 3.0), 0.15159121802746303);
}

TEST(DartRandom, MarginAxisAndReachablePixels) {
  // The margin is 1.5% of the smaller side: 2160 gives 32.4, and 3000 x 2000 gives 30.
  const float m = dotPatternMargin(2160, 2160);
  EXPECT_EQ(m, 32.4f);
  EXPECT_EQ(dotPatternMargin(3000, 2000), 30.0f);  // from the smaller side
  const DartAxis axis = dartAxis(2160, m);
  EXPECT_EQ(axis.lo, static_cast<double>(32.4f));
  EXPECT_EQ(axis.span, 2095.200096130371);  // (2160f - 32.4f) - 32.4f, the subtraction in single precision
  // Pixels 32 ... 2127 on each axis.
  EXPECT_EQ(firstDartPixel(axis), 32);
  // With lo 32.4 and span about 2095.2, draws stay below 2127.6, so pixels 32 through 2127 are
  // reachable, 2096 per axis.
  EXPECT_EQ(lastDartPixel(axis), 2127);
  EXPECT_EQ(dartPositionCount(2160, 2160, m), 2096 * 2096);
  // 1000 pixels: the draw stays below 985, so pixel 985 is out of reach.
  EXPECT_EQ(dartPositionCount(1000, 1000, dotPatternMargin(1000, 1000)), 970 * 970);
  // A 3-pixel side has a margin of 0.045, so all three pixels per axis are reachable, 9 in total.
  EXPECT_EQ(dartPositionCount(3, 3, dotPatternMargin(3, 3)), 9);
}

TEST(DartThrowing, FirstDotIsTheFirstCandidate) {
  DotPattern pattern;
  CapturedFile progress;
  // A count of 1 takes a single round of candidates, and the first candidate wins that round.
  EXPECT_EQ(throwDarts(pattern, 2160, 2160, 1, dotPatternMargin(2160, 2160), progress.file), 1);
  // x from outputs 1336601295, 1579017445: 1572.974...; y from 789310386,
  // 933169983: 942.85...
  EXPECT_EQ(coordinates(pattern), (std::vector<std::pair<double, double>>{{1572.5, 942.5}}));
  EXPECT_EQ(pattern.width, 2160);
  EXPECT_EQ(pattern.height, 2160);
  EXPECT_EQ(progress.text(), "found 1 points\n");
}

TEST(DartThrowing, NothingToPlace) {
  struct Case {
    int32_t width, height, count;
  };
  // A zero or negative count or side places nothing. It clears any earlier dots, keeps the given
  // size, returns 0 and writes no progress.
  const Case cases[] = {{100, 100, 0}, {100, 100, -1}, {0, 100, 5}, {100, -3, 5}};
  for (const Case& c : cases) {
    DotPattern pattern;
    pattern.dots = {{1.5, 1.5}};
    CapturedFile progress;
    EXPECT_EQ(throwDarts(pattern, c.width, c.height, c.count, 1.5f, progress.file), 0);
    EXPECT_TRUE(pattern.dots.empty());
    EXPECT_EQ(pattern.width, c.width);
    EXPECT_EQ(pattern.height, c.height);
    EXPECT_EQ(progress.text(), "");
  }
}

TEST(DartThrowing, SmallDisplayMatchesIndependentComputation) {
  // Worked out by a separate program following the same rules.
  DotPattern pattern;
  CapturedFile progress;
  // The smaller side is 16, so the limit starts at 3.2; after 25 dots it drops once to 2.24, as
  // the progress text below shows.
  EXPECT_EQ(throwDarts(pattern, 24, 16, 30, dotPatternMargin(24, 16), progress.file), 30);
  const std::vector<std::pair<double, double>> placed = {
      {17.5, 6.5},  {0.5, 15.5}, {3.5, 0.5},   {11.5, 15.5}, {23.5, 15.5}, {8.5, 7.5},  {12.5, 0.5},  {23.5, 0.5},
      {0.5, 7.5},   {23.5, 8.5}, {17.5, 13.5}, {5.5, 12.5},  {18.5, 1.5},  {13.5, 10.5}, {12.5, 5.5}, {8.5, 2.5},
      {4.5, 5.5},   {21.5, 4.5}, {9.5, 11.5},  {1.5, 11.5},  {15.5, 3.5},  {0.5, 3.5},  {21.5, 12.5}, {19.5, 9.5},
      {7.5, 15.5},  {4.5, 9.5},  {14.5, 14.5}, {16.5, 9.5},  {15.5, 0.5},  {3.5, 15.5}};
  EXPECT_EQ(coordinates(pattern), placed);
  std::string expected;
  for (int i = 1; i <= 25; ++i) expected += "found " + std::to_string(i) + " points\n";
  expected += "new dist limit: 2.240000\n";
  for (int i = 26; i <= 30; ++i) expected += "found " + std::to_string(i) + " points\n";
  EXPECT_EQ(progress.text(), expected);

  // Ordered from the centre (12, 8); equal distances keep their order.
  sortDotsByCentreDistance(pattern);
  const std::vector<std::pair<double, double>> sorted = {
      {12.5, 5.5}, {13.5, 10.5}, {8.5, 7.5},  {9.5, 11.5}, {16.5, 9.5},  {17.5, 6.5}, {15.5, 3.5}, {8.5, 2.5},
      {14.5, 14.5}, {11.5, 15.5}, {12.5, 0.5}, {19.5, 9.5}, {4.5, 9.5},  {17.5, 13.5}, {5.5, 12.5}, {4.5, 5.5},
      {15.5, 0.5}, {7.5, 15.5},  {18.5, 1.5}, {21.5, 4.5}, {21.5, 12.5}, {1.5, 11.5}, {3.5, 0.5},  {3.5, 15.5},
      {0.5, 7.5},  {23.5, 8.5},  {0.5, 3.5},  {0.5, 15.5}, {23.5, 15.5}, {23.5, 0.5}};
  EXPECT_EQ(coordinates(pattern), sorted);
}

TEST(DartThrowing, GridSearchGivesTheFullScanPattern) {
  struct Case {
    int32_t width, height, count;
  };
  // Square, wide, tall, tiny and 1 x 1 displays all have to match the reference exactly.
  const Case cases[] = {{2160, 2160, 300}, {1920, 1080, 400}, {37, 301, 150}, {301, 23, 120}, {9, 7, 45},
                        {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.count));
    const float m = dotPatternMargin(c.width, c.height);
    DotPattern expected;
    std::string expectedProgress;
    ASSERT_EQ(throwDartsByFullScan(expected, c.width, c.height, c.count, m, expectedProgress), c.count);
    DotPattern pattern;
    CapturedFile progress;
    EXPECT_EQ(throwDarts(pattern, c.width, c.height, c.count, m, progress.file), c.count);
    EXPECT_EQ(coordinates(pattern), coordinates(expected));
    EXPECT_EQ(progress.text(), expectedProgress);
  }
}

TEST(DartThrowing, EveryDotClearsTheLimitInForce) {
  const int32_t side = 2160;
  DotPattern pattern;
  CapturedFile progress;
  ASSERT_EQ(throwDarts(pattern, side, side, 600, dotPatternMargin(side, side), progress.file), 600);

  // Replay the limit from the progress lines.
  double limit = side * 0.2;
  size_t placed = 0;
  const std::string text = progress.text();
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.rfind("new dist limit: ", 0) == 0) {
      limit *= 0.7;
      continue;
    }
    ASSERT_EQ(line, "found " + std::to_string(placed + 1) + " points");
    const PatternDot& dot = pattern.dots[placed];
    for (size_t j = 0; j < placed; ++j) {
      const double dx = dot.x - pattern.dots[j].x;
      const double dy = dot.y - pattern.dots[j].y;
      ASSERT_GT(dx * dx + dy * dy, limit * limit) << "dot " << placed << " against " << j;
    }
    ++placed;
  }
  EXPECT_EQ(placed, 600u);
}

TEST(DartThrowing, FullDisplayStopsInsteadOfLoopingForever) {
  // A 2 x 2 display has four reachable pixel centres; a fifth dot never fits.
  DotPattern pattern;
  // A null progress file is accepted. The call returns 4 rather than the 5 asked for, once no
  // candidate can beat any limit.
  EXPECT_EQ(throwDarts(pattern, 2, 2, 5, dotPatternMargin(2, 2), nullptr), 4);
  const std::vector<std::pair<double, double>> placed = coordinates(pattern);
  const std::set<std::pair<double, double>> centres(placed.begin(), placed.end());
  EXPECT_EQ(centres, (std::set<std::pair<double, double>>{{0.5, 0.5}, {0.5, 1.5}, {1.5, 0.5}, {1.5, 1.5}}));
}

TEST(DartThrowing, SortsByDistanceFromTheDisplayCentre) {
  DotPattern pattern;
  pattern.width = 20;
  pattern.height = 10;
  // Distances squared from (10, 5): 110.5, 20.5, 0.5, 0.5.
  pattern.dots = {{0.5, 0.5}, {10.5, 9.5}, {9.5, 4.5}, {10.5, 5.5}};
  // Ties keep their input order: both 0.5 entries stay as (9.5, 4.5) then (10.5, 5.5).
  sortDotsByCentreDistance(pattern);
  EXPECT_EQ(coordinates(pattern),
            (std::vector<std::pair<double, double>>{{9.5, 4.5}, {10.5, 5.5}, {10.5, 9.5}, {0.5, 0.5}}));
}

TEST(MakeDotPattern, SameArgumentsGiveIdenticalFiles) {
  ScratchDir dir;
  std::string out;
  // Two separate runs with the same arguments must give byte-identical files, because the seeds
  // are fixed.
  out += printed([&] { EXPECT_TRUE(makeDotPattern(dir.file("a.json"), 2160, 2160, 400)); });
  out += printed([&] { EXPECT_TRUE(makeDotPattern(dir.file("b.json"), 2160, 2160, 400)); });
  EXPECT_EQ(out.find("ERROR"), std::string::npos);
  const std::string a = readBytes(dir.file("a.json"));
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, readBytes(dir.file("b.json")));

  DotPattern pattern;
  ASSERT_TRUE(readDotPatternJson(dir.file("a.json"), pattern));
  EXPECT_EQ(pattern.width, 2160);
  EXPECT_EQ(pattern.height, 2160);
  ASSERT_EQ(pattern.dots.size(), 400u);
  // Starting at -1 lets the first key pass; keys that never decrease show the file is sorted from
  // the centre (1080, 1080).
  double previousKey = -1.0;
  std::set<std::pair<double, double>> distinct;
  for (const PatternDot& d : pattern.dots) {
    // Pixel centres between the 32.4-pixel margins: pixels 32 ... 2127.
    EXPECT_EQ(d.x - std::floor(d.x), 0.5);
    EXPECT_EQ(d.y - std::floor(d.y), 0.5);
    EXPECT_GE(d.x, 32.5);
    EXPECT_LE(d.x, 2127.5);
    EXPECT_GE(d.y, 32.5);
    EXPECT_LE(d.y, 2127.5);
    const double key = (d.x - 1080) * (d.x - 1080) + (d.y - 1080) * (d.y - 1080);
    EXPECT_GE(key, previousKey);
    previousKey = key;
    distinct.emplace(d.x, d.y);
  }
  // All 400 dots land on distinct pixel centres.
  EXPECT_EQ(distinct.size(), 400u);
}

TEST(MakeDotPattern, RefusesImpossibleRequestsWithoutWriting) {
  struct Case {
    int32_t width, height, count;
    const char* message;
  };
  // Each refusal is checked by its exact message. A 3 x 3 display has only 9 reachable centres, so
  // 10 dots are refused.
  const Case cases[] = {
      {0, 100, 10, "ERROR:  Dot pattern resolution must be positive, not 0 x 100"},
      {100, -1, 10, "ERROR:  Dot pattern resolution must be positive, not 100 x -1"},
      {100, 100, 0, "ERROR:  Dot count must be positive, not 0"},
      {100, 100, -5, "ERROR:  Dot count must be positive, not -5"},
      {3, 3, 10, "ERROR:  10 dots do not fit a 3 x 3 display, which has room for 9 dots inside its margins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    const std::string path = dir.file("out.json");
    const std::string out = printed([&] { EXPECT_FALSE(makeDotPattern(path, c.width, c.height, c.count)); });
    // Each message ends with the target path in parentheses, and no file is created.
    EXPECT_EQ(out, std::string(c.message) + " ( " + path + " ).\n");
    EXPECT_FALSE(fileExists(path));
  }

  // Exactly as many dots as pixel centres: every centre is used.
  ScratchDir dir;
  silently([&] { EXPECT_TRUE(makeDotPattern(dir.file("full.json"), 3, 3, 9)); });
  DotPattern pattern;
  ASSERT_TRUE(readDotPatternJson(dir.file("full.json"), pattern));
  // On 3 x 3 the centre pixel (1.5, 1.5) has distance 0 from the display centre, so it is sorted
  // first.
  EXPECT_EQ(coordinates(pattern).front(), (std::pair<double, double>{1.5, 1.5}));
  const std::vector<std::pair<double, double>> placed = coordinates(pattern);
  const std::set<std::pair<double, double>> centres(placed.begin(), placed.end());
  EXPECT_EQ(centres.size(), 9u);
}

}  // namespace
