/*
 * Tests reading calibration parameters from JSON. Each case writes a document to a scratch file
 * and reads it with ReadCalibParams while capturing what it prints. The result is then compared
 * field by field with a default record, changed as the case expects. Accepted documents must print
 * nothing, and unknown model names warn and fall back to no model. Rejected documents print their
 * own error line followed by the general one and read as no record; unparsable or missing files
 * print one parse error.
 */
#include "calibration/calib_params.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

using namespace tessel;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

using tessel_test::printed;

// Compares every field with EXPECT_EQ, doubles exactly, so a value read at float precision must be
// expected the same way, as with double(0.3f) below.
void expectSameParams(const CalibParams& actual, const CalibParams& expected) {
  EXPECT_EQ(actual.eyeball_camera, expected.eyeball_camera);
  EXPECT_EQ(actual.distortion_model, expected.distortion_model);
  EXPECT_EQ(actual.dot_brightness_threshold, expected.dot_brightness_threshold);
  EXPECT_EQ(actual.dot_diameter, expected.dot_diameter);
  EXPECT_EQ(actual.dot_separation, expected.dot_separation);
  EXPECT_EQ(actual.use_loss_function, expected.use_loss_function);
  EXPECT_EQ(actual.loss_function_parameter, expected.loss_function_parameter);
  EXPECT_EQ(actual.eyeball_rotation_estimate, expected.eyeball_rotation_estimate);
  EXPECT_EQ(actual.calibrate_eye_to_head, expected.calibrate_eye_to_head);
  EXPECT_EQ(actual.eyeballcamera_from_head, expected.eyeballcamera_from_head);
  EXPECT_EQ(actual.subpixel_offsets, expected.subpixel_offsets);
  EXPECT_EQ(actual.green_only_calibration, expected.green_only_calibration);
  EXPECT_EQ(actual.enable_outlier_rejection, expected.enable_outlier_rejection);
  EXPECT_EQ(actual.max_outliers_to_reject, expected.max_outliers_to_reject);
  EXPECT_EQ(actual.outlier_error_threshold, expected.outlier_error_threshold);
  EXPECT_EQ(actual.inverse_round_trip_limit, expected.inverse_round_trip_limit);
  EXPECT_EQ(actual.max_fit_residual, expected.max_fit_residual);
  EXPECT_EQ(actual.max_fit_residual_rms, expected.max_fit_residual_rms);
  EXPECT_EQ(actual.min_fit_dot_share, expected.min_fit_dot_share);
}

// Every call writes to the same params.json in the directory, replacing the previous case's
// document; out receives everything the read printed.
std::optional<CalibParams> readText(const ScratchDir& dir, const std::string& text, std::string& out) {
  const std::string path = dir.file("params.json");
  writeBytes(path, text);
  std::optional<CalibParams> params;
  out = printed([&] { params = ReadCalibParams(path); });
  return params;
}

// Reads the full parameters file from the test data directory named by TESSEL_TEST_DATA.
TEST(CalibParamsFile, ReadsEveryKey) {
  std::optional<CalibParams> params;
  const std::string out =
      printed([&] { params = ReadCalibParams(std::string(TESSEL_TEST_DATA) + "/calibration/params_full.json"); });
  EXPECT_EQ(out, "");
  ASSERT_TRUE(params);
  // Fields not set here are expected to keep the values a default CalibParams holds.
  CalibParams expected;
  expected.eyeball_camera = "cam_7";
  expected.distortion_model = DISTORT_DPOLY4_QUADRATIC_TILT;
  expected.dot_brightness_threshold = 20;
  expected.dot_diameter = 9;
  expected.dot_separation = 31;
  expected.use_loss_function = true;
  // Expected at float precision: 0.3f widened to double, not the double 0.3.
  expected.loss_function_parameter = double(0.3f);
  expected.eyeball_rotation_estimate = {0.1f, -0.2f, 3.0f};
  expected.calibrate_eye_to_head = true;
  expected.eyeballcamera_from_head = {{{0.01, 0.02, 0.03}, {-0.01, -0.02, -0.03}}};
  expected.subpixel_offsets = {{{0.3, -0.1}, {0.0, 0.0}, {-0.3, 0.1}}};
  expected.green_only_calibration = true;
  expected.enable_outlier_rejection = true;
  expected.max_outliers_to_reject = 12;
  expected.outlier_error_threshold = 2.5;
  expectSameParams(*params, expected);
}

