/*
 * Checks the reading, writing and conversion of dot patterns in two forms: a binary file holding a
 * 32-bit dot count followed by one 16-byte record of two doubles per dot, and a JSON file with
 * "resolution" and "dots" arrays. Each test writes input bytes into a ScratchDir, runs the call
 * inside printed() so that what it prints can be compared with the exact ERROR line, and then
 * checks the bytes of any output file. The binary form stores no resolution, so every binary read
 * or conversion takes the width and height as arguments. Every failure tested prints one line and
 * leaves no output file.
 */
#include "dots/dot_pattern.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace tessel;
using tessel_test::fileExists;
using tessel_test::readBytes;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

// Builds a binary dot file by hand: the count in host byte order, then x and y of each dot, 8
// bytes each. The count is written as given rather than taken from dots.size(), so tests can make
// files whose count disagrees with their records; binaryDots(1, {{1.5, 2.5}}) is 20 bytes.
std::string binaryDots(int32_t count, const std::vector<std::pair<double, double>>& dots) {
  // Four zero bytes that the memcpy below overwrites with the count.
  std::string bytes(4, '\0');
  std::memcpy(&bytes[0], &count, 4);
  for (const auto& d : dots) {
    char record[16];
    std::memcpy(record, &d.first, 8);
    std::memcpy(record + 8, &d.second, 8);
    bytes.append(record, 16);
  }
  return bytes;
}

using tessel_test::printed;

// The JSON written back is reformatted rather than copied: three-space indents, "dots" before
// "resolution", integral values without a fraction (-3), and other doubles with enough digits to
// read back exactly (0.1 becomes 0.10000000000000001).
TEST(DotPatternFiles, JsonToBinaryToJsonRoundTrip) {
  ScratchDir dir;
  writeBytes(dir.file("in.json"),
             "{ \"resolution\": [1920, 1080], \"dots\": [[960.5, 540.5], [0.1, -3], [1e-300, 1919.5]] }");
  const std::string out = printed([&] {
    EXPECT_TRUE(convertJsonDotsToBinary(dir.file("in.json"), dir.file("dots.bin")));
    EXPECT_TRUE(convertBinaryDotsToJson(dir.file("dots.bin"), dir.file("out.json"), 1920, 1080));
  });
  // A successful conversion prints nothing at all.
  EXPECT_EQ(out, "");
  // The binary file holds only the count and the records; the resolution from the JSON is lost,
  // which is why the way back passes 1920 and 1080 again.
  EXPECT_EQ(readBytes(dir.file("dots.bin")),
            binaryDots(3, {{960.5, 540.5}, {0.1, -3.0}, {1e-300, 1919.5}}));
  EXPECT_EQ(readBytes(dir.file("out.json")),
            "{\n"
            "   \"dots\" : [\n"
            "      [ 960.5, 540.5 ],\n"
            "      [ 0.10000000000000001, -3 ],\n"
            "      [ 1e-300, 1919.5 ]\n"
            "   ],\n"
            "   \"resolution\" : [ 1920, 1080 ]\n"
            "}\n");
}

TEST(DotPatternFiles, BinaryReading) {
  ScratchDir dir;
  DotPattern pattern;
  // Trailing bytes after the records are ignored.
  writeBytes(dir.file("t.bin"), binaryDots(1, {{1.5, 2.5}}) + "junk");
  // The file is 4 + 16 + 4 bytes; the reader takes the one record the count asks for, and the
  // width and height come from the arguments.
  ASSERT_TRUE(readDotPatternBinary(dir.file("t.bin"), 640, 480, pattern));
  EXPECT_EQ(pattern.width, 640);
  EXPECT_EQ(pattern.height, 480);
  ASSERT_EQ(pattern.dots.size(), 1u);
  EXPECT_EQ(pattern.dots[0].x, 1.5);
  EXPECT_EQ(pattern.dots[0].y, 2.5);

  // N = 0 with nothing else is an empty pattern; its JSON form has null dots,
  // which the JSON reader then refuses.
  writeBytes(dir.file("empty.bin"), binaryDots(0, {}));
  // The conversion's return value is not checked here; what matters is the file it writes and that
  // the JSON reader refuses it.
  const std::string out = printed([&] {
    convertBinaryDotsToJson(dir.file("empty.bin"), dir.file("empty.json"), 10, 20);
    EXPECT_FALSE(readDotPatternJson(dir.file("empty.json"), pattern));
  });
  EXPECT_EQ(readBytes(dir.file("empty.json")), "{\n   \"dots\" : null,\n   \"resolution\" : [ 10, 20 ]\n}\n");
  EXPECT_EQ(out, "ERROR:  Invalid dot pattern JSON file ( " + dir.file("empty.json") + " ).\n");
}

