// Faults while tessel writes its files: a full device (every write through
// the write-failure hook fails as ENOSPC would), no /proc to name an unnamed
// temporary file through, a save interrupted by the process being killed or
// signalled, and files this user may not replace. The old file stays as it
// was, no temporary file is left behind, and the error line names the file. (Directories tessel may
// not write to are covered, through the binary, by the table of
// docs/bad-inputs.md.)
#include "calibration/bitcodecal_command.h"
#include "calibration/calibration_stages.h"
#include "calibration/calibration_stages_scene.h"
#include "camera/camera_operations.h"
#include "display/compose_over.h"
#include "display/predistortion.h"
#include "display/terminal.h"
#include "dots/bitcode_images.h"
#include "dots/dart_throwing.h"
#include "dots/dot_pattern.h"
#include "test_support/captured_output.h"
#include "test_support/directory_listing.h"
#include "test_support/child_process.h"
#include "headset/add_inverses.h"
#include "rig/rig_directory.h"
#include "rig/rig_test_scenes.h"
#include "support/paths.h"
#include "support/atomic_file.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tessel_test::readBytes;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

const std::string kInputs = TESSEL_TEST_DATA "/bad_inputs/";
const char kOld[] = "old contents";

bool hasLineWith(const std::string& output, const std::string& text) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// One writer of tessel: the files it needs in the directory, the call, and
// the file it writes (relative to the directory; created beforehand with
// old contents unless it is a directory of images).
struct Writer {
  const char* what;
  std::vector<const char*> inputs;
  const char* output;
  std::function<void(const std::string& dir)> run;
};

std::string in(const std::string& dir, const char* name) { return dir + "/" + name; }

const tessel::ImagePose kPose = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1};

// The headset configuration of the scratch directory, viewed with kPose.
tessel::ViewOptions posedView(const std::string& dir, double imageWidth, double ipd) {
  tessel::ViewOptions view;
  view.headsetConfigPath = in(dir, "hmd.json");
  view.imagePose = kPose;
  view.imageWidth = imageWidth;
  view.ipd = ipd;
  return view;
}

std::vector<Writer> writers() {
  return {
      {"JSON dot file", {"dots.bin"}, "out.json",
       [](const std::string& d) { tessel::convertBinaryDotsToJson(in(d, "dots.bin"), in(d, "out.json"), 64, 48); }},
      {"binary dot file", {"dots.json"}, "out.bin",
       [](const std::string& d) { tessel::convertJsonDotsToBinary(in(d, "dots.json"), in(d, "out.bin")); }},
      {"generated pattern", {}, "out.json",
       [](const std::string& d) { tessel::makeDotPattern(in(d, "out.json"), 64, 48, 20); }},
      {"capture images", {"dots.json"}, "captures/left/bb_darts_green_all.png",
       [](const std::string& d) { tessel::makeBitCodeImages(in(d, "dots.json"), in(d, "captures"), 5); }},
      {"undistorted image", {"camera.json", "photo.png"}, "out.png",
       [](const std::string& d) {
         tessel::runUndistortOperation(in(d, "camera.json"), in(d, "photo.png"), in(d, "out.png"));
       }},
      {"field-of-view image", {"camera.json", "photo.png"}, "out.png",
       [](const std::string& d) {
         tessel::runDrawFovOperation(90, in(d, "camera.json"), in(d, "photo.png"), in(d, "out.png"));
       }},
      {"composed image", {"overlay.png", "photo.png"}, "out.png",
       [](const std::string& d) { tessel::composeOver(in(d, "overlay.png"), in(d, "photo.png"), in(d, "out.png")); }},
      {"predistorted image", {"hmd.json", "photo.png"}, "out.png",
       [](const std::string& d) {
         tessel::PredistortionOptions options;
         options.inputPath = in(d, "photo.png");
         options.outputPath = in(d, "out.png");
         options.focalLength = 500.0f;
         tessel::runPredistortion(posedView(d, 0.0, 0.0), options);
       }},
      {"terminal file", {"hmd.json"}, "terminal.bin",
       [](const std::string& d) {
         tessel::makeTerminal(posedView(d, 0.5, 0.064), {8, 4, "", in(d, "terminal.bin"), "", false});
       }},
      {"glyph atlas", {"hmd.json", "font.ttf"}, "atlas.vrfont",
       [](const std::string& d) {
         tessel::makeTerminal(posedView(d, 0.5, 0.064), {8, 4, in(d, "font.ttf"), "", in(d, "atlas.vrfont"), false});
       }},
      {"atlas debug image", {"hmd.json", "font.ttf"}, "atlas.vrfont_debug_left.png",
       [](const std::string& d) {
         tessel::makeTerminal(posedView(d, 0.5, 0.064), {8, 4, in(d, "font.ttf"), "", in(d, "atlas.vrfont"), true});
       }},
      {"headset configuration", {"hmd.json"}, "hmd.json",
       [](const std::string& d) { tessel::addInverses(in(d, "hmd.json")); }},
  };
}