// Each case: a document, and how the record it reads differs from the
// defaults.
struct AcceptedCase {
  const char* json;
  std::function<void(CalibParams&)> change;
};

// Null, strings and wrong types mostly leave the default, numbers are truncated toward zero into
// integers, and model names match regardless of letter case.
TEST(CalibParamsFile, ReadingConventions) {
  // Worked values in the cases: 25.9 reads as 25. 3000000000 lies beyond int range and leaves the
  // threshold at its default. 0.1 for outlier_error_threshold comes back as its float rounding
  // widened to double, and a numeric eyeball_camera of 12 reads as the string "12".
  const AcceptedCase cases[] = {
      {"{}", [](CalibParams&) {}},
      {"null", [](CalibParams&) {}},
      {"{\"loss_function_parameter\": null}", [](CalibParams& p) { p.loss_function_parameter = 0.0; }},
      {"{\"loss_function_parameter\": \"2\"}", [](CalibParams&) {}},
      {"{\"outlier_error_threshold\": 0.1}",
       [](CalibParams& p) { p.outlier_error_threshold = 0.100000001490116119384765625; }},
      {"{\"distortion_model\": []}", [](CalibParams&) {}},
      {"{\"distortion_model\": \"distort_poly3\"}", [](CalibParams& p) { p.distortion_model = DISTORT_POLY3; }},
      {"{\"distortion_model\": \"Distort_None\"}", [](CalibParams& p) { p.distortion_model = DISTORT_NONE; }},
      {"{\"dot_brightness_threshold\": 3000000000}", [](CalibParams&) {}},
      {"{\"dot_brightness_threshold\": 25.9}", [](CalibParams& p) { p.dot_brightness_threshold = 25; }},
      {"{\"dot_brightness_threshold\": 244}", [](CalibParams& p) { p.dot_brightness_threshold = 244; }},
      {"{\"max_outliers_to_reject\": true, \"dot_separation\": -7.9}",
       [](CalibParams& p) {
         // true converts to 1 and -7.9 truncates toward zero to -7; a negative separation is
         // accepted as read.
         p.max_outliers_to_reject = 1;
         p.dot_separation = -7;
       }},
      {"{\"eyeball_camera\": 12}", [](CalibParams& p) { p.eyeball_camera = "12"; }},
      // Flags go through integer conversion: 0.5 is 0, an out-of-range
      // number is not convertible.
      {"{\"use_loss_function\": 0.5, \"calibrate_eye_to_head\": 2, \"green_only_calibration\": \"yes\", "
       "\"enable_outlier_rejection\": 5000000000}",
       [](CalibParams& p) { p.calibrate_eye_to_head = true; }},
      {"{\"eyeball_rotation_estimate\": [0.1, \"x\", null, 9]}",
       [](CalibParams& p) { p.eyeball_rotation_estimate = {0.1f, 0.0f, 0.0f}; }},
      {"{\"eyeball_rotation_estimate\": null, \"eyeballcamera_from_head\": null, \"subpixel_offsets\": null}",
       [](CalibParams&) {}},
      {"{\"eyeballcamera_from_head\": {\"left\": [0.1, 0, 0]}}",
       [](CalibParams& p) { p.eyeballcamera_from_head[0] = {0.1, 0.0, 0.0}; }},
      {"{\"eyeballcamera_from_head\": {\"right\": [1, [2]], \"left\": null}}",
       [](CalibParams& p) { p.eyeballcamera_from_head[1] = {1.0, 0.0, 0.0}; }},
      {"{\"subpixel_offsets\": [[0.3, 0], [0, 0], [-0.3, 0]]}",
       [](CalibParams& p) { p.subpixel_offsets = {{{0.3, 0.0}, {0.0, 0.0}, {-0.3, 0.0}}}; }},
      {"{\"subpixel_offsets\": [[0.5], null]}", [](CalibParams& p) { p.subpixel_offsets[0] = {0.5, 0.0}; }},
      {"{\"subpixel_offsets\": [[0, 0], [0, \"0.25\"]]}", [](CalibParams&) {}},
      {"{\"inverse_round_trip_limit\": 0.2}", [](CalibParams& p) { p.inverse_round_trip_limit = 0.2; }},
      {"{\"inverse_round_trip_limit\": \"0.2\"}", [](CalibParams&) {}},
  };
  ScratchDir dir;
  // Rotation and offset arrays take numbers by position, read anything else as 0 and ignore extra
  // entries: [0.1, "x", null, 9] reads as {0.1, 0, 0}. A string "0.25" in green's offset reads as
  // 0, which keeps green centred and the document accepted.
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.json);
    std::string out;
    const std::optional<CalibParams> params = readText(dir, c.json, out);
    EXPECT_EQ(out, "");
    // ASSERT ends this test at the first rejected document, so later cases are then not checked.
    ASSERT_TRUE(params);
    // Each case starts from a default record, so its lambda names only the fields the document
    // changes.
    CalibParams expected;
    c.change(expected);
    expectSameParams(*params, expected);
  }
}