TEST(DotPatternFiles, UnreadableBinaryFilesWriteNothing) {
  ScratchDir dir;
  // The third case is four bytes long against a count that asks for 16 bytes per record; the
  // fourth is two bytes, fewer than the four a count needs.
  const std::string cases[] = {
      binaryDots(2, {{1, 2}}),                   // fewer records than the count
      binaryDots(-1, {{1, 2}}),                  // negative count
      binaryDots(2147483647, {}),                // a count no file holds
      std::string("\x01\x00", 2),                // not even a count
  };
  for (const std::string& bytes : cases) {
    writeBytes(dir.file("bad.bin"), bytes);
    const std::string out =
        printed([&] { EXPECT_FALSE(convertBinaryDotsToJson(dir.file("bad.bin"), dir.file("out.json"), 1, 1)); });
    EXPECT_EQ(out, "ERROR:  Could not read dot pattern file ( " + dir.file("bad.bin") + " ).\n");
    // Each case must fail before anything is written, so no out.json is left over from one
    // iteration to the next.
    EXPECT_FALSE(fileExists(dir.file("out.json")));
  }
  const std::string out =
      printed([&] { EXPECT_FALSE(convertBinaryDotsToJson(dir.file("missing.bin"), dir.file("out.json"), 1, 1)); });
  // A file that cannot be opened has its own message, apart from one that opens but is too short
  // or has a bad count.
  EXPECT_EQ(out, "ERROR:  Could not open dot pattern file ( " + dir.file("missing.bin") + " ).\n");
  EXPECT_FALSE(fileExists(dir.file("out.json")));
}

// NaN and infinity have no JSON form that a reader takes back: the
// conversion names the first dot that holds one and writes nothing.
TEST(DotPatternFiles, NonFiniteDotsAreNotWrittenAsJson) {
  ScratchDir dir;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // bad is the 1-based number of the first dot with a non-finite x or y: in the second case the
  // infinite first dot is named, not the NaN after it, and the third case shows that y is checked
  // as well as x.
  const struct {
    std::vector<std::pair<double, double>> dots;
    int bad;
  } cases[] = {{{{1, 2}, {nan, 3}}, 2}, {{{inf, 2}, {nan, 3}}, 1}, {{{1, 2}, {3, 4}, {5, -inf}}, 3}};
  for (const auto& c : cases) {
    // The count comes from the list, so each file is well formed and only the values are bad.
    writeBytes(dir.file("dots.bin"), binaryDots(static_cast<int32_t>(c.dots.size()), c.dots));
    const std::string out =
        printed([&] { convertBinaryDotsToJson(dir.file("dots.bin"), dir.file("out.json"), 64, 48); });
    EXPECT_EQ(out, "ERROR:  Not writing the dot pattern: dot " + std::to_string(c.bad) + " is not at a finite position ( " +
                       dir.file("out.json") + " ).\n");
    EXPECT_FALSE(fileExists(dir.file("out.json")));
  }
}

