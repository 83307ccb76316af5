/*
 * Checks the file and path helpers: reading and writing text files, joining paths, creating and
 * testing directories, ASCII case comparison, formatting, edit distance and atomic file
 * replacement. Each test works inside its own ScratchDir, so no test sees another's files. The
 * AtomicReplace fixture clears the write-failure hook in TearDown, so an injected failure cannot
 * reach later tests.
 */
#include "support/atomic_file.h"
#include "support/paths.h"
#include "support/strings.h"
#include "support/text_files.h"

#include "test_support/directory_listing.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessel;
using tessel_test::readBytes;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

// The byte order mark EF BB BF is dropped only when all three bytes are present. CRLF becomes LF,
// but a lone CR stays, even at the end of the file.
TEST(ReadTextFile, ByteOrderMarkAndLineEnds) {
  ScratchDir dir;
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"\xEF\xBB\xBF", ""},                  // only the mark
      {"\xEF\xBB", "\xEF\xBB"},              // too short for the mark test
      {"\xEF\xBB\xBF{}", "{}"},
      {"a\r\nb\rc", "a\nb\rc"},
      {"x\r", "x\r"},
      {"", ""},
  };
  // The same file "t" is rewritten for every row, so each read sees only that row's bytes.
  for (const Case& c : cases) {
    writeBytes(dir.file("t"), c.bytes);
    EXPECT_EQ(readTextFile(dir.file("t")), c.text);
  }
  // A missing file and a directory both read as "", so an empty result does not tell an empty file
  // from an unreadable one.
  EXPECT_EQ(readTextFile(dir.file("missing")), "");
  EXPECT_EQ(readTextFile(dir.path()), "");  // a directory is not readable text
}

TEST(WriteTextFile, StopsAtNulAndReportsFailure) {
  ScratchDir dir;
  // The string is built with an explicit length of 5 so that the NUL is kept. The write still
  // reports success, yet only "ab" reaches the disk.
  EXPECT_TRUE(writeTextFile(dir.file("t"), std::string("ab\0cd", 5)));
  EXPECT_EQ(readBytes(dir.file("t")), "ab");
  // A missing parent directory makes the write return false; the parents are not created.
  EXPECT_FALSE(writeTextFile(dir.file("no/such/dir/t"), "x"));
}

// Exactly one trailing slash or backslash is dropped, so "out//" keeps one and gives "out//left".
// An empty base gives the bare name, and the third argument picks the separator that is written.
TEST(JoinPath, OneTrailingSeparatorIsDropped) {
  EXPECT_EQ(joinPath("out/", "left"), "out/left");
  EXPECT_EQ(joinPath("out", "left"), "out/left");
  EXPECT_EQ(joinPath("out\\", "left"), "out/left");
  EXPECT_EQ(joinPath("", "left"), "left");
  EXPECT_EQ(joinPath("out//", "left"), "out//left");
  EXPECT_EQ(joinPath("a", "b", "\\"), "a\\b");
  EXPECT_EQ(normalizeSlashes("a\\b/c", "\\"), "a\\b\\c");
}

TEST(Directories, CreateWithParentsAndTest) {
  ScratchDir dir;
  const std::string deep = dir.file("x/y/z");
  // Only "x" is created here, which the next line confirms. ensureDirectory then creates both
  // missing levels, y and z.
  ASSERT_TRUE(createDirectories(dir.file("x")));
  EXPECT_FALSE(isDirectory(dir.file("x/y")));
  EXPECT_TRUE(ensureDirectory(deep));
  EXPECT_TRUE(isDirectory(dir.file("x/y")));
  EXPECT_TRUE(isDirectory(deep + "/"));
  // A path that already exists counts as success rather than failure.
  EXPECT_TRUE(createDirectories(deep));  // already there
  EXPECT_FALSE(isDirectory(""));

  writeBytes(dir.file("plain"), "x");
  EXPECT_FALSE(isDirectory(dir.file("plain")));
  EXPECT_TRUE(pathExists(dir.file("plain")));
  EXPECT_TRUE(pathExists(dir.path()));
  EXPECT_FALSE(pathExists(dir.file("none")));
  EXPECT_FALSE(pathExists(""));
  // ensureDirectory fails when a regular file stands at the path itself or where a parent
  // directory should be.
  EXPECT_FALSE(ensureDirectory(dir.file("plain")));
  EXPECT_FALSE(ensureDirectory(dir.file("plain/sub")));
}