// True when the writer writes the one file named, not a directory of them.
bool writesOneFile(const Writer& writer) { return std::string(writer.output).find('/') == std::string::npos; }

// The writer's inputs in the directory, and its one file there with old
// contents. The path of the file it writes.
std::string prepareWriter(const Writer& writer, const ScratchDir& dir) {
  for (const char* name : writer.inputs) writeBytes(dir.file(name), readBytes(kInputs + name));
  const std::string output = dir.file(writer.output);
  if (writesOneFile(writer) && !tessel_test::fileExists(output)) writeBytes(output, kOld);
  return output;
}

class WriteFaults : public testing::Test {
 protected:
  void TearDown() override {
    tessel::setWriteFailureHook(nullptr);
    tessel::setReplaceStepHook(nullptr);
  }
};

// Without /proc (a minimal container, a chroot) the finished unnamed
// temporary file cannot be named; every writer then writes a named one.
TEST_F(WriteFaults, EveryWriterWritesWithoutProc) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.what);
    ScratchDir dir;
    const std::string output = prepareWriter(writer, dir);
    const bool single = writesOneFile(writer);
    const std::string old = readBytes(output);

    int linkAttempts = 0;
    tessel::setReplaceStepHook([&](tessel::ReplaceStep step, const std::string&) {
      if (step != tessel::ReplaceStep::LinkingUnnamedFile) return true;
      ++linkAttempts;
      return false;
    });
    const std::string printed = tessel_test::printed([&] { writer.run(dir.path()); });
    tessel::setReplaceStepHook(nullptr);

    EXPECT_GT(linkAttempts, 0) << "the file system has no unnamed temporary files to test with";
    ASSERT_TRUE(tessel_test::fileExists(output)) << printed;
    if (single) {
      EXPECT_NE(readBytes(output), old) << printed;
    }
    for (const auto& file : tessel_test::filesUnder(dir.path())) {
      EXPECT_EQ(file.first.find(".tmp"), std::string::npos) << "left behind: " << file.first;
    }
  }
}

// A file this user could not write in place is not replaced either, though
// the directory would let a rename through: one of mode 0444 (a protected
// calibration), one owned by another user, and one with a second hard link
// (which would keep the old contents). Run as an unprivileged user.
TEST_F(WriteFaults, ProtectedAndHardLinkedFilesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> prepare;  // called after the directory is handed over
    const char* reason;  // empty: the file is replaced
  };
  const Case cases[] = {
      {"writable file", [](const std::string&) {}, ""},
      {"mode 0444", [](const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0444), 0); },
       "it is write-protected"},
      {"owned by another user",
       [](const std::string& path) {
         // The directory stays the child's to write; the file becomes the superuser's.
         ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
         ASSERT_EQ(chmod(path.c_str(), 0644), 0);
       },
       "it is write-protected"},
      {"second hard link", [](const std::string& path) { ASSERT_EQ(link(path.c_str(), (path + ".2").c_str()), 0); },
       "it has 2 hard links, and replacing it would leave its other names with the old contents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "owned by another user" && !tessel_test::runsAsSuperuser()) {
      continue;  // only the superuser can make a file another user's
    }
    ScratchDir dir;
    const std::string path = dir.file("hmd.json");
    writeBytes(path, kOld);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    tessel_test::handToChildUser(dir.path());
    c.prepare(path);
    const std::map<std::string, std::string> before = tessel_test::filesUnder(dir.path());

    const tessel_test::ChildRun run = tessel_test::runInChild(
        [&] {
          std::string reason;
          const bool replaced = tessel::replaceFileAtomically(path, "new", 3, &reason);
          std::printf("%s", reason.c_str());
          return replaced ? 0 : 1;
        },
        tessel_test::quietUnprivilegedChild());
    if (*c.reason == '\0') {
      EXPECT_EQ(run.exitStatus, 0) << run.output;
      EXPECT_EQ(readBytes(path), "new");
    } else {
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.output, c.reason);
      EXPECT_TRUE(tessel_test::filesUnder(dir.path()) == before);
    }
  }
}

