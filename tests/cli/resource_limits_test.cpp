// The real binary under resource limits set in the child: running out of
// memory and writing past the file size limit end the run with an error line
// and status 1, never with a signal.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/atomic_file.h"
#include "support/guarded_run.h"
#include "test_support/child_process.h"
#include "test_support/directory_listing.h"
#include "test_support/sanitizer_build.h"
#include "test_support/test_files.h"

namespace {

using tessel_test::ChildRun;
using tessel_test::ChildSetup;
using tessel_test::ResourceLimit;
using tessel_test::runTool;
using tessel_test::ScratchDir;

// A run in the scratch directory under the limit.
ChildSetup limitedIn(const ScratchDir& dir, const ResourceLimit& limit) {
  ChildSetup setup;
  setup.workingDirectory = dir.path();
  setup.limit = limit;
  return setup;
}

// /over of an 8192 x 4096 foreground over a grey background of that size
// reads 128 MB and 32 MB (and makes a 128 MB colour copy of the background),
// then needs 512 MB for each of its three floating-point working images.
// Under a 1.5 GB address space the reads and the image library's threads fit
// with room to spare, and the working images cannot all fit whatever the
// process had taken before.
TEST(ResourceLimits, RunningOutOfMemoryIsReported) {
  if (tessel_test::kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow memory, so a process "
                    "under an address-space limit cannot start";
  }
  ScratchDir dir;
  const std::vector<int> fast = {cv::IMWRITE_PNG_COMPRESSION, 1};
  ASSERT_TRUE(cv::imwrite(dir.file("fg.png"), cv::Mat(4096, 8192, CV_8UC4, cv::Scalar(10, 20, 30, 128)), fast));
  // An uncompressed background: written and read in a fraction of a PNG's time.
  ASSERT_TRUE(cv::imwrite(dir.file("bg.pgm"), cv::Mat(4096, 8192, CV_8UC1, cv::Scalar(99))));

  const ChildRun run = runTool({"/over", "fg.png", "bg.pgm", "out.png"}, limitedIn(dir, {RLIMIT_AS, rlim_t(3) << 29}));
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.output.find("ERROR:  /over stopped: out of memory"), std::string::npos) << run.output;
  EXPECT_FALSE(tessel_test::fileExists(dir.file("out.png")));
}

// A dot pattern file of several kilobytes under a file size limit of 1 KB:
// the write fails and is reported, and nothing is left behind.
TEST(ResourceLimits, WritingPastTheFileSizeLimitIsReported) {
  ScratchDir dir;
  const ChildRun run =
      runTool({"/makedotpattern", "640", "480", "300", "5", "out.json"}, limitedIn(dir, {RLIMIT_FSIZE, 1024}));
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.output.find("ERROR:  Could not write dot pattern to json file ( out.json ).\n"), std::string::npos)
      << run.output;
  EXPECT_TRUE(tessel_test::filesUnder(dir.path()).empty());
}

// The writer itself, in a child under the same limit: the failed write comes
// back with the system's reason, and neither the file nor a temporary one is
// left.
TEST(ResourceLimits, TheAtomicWriterReportsTheFileSizeLimit) {
  ScratchDir dir;
  const std::string path = dir.file("big.bin");
  const ChildRun run = tessel_test::runInChild(
      [&] {
        const rlimit limit = {1024, 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        tessel::ignoreFileSizeLimitSignal();
        const std::string bytes(4096, 'x');
        std::string reason;
        if (tessel::replaceFileAtomically(path, bytes.data(), bytes.size(), &reason)) return 0;
        std::printf("%s\n", reason.c_str());
        return 1;
      },
      tessel_test::quietChild());
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.output.find("File too large"), std::string::npos) << run.output;
  EXPECT_TRUE(tessel_test::filesUnder(dir.path()).empty());
}

}  // namespace
