// The report of a calibration run on the rig: its dot counts against the
// dots the rig hid and displaced, its residual figures against the point
// listings, and its plots.
#include "calibration/bitcodecal_command.h"
#include "calibration/calibration_report.h"
#include "calibration/calibration_report_plots.h"

#include "rig/rig_directory.h"
#include "rig/rig_test_scenes.h"
#include "support/paths.h"
#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

using namespace tessel;
using namespace tessel_test;

namespace {

constexpr int32_t kDots = 150;
constexpr int32_t kHidden = 6;
constexpr int32_t kDisplaced = 5;

struct ReportRun {
  ScratchDir scratch;
  std::string out;
  std::string printed;
  Json::Value report;
  std::set<int> displacedIds;
};

// One calibration of the small scene with hidden and displaced dots, run as
// the command line runs it; the report is read back with the JSON library.
void RunOnce(ReportRun& run) {
  const RigScene scene = smallRigScene(kDots);
  RigRenderOptions options;
  options.hiddenDots = kHidden;
  options.displacedDots = kDisplaced;
  const std::string dir = run.scratch.file("rig");
  run.out = run.scratch.file("out");
  RigRenderReport rendered;
  ASSERT_TRUE(writeRigDirectory(scene, options, RigCalibrationSetup(), dir, &rendered));
  for (const RigVisibility& v : rendered.visibility) ASSERT_EQ(v.inside, kDots - kHidden);  // none cut by the edge
  for (size_t i = 0; i < rendered.plan.fates.size(); ++i) {
    if (rendered.plan.fates[i] == RigDotFate::kDisplaced) run.displacedIds.insert(int(i + 1));
  }
  ASSERT_EQ(run.displacedIds.size(), size_t(kDisplaced));

  run.printed = printed([&] {
    EXPECT_EQ(runBitCodeCalibrationCommand(dir, dir, run.out, joinPath(dir, kRigParamsFile),
                                           joinPath(dir, kRigHeadsetFile), "left"),
              0);
  });
  std::ifstream in(joinPath(CalibrationReportDir(run.out, "left"), "report.json"));
  ASSERT_TRUE(in.good()) << run.printed;
  Json::CharReaderBuilder builder;
  std::string errors;
  ASSERT_TRUE(Json::parseFromStream(builder, in, &run.report, &errors)) << errors;
}

// One run serves every test of this file.
const ReportRun& SharedRun() {
  static ReportRun run;
  static const bool ran = (RunOnce(run), true);
  (void)ran;
  return run;
}

// Residual lengths of a point listing: columns 5-6 minus columns 7-8.
std::vector<double> ListingLengths(const std::string& path) {
  std::vector<double> lengths;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    double v[8];
    for (double& value : v) fields >> value;
    lengths.push_back(std::hypot(v[4] - v[6], v[5] - v[7]));
  }
  return lengths;
}

TEST(CalibrationReport, CountsTheDotsTheRigHidAndDisplaced) {
  const ReportRun& run = SharedRun();
  ASSERT_EQ(run.report["eye"].asString(), "left");
  for (const char* channel : {"red", "green", "blue"}) {
    SCOPED_TRACE(channel);
    const Json::Value& dots = run.report["channels"][channel]["dots"];
    EXPECT_EQ(dots["pattern"].asInt(), kDots);
    EXPECT_EQ(dots["found"].asInt(), kDots - kHidden);
    EXPECT_EQ(dots["identified"].asInt(), kDots - kHidden);
    EXPECT_EQ(dots["used"].asInt(), kDots - kHidden - kDisplaced);
    std::set<int> dropped;
    for (const Json::Value& dot : dots["dropped"]) {
      const std::string reason = dot["reason"].asString();
      EXPECT_TRUE(reason == "misidentified" || reason == "outlier") << reason;
      dropped.insert(dot["id"].asInt());
    }
    EXPECT_EQ(dropped, run.displacedIds);
  }
}