TEST(EqualsIgnoreCase, AsciiCaseOnly) {
  EXPECT_TRUE(equalsIgnoreCase("/OVER", "/over"));
  EXPECT_TRUE(equalsIgnoreCase("", ""));
  EXPECT_FALSE(equalsIgnoreCase("/over", "/overx"));
  EXPECT_FALSE(equalsIgnoreCase("/over", "/ovex"));
}

TEST(FormatText, AnyLengthAndEmpty) {
  EXPECT_EQ(tessel::formatText("%d x %d, %g%s", 2448, 2048, 0.8, " px"), "2448 x 2048, 0.8 px");
  // Longer than any fixed buffer a caller might have used.
  const std::string wide(1000, 'w');
  // A 1000-character argument comes back whole, so the result is not cut to any fixed size.
  EXPECT_EQ(tessel::formatText("[%s]", wide.c_str()), "[" + wide + "]");
  EXPECT_EQ(tessel::formatText("%s", ""), "");
}

TEST(EditDistanceIgnoringCase, CountsInsertionsDeletionsAndSubstitutions) {
  struct Case {
    const char* a;
    const char* b;
    size_t distance;
  } cases[] = {
      {"", "", 0},          {"", "/over", 5},           {"/over", "", 5},
      {"/OVER", "/over", 0}, {"/bitcodecall", "/bitcodecal", 1}, {"/undistrot", "/undistort", 2},
      {"over", "/over", 1},  {"kitten", "sitting", 3},    {"/bogus", "/over", 4},
  };
  // The distance counts single insertions, deletions and substitutions with letter case ignored.
  // "/undistrot" against "/undistort" is 2, because swapping two letters costs two substitutions;
  // "/OVER" against "/over" is 0.
  for (const Case& c : cases) EXPECT_EQ(tessel::editDistanceIgnoringCase(c.a, c.b), c.distance) << c.a << " " << c.b;
}

class AtomicReplace : public ::testing::Test {
 protected:
  void TearDown() override { setWriteFailureHook(nullptr); }
  ScratchDir dir;
};

TEST_F(AtomicReplace, InjectedWriteFailureKeepsTheOldFileAndLeavesNoTemporary) {
  const std::string path = dir.file("config.json");
  writeBytes(path, "old contents");
  // The hook returns false, so every write fails. The old contents must survive, and the directory
  // must hold only config.json, so no temporary file is left behind.
  setWriteFailureHook([](const std::string&) { return false; });
  std::string reason;
  EXPECT_FALSE(replaceFileAtomically(path, "new", 3, &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(readBytes(path), "old contents");
  EXPECT_EQ(tessel_test::entryNames(dir.path()).size(), 1u);
}

// Replacing a file through a symbolic link writes to the link's target. The link stays a link, the
// target keeps mode 0640, and only the two original entries remain.
TEST_F(AtomicReplace, KeepsPermissionsAndReplacesTheLinkTarget) {
  const std::string target = dir.file("real.json");
  const std::string link = dir.file("link.json");
  writeBytes(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.json", link.c_str()), 0);

  ASSERT_TRUE(replaceFileAtomically(link, "new", 3));
  struct stat info;
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(readBytes(target), "new");
  EXPECT_EQ(tessel_test::entryNames(dir.path()).size(), 2u);
}

TEST_F(AtomicReplace, UnwritableDirectoryFailsCleanly) {
  // The superuser ignores permission bits, so on that account the write would succeed and the test
  // would prove nothing.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const std::string sub = dir.file("locked");
  ASSERT_TRUE(ensureDirectory(sub));
  writeBytes(sub + "/f", "old");
  // With mode 0555 no new entry can be made in sub, so the replacement cannot go ahead. The old
  // file must stay untouched, and no stray temporary file may appear.
  ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
  EXPECT_FALSE(replaceFileAtomically(sub + "/f", "new", 3));
  chmod(sub.c_str(), 0755);
  EXPECT_EQ(readBytes(sub + "/f"), "old");
  EXPECT_EQ(tessel_test::entryNames(sub).size(), 1u);
}

TEST_F(AtomicReplace, DirectoryTargetIsRefused) {
  // A directory is never overwritten, even though it exists at the path.
  EXPECT_FALSE(replaceFileAtomically(dir.path(), "x", 1));
}

}  // namespace