// A name that matches no model kind (the empty name of null included) reads
// as no model, and says so.
TEST(CalibParamsFile, UnknownModelNamesWarn) {
  // A number given as a model name is printed in its text form, as 11 shows, and a null is printed
  // as the empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"{\"distortion_model\": \"DPOLY3\"}", "DPOLY3"},
      {"{\"distortion_model\": 11}", "11"},
      {"{\"distortion_model\": null}", ""},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    std::string out;
    const std::optional<CalibParams> params = readText(dir, c.first, out);
    ASSERT_TRUE(params);
    // The warning does not reject the document: the record is still returned, with no model.
    EXPECT_EQ(params->distortion_model, DISTORT_NONE);
    EXPECT_EQ(out, std::string("WARNING:  Calibration parameter \"distortion_model\" is \"") + c.second +
                       "\", which names no distortion model: the display is calibrated with none.\n");
  }
}

// Every rejection prints its own error line, then the shared "Invalid calibration parameters"
// line, and returns no record.
TEST(CalibParamsFile, RejectedDocuments) {
  const std::string invalid = "ERROR:  Invalid calibration parameters.\n";
  const std::string offsetArrays = "ERROR:  Calibration parameter \"subpixel_offsets\" must be an array of three "
                                   "arrays [x, y].\n" + invalid;
  const std::string fromHeadObject = "ERROR:  Calibration parameter \"eyeballcamera_from_head\" must be an object "
                                     "with members \"left\" and \"right\".\n" + invalid;
  const std::string roundTripLimit =
      "ERROR:  Calibration parameter \"inverse_round_trip_limit\" must be a positive number of display pixels.\n" +
      invalid;
  const std::string residualLimits =
      "ERROR:  Calibration parameters \"max_fit_residual\" and \"max_fit_residual_rms\" must be above 0.\n" + invalid;
  const std::string dotShare = "ERROR:  Calibration parameter \"min_fit_dot_share\" must lie in 0 ... 1.\n" + invalid;
  // The green offset is the second of the three pairs. A nonzero y of 0.25, or true in place of x,
  // trips the green-centred check, while offsets in the other pairs are accepted.
  const std::pair<const char*, std::string> cases[] = {
      {"{\"subpixel_offsets\": [[0.3, 0], [0, 0.25], [-0.3, 0]]}",
       "ERROR:  Sub-pixel pattern currently must be centered on green (i.e. green sub-pixel offset must be "
       "zero).\n" + invalid},
      {"{\"subpixel_offsets\": [[0, 0], [true, 0]]}",
       "ERROR:  Sub-pixel pattern currently must be centered on green (i.e. green sub-pixel offset must be "
       "zero).\n" + invalid},
      {"{\"eyeball_rotation_estimate\": {}}",
       "ERROR:  Calibration parameter \"eyeball_rotation_estimate\" must be an array [x, y, z].\n" + invalid},
      {"{\"eyeball_rotation_estimate\": 0}",
       "ERROR:  Calibration parameter \"eyeball_rotation_estimate\" must be an array [x, y, z].\n" + invalid},
      {"{\"eyeballcamera_from_head\": []}", fromHeadObject},
      {"{\"eyeballcamera_from_head\": \"left\"}", fromHeadObject},
      {"{\"eyeballcamera_from_head\": {\"left\": [0, 0, 0], \"right\": {\"x\": 1}}}",
       "ERROR:  Calibration parameter \"eyeballcamera_from_head.right\" must be an array [x, y, z].\n" + invalid},
      {"{\"subpixel_offsets\": {\"red\": [1, 2]}}", offsetArrays},
      {"{\"subpixel_offsets\": [[0, 0], [0, 0], 7]}", offsetArrays},
      // A structure error comes before the green offset is looked at.
      {"{\"subpixel_offsets\": [[0, 0], [0, 0.5]], \"eyeballcamera_from_head\": 1}", fromHeadObject},
      {"[1, 2]", "ERROR:  Calibration parameters must be a JSON object.\n" + invalid},
      // Every threshold a pixel must exceed lies in 0 ... 254: the bit
      // images' and, 10 above it, the all-dots image's.
      {"{\"dot_brightness_threshold\": -1000}",
       "ERROR:  Calibration parameter \"dot_brightness_threshold\" of -1000 is outside 0 to 244.\n" + invalid},
      {"{\"dot_brightness_threshold\": 245}",
       "ERROR:  Calibration parameter \"dot_brightness_threshold\" of 245 is outside 0 to 244.\n" + invalid},
      {"{\"inverse_round_trip_limit\": 0}", roundTripLimit},
      {"{\"inverse_round_trip_limit\": -0.05}", roundTripLimit},
      {"{\"inverse_round_trip_limit\": null}", roundTripLimit},
      {"{\"max_fit_residual\": 0}", residualLimits},
      {"{\"max_fit_residual_rms\": -0.5}", residualLimits},
      {"{\"min_fit_dot_share\": 1.5}", dotShare},
      {"{\"min_fit_dot_share\": -0.01}", dotShare},
  };
  ScratchDir dir;
  // The round-trip limit fails for 0, -0.05 and null, though ReadingConventions shows a string for
  // it is simply ignored. min_fit_dot_share accepts 1 in FitQualityLimits but rejects 1.5 and
  // -0.01.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    std::string out;
    // A rejected document yields an empty optional, which tests as false.
    EXPECT_FALSE(readText(dir, c.first, out));
    EXPECT_EQ(out, c.second);
  }
}

