// Writing a calibration's report (calibration_report.h) as the calibration
// runs. The report is begun once the rough fit is known, told of each
// channel's final fit as soon as it is made, and finished once the headset
// configuration is saved. Until it is finished it is only computed, on a
// thread of its own beside the calibration: the uncertainty estimate on the
// tool's threads, each channel's part as soon as its fit is known, and the
// plots drawn and encoded in memory. Nothing is written or printed before
// FinishCalibrationReport, and a report that is never finished leaves no
// trace: whatever the timing, the files and the lines are those of making
// the whole report after the save.
#pragma once

#include "calibration/calibration_stages.h"
#include "calibration/display_calibrator.h"
#include "headset/eye_config.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessel {

// A report in the making; dropping it unfinished abandons it (it waits for
// its thread to stop, which stops as soon as it waits for a fit).
class ReportInProgress;
struct ReportInProgressDeleter {
  void operator()(ReportInProgress* report) const;
};
using ReportInProgressPtr = std::unique_ptr<ReportInProgress, ReportInProgressDeleter>;

// Begins the report of the calibration of `eye` ("left" or "right");
// dotDiameter is the diameter the dots were drawn with (display pixels, 0
// unknown). The calibrator's pairs and dot ids must stay as they are once
// the report is told of a fit that uses them. The camera's standard
// deviations are used when the fits' camera carries them. On one thread
// (toolThreadCount), or without a thread to start, the report is computed
// when it is finished.
ReportInProgressPtr BeginCalibrationReport(const std::string& eye, const DisplayCalibrator& calibrator,
                                           int32_t dotDiameter);

// Tells the report the rough fit (with its pairs, as CalibrationSolveResult
// holds it), once, from any thread; nothing is computed before.
void ReportRoughFit(ReportInProgress& report, const DisplayFit& rough);

// Tells the report a channel's final fit and the ids of its rejected
// outliers, once per channel, from any thread (as ChannelFitted).
void ReportChannelFitted(ReportInProgress& report, int32_t channel, const DisplayFit& fit,
                         const std::vector<int32_t>& outlierIds);

// Finishes a report told of the rough fit and every channel's final fit, of
// a calibration
// saved as eyeConfig with the calibrator's dot accounting completed
// (AccountFinalFits): writes report.json and the plots into
// CalibrationReportDir(outputDir, eye) (made when missing; every file
// replaced atomically) and prints the summary. False, with a warning line,
// when any of it fails (the uncertainty cannot be estimated, a file cannot
// be written).
bool FinishCalibrationReport(ReportInProgress& report, const std::string& outputDir,
                             const DisplayCalibrator& calibrator, const DisplayFit& rough,
                             const EyeConfig& eyeConfig);

}  // namespace tessel
