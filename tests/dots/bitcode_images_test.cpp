#include "dots/bitcode_images.h"

#include "test_support/captured_output.h"
#include "test_support/directory_listing.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <set>
#include <string>
#include <vector>

using namespace tessel;
using tessel_test::fileExists;
using tessel_test::filesHash;
using tessel_test::entryNames;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

using tessel_test::printed;
using tessel_test::silently;

const char* const kColours[] = {"red", "green", "blue"};

// Image names of one eye in writing order, for a code of nbits bits.
std::vector<std::string> imageNames(int nbits) {
  std::vector<std::string> names;
  for (const char* colour : kColours) {
    names.push_back(std::string("bb_darts_") + colour + "_all.png");
    for (int j = 0; j <= nbits; ++j) names.push_back(std::string("bb_darts_") + colour + "_" + std::to_string(j) + ".png");
  }
  return names;
}

// Three dots on a 16 x 8 eye. Ids 1, 2, 3 have code words 101, 110, 011.
DotPattern threeDots() {
  DotPattern pattern;
  pattern.width = 16;
  pattern.height = 8;
  pattern.dots = {{2.5, 6.5}, {8.5, 4.5}, {13.5, 1.5}};
  return pattern;
}

TEST(BitCodeImages, FilesHoldTheCodedDotsOfEachEye) {
  ScratchDir dir;
  const std::string out = printed([&] { EXPECT_TRUE(renderBitCodeImages(threeDots(), dir.path(), 1)); });
  EXPECT_EQ(out, "");

  const std::vector<std::string> names = imageNames(2);
  const std::set<std::string> expectedNames(names.begin(), names.end());
  EXPECT_EQ(entryNames(dir.path()), (std::set<std::string>{"left", "right"}));
  EXPECT_EQ(entryNames(dir.file("left")), expectedNames);
  EXPECT_EQ(entryNames(dir.file("right")), expectedNames);

  // Diameter 1 lights one pixel per dot, at column x, row 8 - y (plus 16 for
  // the right eye): id 1 at (2, 1), id 2 at (8, 3), id 3 at (13, 6).
  const cv::Point left[] = {{2, 1}, {8, 3}, {13, 6}};
  const std::vector<std::pair<std::string, std::vector<int>>> litIds = {
      {"all", {1, 2, 3}}, {"0", {1, 3}}, {"1", {2, 3}}, {"2", {1, 2}}};
  for (int c = 0; c < 3; ++c) {
    for (const auto& image : litIds) {
      for (const char* eye : {"left", "right"}) {
        const std::string name = std::string("bb_darts_") + kColours[c] + "_" + image.first + ".png";
        SCOPED_TRACE(std::string(eye) + "/" + name);
        cv::Mat expected(8, 32, CV_8UC3, cv::Scalar::all(0));
        for (int id : image.second) {
          const cv::Point at = left[id - 1] + cv::Point(std::string(eye) == "right" ? 16 : 0, 0);
          expected.at<cv::Vec3b>(at)[2 - c] = 255;
        }
        const cv::Mat actual = cv::imread(dir.path() + "/" + eye + "/" + name, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(actual.type(), CV_8UC3);
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_EQ(cv::norm(actual, expected, cv::NORM_INF), 0.0);
      }
    }
  }
}

// FNV-1a, 64 bits, over the files in the order given.
// The files keep the bytes that rendering one frame after another gave,
// with overlapping soft dots, whatever the number of threads; every frame
// starts black whatever its worker drew before.
TEST(BitCodeImages, SameBytesAsBeforeWhateverTheThreads) {
  DotPattern pattern;
  pattern.width = 40;
  pattern.height = 24;
  pattern.dots = {{3.5, 20.5}, {20.25, 12.75}, {23.5, 10.5}, {38.5, 2.5}, {0.5, 0.5}};
  std::vector<std::string> paths;
  for (const std::string& name : imageNames(3)) {
    for (const char* eye : {"left", "right"}) paths.push_back(std::string(eye) + "/" + name);
  }
  const int savedThreads = cv::getNumThreads();
  for (const int threads : {1, 7}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    cv::setNumThreads(threads);
    ScratchDir dir;
    EXPECT_EQ(printed([&] { EXPECT_TRUE(renderBitCodeImages(pattern, dir.path(), 7)); }), "");
    std::vector<std::string> files;
    for (const std::string& path : paths) files.push_back(dir.file(path));
    EXPECT_EQ(filesHash(files), 9891566203274937408ull);
  }
  cv::setNumThreads(savedThreads);
}

TEST(BitCodeImages, DotsNearTheEyeBorderAreClippedToTheFrame) {
  DotPattern pattern;
  pattern.width = 16;
  pattern.height = 8;
  pattern.dots = {{15.5, 4.5}};
  ScratchDir dir;
  silently([&] { EXPECT_TRUE(renderBitCodeImages(pattern, dir.path(), 5)); });  // r = 2.5
  const cv::Mat left = cv::imread(dir.file("left/bb_darts_green_all.png"), cv::IMREAD_UNCHANGED);
  const cv::Mat right = cv::imread(dir.file("right/bb_darts_green_all.png"), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(left.size(), cv::Size(32, 8));
  ASSERT_EQ(right.size(), cv::Size(32, 8));
  // The left-eye dot spills over into the right half of its frame; the
  // right-eye dot is cut at the last column.
  EXPECT_EQ(left.at<cv::Vec3b>(3, 15), cv::Vec3b(0, 255, 0));
  EXPECT_GT(left.at<cv::Vec3b>(3, 17)[1], 0);
  EXPECT_EQ(right.at<cv::Vec3b>(3, 31), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(right.at<cv::Vec3b>(3, 28)[1], 0);
  EXPECT_GT(right.at<cv::Vec3b>(3, 29)[1], 0);
}

TEST(BitCodeImages, WritesInOrderAndReportsEachUnwritableImage) {
  // Every target name is taken by a directory, so every write fails and the
  // error lines show the order of writing. The trailing "/" is not doubled.
  ScratchDir dir;
  const std::vector<std::string> names = imageNames(2);
  for (const char* eye : {"left", "right"}) {
    ASSERT_EQ(mkdir(dir.file(eye).c_str(), 0777), 0);
    for (const std::string& name : names) ASSERT_EQ(mkdir((dir.path() + "/" + eye + "/" + name).c_str(), 0777), 0);
  }
  const std::string out = printed([&] { EXPECT_FALSE(renderBitCodeImages(threeDots(), dir.path() + "/", 1)); });
  std::string expected;
  for (const std::string& name : names) {
    for (const char* eye : {"left", "right"}) {
      expected += "ERROR:  Could not write bit code dot image ( " + dir.path() + "/" + eye + "/" + name + " )";
    }
  }
  std::string got;
  for (size_t start = 0; start < out.size();) {
    const size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    got += line.substr(0, line.find(" ):") + 2);
    start = end + 1;
  }
  EXPECT_EQ(got, expected);
}

TEST(BitCodeImages, RefusalsMakeNoDirectory) {
  struct Case {
    DotPattern pattern;
    std::string message;
  };
  DotPattern tooMany;
  tooMany.width = 4;
  tooMany.height = 4;
  tooMany.dots.assign(32768, PatternDot{1.5, 1.5});
  DotPattern flat = threeDots();
  flat.height = 0;
  DotPattern wide = threeDots();
  wide.width = 8193;
  const Case cases[] = {
      {tooMany, "ERROR:  A pattern of 32768 dots is too large for bit code images, which number at most 32767 dots"},
      {flat, "ERROR:  Dot pattern resolution 16 x 0 is outside 1 ... 8192 per side; no bit code dot images written"},
      {wide, "ERROR:  Dot pattern resolution 8193 x 8 is outside 1 ... 8192 per side; no bit code dot images written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    const std::string target = dir.file("images");
    const std::string out = printed([&] { EXPECT_FALSE(renderBitCodeImages(c.pattern, target, 10)); });
    EXPECT_EQ(out, c.message + " ( " + target + " ).\n");
    EXPECT_TRUE(entryNames(dir.path()).empty());
  }

  // The largest pattern the code holds is rendered: 15 code bits and parity.
  DotPattern largest;
  largest.width = 1;
  largest.height = 1;
  largest.dots.assign(32767, PatternDot{0.5, 0.5});
  ScratchDir dir;
  silently([&] { EXPECT_TRUE(renderBitCodeImages(largest, dir.path(), 1)); });
  EXPECT_EQ(entryNames(dir.file("right")).size(), imageNames(15).size());
  EXPECT_TRUE(fileExists(dir.file("left/bb_darts_blue_15.png")));
}

TEST(BitCodeImages, EyeDirectoriesThatCannotBeMade) {
  ScratchDir dir;
  writeBytes(dir.file("file"), "x");
  std::string out = printed([&] { EXPECT_FALSE(renderBitCodeImages(threeDots(), dir.file("file"), 10)); });
  EXPECT_EQ(out, "ERROR:  Could not write bit code dot images ( " + dir.file("file") + " ).\n");

  // The left directory can be made but the right one cannot: no image.
  ASSERT_EQ(mkdir(dir.file("out").c_str(), 0777), 0);
  writeBytes(dir.file("out/right"), "x");
  out = printed([&] { EXPECT_FALSE(renderBitCodeImages(threeDots(), dir.file("out"), 10)); });
  EXPECT_EQ(out, "ERROR:  Could not write bit code dot images ( " + dir.file("out") + " ).\n");
  EXPECT_TRUE(entryNames(dir.file("out/left")).empty());
}

TEST(BitCodeImages, ReadsTheDotFile) {
  ScratchDir dir;
  writeBytes(dir.file("dots.json"), "{ \"dots\" : [ [ 2.5, 6.5 ] ], \"resolution\" : [ 16, 8 ] }");
  silently([&] { EXPECT_TRUE(makeBitCodeImages(dir.file("dots.json"), dir.file("out"), 1)); });
  // One dot: nbits = 1, images _all, _0 and _1, the dot lit in all of them.
  EXPECT_EQ(entryNames(dir.file("out/left")).size(), imageNames(1).size());
  const cv::Mat parity = cv::imread(dir.file("out/left/bb_darts_red_1.png"), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(parity.type(), CV_8UC3);
  EXPECT_EQ(parity.at<cv::Vec3b>(1, 2), cv::Vec3b(0, 0, 255));

  // An unreadable dot file stops before any directory is made.
  const std::string out =
      printed([&] { EXPECT_FALSE(makeBitCodeImages(dir.file("missing.json"), dir.file("none"), 1)); });
  EXPECT_EQ(out, "ERROR:  Could not parse dot pattern JSON file ( " + dir.file("missing.json") + " ).\n");
  EXPECT_FALSE(fileExists(dir.file("none")));
}

}  // namespace