// The device fills up at the writer's file: that write fails (every other
// one goes through), the file keeps its old contents, nothing else is left,
// and a line of the output names the file.
TEST_F(WriteFaults, FullDeviceKeepsTheOldFileAndNamesIt) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.what);
    ScratchDir dir;
    const std::string output = prepareWriter(writer, dir);
    const bool single = writesOneFile(writer);
    const std::string old = readBytes(output);
    const std::map<std::string, std::string> before = tessel_test::filesUnder(dir.path());

    tessel::setWriteFailureHook([&](const std::string& path) { return path != output; });
    const std::string printed = tessel_test::printed([&] { writer.run(dir.path()); });
    tessel::setWriteFailureHook(nullptr);

    EXPECT_TRUE(hasLineWith(printed, output)) << printed;
    if (single) {
      EXPECT_EQ(readBytes(output), old);
      // Whatever else the writer made, nothing is left beside the old file.
      std::map<std::string, std::string> after = tessel_test::filesUnder(dir.path());
      for (const auto& file : before) after.erase(file.first);
      for (const auto& file : after) {
        EXPECT_EQ(file.first.find(writer.output), std::string::npos) << "left behind: " << file.first;
      }
    } else {
      EXPECT_FALSE(tessel_test::fileExists(output));
      for (const auto& file : tessel_test::filesUnder(dir.path())) {
        EXPECT_EQ(file.first.find(".tmp"), std::string::npos) << "left behind: " << file.first;
      }
    }
  }
}

// A full device from the first write on: no writer leaves a file it did not
// finish, old or temporary, anywhere in the directory.
TEST_F(WriteFaults, NothingIsLeftWhenNoWriteSucceeds) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.what);
    ScratchDir dir;
    for (const char* name : writer.inputs) writeBytes(dir.file(name), readBytes(kInputs + name));
    const std::map<std::string, std::string> before = tessel_test::filesUnder(dir.path());

    tessel::setWriteFailureHook([](const std::string&) { return false; });
    tessel_test::silently([&] { writer.run(dir.path()); });
    tessel::setWriteFailureHook(nullptr);

    for (const auto& file : tessel_test::filesUnder(dir.path())) {
      if (file.first.back() == '/') continue;  // directories the writer made
      ASSERT_EQ(before.count(file.first), 1u) << "left behind: " << file.first;
      EXPECT_EQ(file.second, before.at(file.first)) << file.first;
    }
  }
}

// A point listing that cannot be written is lost, with a warning naming it;
// the calibration goes on and the old listing stays.
TEST_F(WriteFaults, FullDeviceLosesOnlyThePointListing) {
  ScratchDir dir;
  const std::string listing = dir.file("solve_pts_green.txt");
  writeBytes(listing, kOld);
  tessel::setWriteFailureHook([&](const std::string& path) { return path != listing; });
  tessel::EyeConfig eye;
  bool ok = false;
  const std::string printed = tessel_test::printed([&] {
    ok = tessel::SolveDisplayModel(tessel_test::SceneCalibrator(tessel_test::SceneTruth()), eye, dir.path());
  });
  EXPECT_TRUE(ok) << printed;
  EXPECT_TRUE(hasLineWith(printed, "WARNING:  Could not write the point listing ( " + listing + " )."));
  EXPECT_EQ(readBytes(listing), kOld);
  const std::map<std::string, std::string> files = tessel_test::filesUnder(dir.path());
  EXPECT_EQ(files.size(), 3u);  // the old green listing, the red and blue ones
  EXPECT_EQ(files.count("solve_pts_red.txt") + files.count("solve_pts_blue.txt"), 2u);
}

// A calibration whose headset configuration cannot be saved fails and
// leaves the configuration as it was; listings that cannot be written are
// only warned about.
TEST_F(WriteFaults, FullDeviceDuringACalibration) {
  ScratchDir scratch;
  const std::string dir = scratch.file("rig");
  tessel::RigCalibrationSetup setup;
  setup.greenOnly = true;
  bool rendered = false;
  tessel_test::silently([&] {
    rendered = tessel::writeRigDirectory(tessel_test::smallRigScene(40), tessel::RigRenderOptions(), setup, dir);
  });
  ASSERT_TRUE(rendered);
  const std::string hmd = tessel::joinPath(dir, tessel::kRigHeadsetFile);
  const std::string params = tessel::joinPath(dir, tessel::kRigParamsFile);
  const std::string out = scratch.file("out");
  const std::string listings = out + "/solvepts/left";
  const std::string old = readBytes(hmd);
  const std::map<std::string, std::string> before = tessel_test::filesUnder(dir);

  tessel::setWriteFailureHook([&](const std::string& path) { return path != hmd; });
  int status = -1;
  std::string printed =
      tessel_test::printed([&] { status = tessel::runBitCodeCalibrationCommand(dir, dir, out, params, hmd, "left"); });
  EXPECT_EQ(status, 1) << printed;
  EXPECT_TRUE(hasLineWith(printed, "ERROR:  Could not write hmd file ( " + hmd + " )."));
  EXPECT_TRUE(hasLineWith(printed, "ERROR:  CALIBRATION SOLVE FAILED"));
  EXPECT_TRUE(tessel_test::filesUnder(dir) == before) << "the configuration or its directory changed\n" << printed;

  // The first run wrote the listings; they stay as they were.
  const std::map<std::string, std::string> firstListings = tessel_test::filesUnder(listings);
  EXPECT_EQ(firstListings.size(), 3u);
  tessel::setWriteFailureHook([&](const std::string& path) { return path.find("/solve_pts_") == std::string::npos; });
  printed =
      tessel_test::printed([&] { status = tessel::runBitCodeCalibrationCommand(dir, dir, out, params, hmd, "left"); });
  EXPECT_EQ(status, 0) << printed;
  for (const char* channel : {"red", "green", "blue"}) {
    EXPECT_TRUE(hasLineWith(printed, std::string("WARNING:  Could not write the point listing ( ") + listings +
                                         "/solve_pts_" + channel + ".txt )."))
        << channel;
  }
  EXPECT_TRUE(hasLineWith(printed, "TESSEL CALIBRATION SOLVE DONE"));
  EXPECT_NE(readBytes(hmd), old);
  EXPECT_TRUE(tessel_test::filesUnder(listings) == firstListings);
}