// Text that does not parse at all (empty or cut off) gives the parse message; text that parses but
// has the wrong shape gives the invalid message: a resolution of three elements or an object, no
// resolution, an empty dots array, or an array at the top level.
TEST(DotPatternFiles, JsonReadingFailures) {
  ScratchDir dir;
  const std::string path = dir.file("d.json");
  const std::string parseError = "ERROR:  Could not parse dot pattern JSON file ( " + path + " ).\n";
  const std::string invalid = "ERROR:  Invalid dot pattern JSON file ( " + path + " ).\n";
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"", parseError},
      {"{ \"resolution\": [1, 2], ", parseError},
      {"{ \"resolution\": [1920, 1080, 1], \"dots\": [[1, 2]] }", invalid},
      {"{ \"resolution\": [1920, 1080], \"dots\": [] }", invalid},
      {"{ \"resolution\": {\"w\": 1}, \"dots\": [[1, 2]] }", invalid},
      {"{ \"dots\": [[1, 2]] }", invalid},
      {"[ [1920, 1080], [[1, 2]] ]", invalid},
  };
  for (const auto& c : cases) {
    writeBytes(path, c.text);
    DotPattern pattern;
    // Dots are put in first so that the check below shows a failed read empties them rather than
    // leaving them as they were.
    pattern.dots.resize(3);
    const std::string out = printed([&] { EXPECT_FALSE(readDotPatternJson(path, pattern)); });
    EXPECT_EQ(out, c.message) << c.text;
    EXPECT_TRUE(pattern.dots.empty());
  }
  // A missing JSON file is reported as a parse failure, unlike a missing binary file, and no
  // binary file is written.
  const std::string out =
      printed([&] { EXPECT_FALSE(convertJsonDotsToBinary(dir.file("missing.json"), dir.file("o.bin"))); });
  EXPECT_EQ(out, "ERROR:  Could not parse dot pattern JSON file ( " + dir.file("missing.json") + " ).\n");
  EXPECT_FALSE(fileExists(dir.file("o.bin")));
}

// The odd values read as the expected table shows: the string "1920" gives width 0, 1080.9 is cut
// to 1080, a number or an object in place of a dot gives (0, 0), "x" and true give 0 and 1, a
// one-element dot gets y = 0, and a third element is ignored.
TEST(DotPatternFiles, JsonReadingTolerances) {
  ScratchDir dir;
  const std::string path = dir.file("d.json");
  // A byte-order mark, CR LF line ends and comments read normally; odd dots
  // and resolution elements read by the conversion rules.
  writeBytes(path,
             "\xEF\xBB\xBF// pattern\r\n{ \"resolution\": [\"1920\", 1080.9],\r\n"
             "  /* dots */ \"dots\": [[1, 2], 5, [\"x\", true], [7], {\"a\": 1}, [3, 4, 5]] }\r\n");
  DotPattern pattern;
  ASSERT_TRUE(readDotPatternJson(path, pattern));
  EXPECT_EQ(pattern.width, 0);
  EXPECT_EQ(pattern.height, 1080);
  const double expected[][2] = {{1, 2}, {0, 0}, {0, 1}, {7, 0}, {0, 0}, {3, 4}};
  ASSERT_EQ(pattern.dots.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(pattern.dots[i].x, expected[i][0]) << i;
    EXPECT_EQ(pattern.dots[i].y, expected[i][1]) << i;
  }
}

// 37 dots give 4 + 16 * 37 = 596 bytes; the pattern's width and height are not in the file and are
// passed again when reading back, and the last dot, i = 36, must come back as (36.5, 72.5).
TEST(DotPatternFiles, BinaryFileSizeIsFourPlusSixteenPerDot) {
  ScratchDir dir;
  DotPattern pattern;
  pattern.width = 100;
  pattern.height = 50;
  for (int i = 0; i < 37; ++i) pattern.dots.push_back({i + 0.5, 2.0 * i + 0.5});
  ASSERT_TRUE(writeDotPatternBinary(pattern, dir.file("p.bin")));
  EXPECT_EQ(readBytes(dir.file("p.bin")).size(), 4u + 16u * 37u);
  DotPattern back;
  ASSERT_TRUE(readDotPatternBinary(dir.file("p.bin"), 100, 50, back));
  ASSERT_EQ(back.dots.size(), 37u);
  EXPECT_EQ(back.dots[36].x, 36.5);
  EXPECT_EQ(back.dots[36].y, 72.5);
}

}  // namespace