// A file that is empty, cut off mid-object, or holds only a UTF-8 byte-order mark fails to parse.
// A missing file gives the same message with its own path.
TEST(CalibParamsFile, UnreadableFiles) {
  ScratchDir dir;
  for (const char* text : {"", "{\"dot_diameter\": 3", "\xEF\xBB\xBF"}) {
    std::string out;
    EXPECT_FALSE(readText(dir, text, out));
    EXPECT_EQ(out, "ERROR:  Could not parse calibration params JSON file " + dir.file("params.json") + ".\n");
  }
  const std::string missing = dir.file("missing.json");
  std::optional<CalibParams> params;
  const std::string out = printed([&] { params = ReadCalibParams(missing); });
  EXPECT_FALSE(params);
  EXPECT_EQ(out, "ERROR:  Could not parse calibration params JSON file " + missing + ".\n");
}

}  // namespace

// Checks the defaults first, then reads back exactly a set of in-range limits that includes
// min_fit_dot_share at its upper bound of 1.
TEST(CalibParamsFile, FitQualityLimits) {
  ScratchDir dir;
  std::string out;
  // Absent: 2 and 0.5 display pixels, three quarters of the dots.
  std::optional<CalibParams> params = readText(dir, "{}", out);
  ASSERT_TRUE(params);
  EXPECT_EQ(params->max_fit_residual, 2.0);
  EXPECT_EQ(params->max_fit_residual_rms, 0.5);
  EXPECT_EQ(params->min_fit_dot_share, 0.75);
  params = readText(dir, "{\"max_fit_residual\": 0.75, \"max_fit_residual_rms\": 0.125, \"min_fit_dot_share\": 1}", out);
  // On failure this prints what the read printed, so the error line shows the reason.
  ASSERT_TRUE(params) << out;
  EXPECT_EQ(params->max_fit_residual, 0.75);
  EXPECT_EQ(params->max_fit_residual_rms, 0.125);
  EXPECT_EQ(params->min_fit_dot_share, 1.0);
}