// The process is killed while it writes the headset configuration: the file
// is the old one, whole, and the directory holds nothing else.
TEST(InterruptedSave, KilledWhileWritingLeavesTheOldConfiguration) {
  const char* const configs[] = {
      // nothing to invert: the save follows the read at once
      "hmd.json",
  };
  const std::string withModel =
      "{ \"device_class\": \"hmd\", \"device\": { \"eye_target_width_in_pixels\": 64, "
      "\"eye_target_height_in_pixels\": 48, \"num_windows\": 2, \"last_eye\": \"eEYE_RIGHT\" }, "
      "\"tracking_to_eye_transform\": [ { \"distortion\": { \"type\": \"DISTORT_DPOLY3\", \"coeffs\": [ 0.1 ], "
      "\"r2max\": 1 } }, {} ] }\n";
  std::vector<std::string> texts = {readBytes(kInputs + configs[0]), withModel};
  for (const std::string& text : texts) {
    ScratchDir dir;
    const std::string path = dir.file("hmd.json");
    writeBytes(path, text);
    const tessel_test::ChildRun run = tessel_test::runInChild(
        [&] {
          tessel::setWriteFailureHook([](const std::string&) {
            raise(SIGKILL);
            return true;
          });
          return tessel::addInverses(path) ? 0 : 1;
        },
        tessel_test::quietChild());
    EXPECT_EQ(run.signal, SIGKILL) << run.output;
    EXPECT_EQ(readBytes(path), text);
    // SIGKILL cannot be caught: the empty, unlocked lock file stays, and the
    // next update takes it over.
    const std::map<std::string, std::string> files = tessel_test::filesUnder(dir.path());
    const std::map<std::string, std::string> expected = {{"hmd.json", text}, {"hmd.json.lock", ""}};
    EXPECT_TRUE(files == expected);
    const std::string printed = tessel_test::printed([&] { EXPECT_TRUE(tessel::addInverses(path)); });
    EXPECT_EQ(tessel_test::filesUnder(dir.path()).count("hmd.json.lock"), 0u) << printed;
  }
}

// A terminating signal while the new file has its temporary name (on the
// named-temporary path that is the whole write, where no unnamed file is
// possible or it could not be named; on the other path from the naming to
// the rename): the process ends by that signal, the old configuration is
// whole, and neither the temporary file nor the lock file is left.
TEST(InterruptedSave, SignalWhileTheTemporaryIsNamedLeavesNothing) {
  const std::string text = readBytes(kInputs + std::string("hmd.json"));
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (const bool named : {true, false}) {
      SCOPED_TRACE(std::string(strsignal(signalNumber)) + (named ? ", named temporary" : ", unnamed temporary"));
      ScratchDir dir;
      const std::string path = dir.file("hmd.json");
      writeBytes(path, text);
      const tessel_test::ChildRun run = tessel_test::runInChild(
          [&] {
            const struct rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            tessel::setReplaceStepHook([&](tessel::ReplaceStep step, const std::string& temporary) {
              if (step == tessel::ReplaceStep::LinkingUnnamedFile) return !named;
              if (!tessel_test::fileExists(temporary)) _exit(3);
              kill(getpid(), signalNumber);
              for (int wait = 0; wait < 1000; ++wait) usleep(1000);
              return true;
            });
            return tessel::addInverses(path) ? 0 : 1;
          },
          tessel_test::quietChild());
      EXPECT_EQ(run.signal, signalNumber) << run.output;
      const std::map<std::string, std::string> expected = {{"hmd.json", text}};
      EXPECT_TRUE(tessel_test::filesUnder(dir.path()) == expected);
    }
  }
}

}  // namespace
