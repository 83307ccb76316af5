// Whole-file behaviour of the headset configuration: each fixture is loaded
// and saved, and the saved text is compared byte for byte with the text the
// writing rules give for it.
#include "headset/headset_config.h"
#include "test_support/directory_listing.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>


#include <string>
#include <vector>

using namespace tessel;
using tessel_test::readBytes;
using tessel_test::ScratchDir;

namespace {

const std::string kCases = std::string(TESSEL_TEST_DATA) + "/headset/cases/";
const std::string kCorpus = std::string(TESSEL_TEST_DATA) + "/headset/corpus/";

// Loads the file, saves it into dir under name and returns the saved text.
std::string loadAndSave(const std::string& path, const ScratchDir& dir, const std::string& name) {
  HeadsetConfig config;
  std::string error;
  if (!loadHeadsetConfig(config, error, path)) {
    ADD_FAILURE() << path << ": " << error;
    return std::string();
  }
  const std::string saved = dir.file(name);
  if (!saveHeadsetConfig(config, saved)) ADD_FAILURE() << "could not save " << saved;
  return readBytes(saved);
}

std::string withoutRevision(const std::string& text) {
  std::string kept;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    if (line.rfind("   \"revision\" : ", 0) != 0) kept += line;
    start = end;
  }
  return kept;
}

// The configuration files in a directory, leaving out expected outputs.
std::vector<std::string> inputFiles(const std::string& directory) {
  std::vector<std::string> names;
  for (const std::string& name : tessel_test::entryNames(directory)) {
    const bool isJson = name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0;
    const bool isExpected = name.find(".saved.json") != std::string::npos;
    if (isJson && !isExpected) names.push_back(name);
  }
  return names;
}

TEST(HeadsetConfigFiles, SavedTextIsExactlyWhatTheWritingRulesGive) {
  const char* const cases[] = {
      "empty_object",            // unknown class, legacy layout: IMU vectors at the root
      "legacy_hmd_minimal",      // "minimum_ipd_step" -1, revision 7 saved as 8
      "hmd_pose_layout_display", // EDID ids as text, frequency, colour multipliers, IPD range
      "hmd_legacy_numbers",      // EDID ids as numbers, one window clears the right EDID
      "hmd_display_settings",    // correction, compression, IPD default only, USB, audio, "head"
      "controller_identity",     // hmd-only members dropped, carried values, low bits of uint16
      "eye_records",             // completion, inverse, scanout shorthand, inactive scanout
      "eye_colour_models",       // red differs: red and blue both written
      "imu_pose_layout",         // "imu" object with the non-default vector only
      "imu_legacy_layout",       // the same vector at the root, with the other three
      "imu_axes",                // three-axis IMU pose kept in its form
      "imu_axes_not_perpendicular",
      "pose_layout_kept",        // nothing else names the pose-object layout
      "sensor_model",            // normals made unit outside the band, counting channel map left out
      "sensor_model_channel_map",
      "sensor_model_without_normals",
      "tracked_camera_angles",   // identity head_from_camera: pose from pitch/roll/yaw
      "tracked_cameras_single",  // one camera in a list is written as "tracked_camera"
      "dual_cameras",            // left/right names, offset pose, isps drivers only
      "last_eye_beyond_right",   // eNUM_EYES kept, no third eye read or written
      "first_eye_after_last",    // no eye at all
  };
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  for (const char* name : cases) {
    SCOPED_TRACE(name);
    const std::string saved = loadAndSave(kCases + name + ".json", dir, std::string(name) + ".json");
    EXPECT_EQ(saved, readBytes(kCases + name + ".saved.json"));
  }
}

// Saving what was loaded from a saved file gives the same text again, with
// only the revision raised.
TEST(HeadsetConfigFiles, ASavedFileSavesAgainUnchangedButForItsRevision) {
  std::vector<std::string> paths;
  for (const std::string& name : inputFiles(kCases)) paths.push_back(kCases + name);
  for (const std::string& name : inputFiles(kCorpus)) paths.push_back(kCorpus + name);
  ASSERT_FALSE(inputFiles(kCorpus).empty()) << "corpus not found";

  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string first = loadAndSave(path, dir, "first.json");
    const std::string second = loadAndSave(dir.file("first.json"), dir, "second.json");
    EXPECT_EQ(withoutRevision(second), withoutRevision(first));
    EXPECT_NE(second, first);  // the revision went up
  }
}

}  // namespace