// The report's residual figures are the listing's residuals summarised:
// RMS, median (mean of the middle two of an even count), nearest-rank 95th
// percentile and the largest (the listing prints 6 decimals).
TEST(CalibrationReport, ResidualFiguresMatchThePointListings) {
  const ReportRun& run = SharedRun();
  for (const char* channel : {"red", "green", "blue"}) {
    SCOPED_TRACE(channel);
    std::vector<double> lengths =
        ListingLengths(joinPath(joinPath(joinPath(run.out, "solvepts"), "left"), std::string("solve_pts_") + channel + ".txt"));
    ASSERT_EQ(lengths.size(), size_t(kDots - kHidden - kDisplaced));
    std::sort(lengths.begin(), lengths.end());
    double sum2 = 0.0;
    for (double l : lengths) sum2 += l * l;
    const size_t n = lengths.size();
    const Json::Value& r = run.report["channels"][channel]["residuals_px"];
    EXPECT_NEAR(r["rms"].asDouble(), std::sqrt(sum2 / n), 2e-6);
    EXPECT_NEAR(r["max"].asDouble(), lengths.back(), 2e-6);
    const double median = n % 2 ? lengths[n / 2] : (lengths[n / 2 - 1] + lengths[n / 2]) / 2.0;
    EXPECT_NEAR(r["median"].asDouble(), median, 2e-6);
    EXPECT_NEAR(r["p95"].asDouble(), lengths[size_t(std::ceil(0.95 * n)) - 1], 2e-6);
    EXPECT_EQ(run.displacedIds.count(r["max_dot_id"].asInt()), 0u);
    EXPECT_GT(r["max_dot_id"].asInt(), 0);
    // The same residuals in the photograph and as angles: small, not zero.
    for (const char* unit : {"residuals_camera_px", "residuals_arcmin"}) {
      const Json::Value& other = run.report["channels"][channel][unit];
      EXPECT_GT(other["rms"].asDouble(), 0.0) << unit;
      EXPECT_LE(other["rms"].asDouble(), other["max"].asDouble()) << unit;
    }
    const Json::Value& u = run.report["channels"][channel]["uncertainty_px"];
    EXPECT_GT(u["rms"].asDouble(), 0.0);
    EXPECT_LE(u["rms"].asDouble(), u["max"].asDouble());
    EXPECT_FALSE(run.report["channels"][channel]["camera_uncertainty_included"].asBool());
    EXPECT_EQ(run.report["channels"][channel]["solver"]["termination"].asString(), "CONVERGENCE");
  }
}

// The summary comes after the saved configuration and before the final line.
TEST(CalibrationReport, SummaryPrecedesTheFinalLine) {
  const ReportRun& run = SharedRun();
  const size_t saved = run.printed.find("Saved HMD calibration file:");
  const size_t summary = run.printed.find("Calibration report:  ");
  const size_t done = run.printed.find("TESSEL CALIBRATION SOLVE DONE");
  ASSERT_NE(summary, std::string::npos);
  EXPECT_LT(saved, summary);
  EXPECT_LT(summary, done);
  EXPECT_NE(run.printed.find("    green  139 of 150 dots used, 5 dropped;"), std::string::npos);
}

// Every plot is written at the stated size and shows more than its frame:
// many colours, and ink over a good part of the plotting area.
TEST(CalibrationReport, PlotsAreWrittenAndShowSomething) {
  const ReportRun& run = SharedRun();
  const std::string dir = CalibrationReportDir(run.out, "left");
  const Json::Value& plots = run.report["plots"];
  ASSERT_EQ(plots.size(), 7u);
  for (const Json::Value& name : plots) {
    SCOPED_TRACE(name.asString());
    const cv::Mat image = cv::imread(joinPath(dir, name.asString()), cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.cols, kReportPlotWidth);
    EXPECT_EQ(image.rows, kReportPlotHeight);
    std::set<int> colours;
    for (int r = 0; r < image.rows; r += 3) {
      for (int c = 0; c < image.cols; c += 3) {
        const cv::Vec3b p = image.at<cv::Vec3b>(r, c);
        colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
      }
    }
    EXPECT_GT(colours.size(), 50u);
    cv::Mat grey;
    cv::cvtColor(image(cv::Rect(110, 90, 600, 500)), grey, cv::COLOR_BGR2GRAY);
    EXPECT_GT(cv::countNonZero(grey < 200), 2000);
  }
}

}  // namespace
