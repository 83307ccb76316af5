/*
 * Computes a calibration report beside the calibration and writes it at the end. ReportInProgress
 * holds the fits it is told, per-flag progress, the report being built and its encoded plots. A
 * thread started by BeginCalibrationReport runs compute, which waits for the rough fit and then
 * runs the uncertainty estimate. Hooks in that estimate describe each channel and draw its plots
 * as soon as that channel's fit or estimate is ready. ReportRoughFit and ReportChannelFitted store
 * a fit before marking its flag. FinishCalibrationReport waits for that work, or runs it inline,
 * and only then prints and writes anything.
 */
#include "calibration/calibration_report_writer.h"

#include "calibration/calibration_report.h"
#include "calibration/calibration_report_plots.h"
#include "calibration/projection_uncertainty.h"
#include "support/console.h"
#include "support/done_flags.h"
#include "support/ordered_jobs.h"
#include "support/paths.h"
#include "support/text_files.h"

#include <array>
#include <cstdio>
#include <future>

namespace tessel {

class ReportInProgress {
 public:
  // Flags 0 to 2 are the channels' final fits; flag 3 is the rough fit.
  static constexpr size_t kRoughFlag = 3;

  int32_t dotDiameter = 0;
  const DisplayCalibrator* calibrator = nullptr;
  CalibrationSolveResult fits;  // each fit once told
  DoneFlags fitted{4};          // per channel, then the rough fit: its fit is in `fits`
  DoneFlags described{3};       // per channel: its part of `report` is made (or never will be)
  // Records whether each channel's description was actually made, as opposed to its flag being set
  // after an abandoned wait.
  std::array<bool, 3> channelDescribed = {};

  CalibrationReport report;
  ReportPlots plots;
  bool estimated = false;
  std::string printed;  // what the estimate printed, held back for the finish

  std::future<void> work;
  bool finished = false;

  // Abandoning first makes any pending waitFor in compute return false, so the wait on `work`
  // cannot hang. After a finish, `work` has already been consumed by get().
  ~ReportInProgress() {
    if (!finished) fitted.abandon();
    if (work.valid()) work.wait();
  }

  // The uncertainty estimate with the plots drawn on its threads: the
  // residual plots beside its stages, each as soon as its channel's fit is
  // known, and each channel's uncertainty map as soon as that channel is
  // estimated.
  void compute() {
    // The estimate reads fits.rough, so nothing starts until the rough fit has been stored.
    if (!fitted.waitFor(kRoughFlag, kRoughFlag)) return;  // abandoned
    // Console output from the estimate is captured into `printed` and shown only by
    // FinishCalibrationReport.
    CapturedConsole console;
    UncertaintySideWork sideWork;
    sideWork.channelFitReady = [&](int32_t channel) { return fitted.waitFor(size_t(channel), size_t(channel)); };
    sideWork.stageJobs = kResidualPlotCount;
    sideWork.runBesideStages = [&](size_t plot) {
      if (plot < 3) {
        {
          // The braces limit the Marker to the description, so the flag does not wait on the
          // drawing; channelDescribed records whether the description was made.
          const DoneFlags::Marker marker(described, plot);
          if (!fitted.waitFor(plot, plot)) return;
          DescribeChannelFit(*calibrator, fits.channelFits[plot], fits.outlierIds[plot], int(plot),
                             report.channels[plot]);
          channelDescribed[plot] = true;
        }
        plots[plot] = DrawReportPlot(report, plot);
        return;
      }
      // The histogram reads all three channels' pairs, so it waits for every description flag and
      // is drawn only if all three descriptions were made.
      described.waitFor(0, 2);
      if (channelDescribed[0] && channelDescribed[1] && channelDescribed[2]) plots[plot] = DrawReportPlot(report, plot);
    };
    sideWork.channelDone = [&](int32_t channel) {
      // The uncertainty map draws the channel's fitted dots from its described pairs, so it waits
      // for that channel's description.
      described.waitFor(size_t(channel), size_t(channel));
      if (channelDescribed[size_t(channel)]) {
        plots[kResidualPlotCount + size_t(channel)] = DrawReportPlot(report, kResidualPlotCount + size_t(channel));
      }
    };
    estimated = EstimateProjectionUncertainty(fits, dotDiameter, kUncertaintyGridStep, report.uncertainty, sideWork);
    printed = console.text();
  }
};

// Defined here, where ReportInProgress is a complete type, so the header's unique_ptr can delete
// it.
void ReportInProgressDeleter::operator()(ReportInProgress* report) const { delete report; }

namespace {

void printSummary(const CalibrationReport& report, const std::string& dir) {
  std::printf("Calibration report:  %s\n", joinPath(dir, "report.json").c_str());
  for (int c = 0; c < kCalibrationChannelCount; ++c) {
    const ChannelReport& channel = report.channels[c];
    const ChannelUncertainty& u = report.uncertainty.channels[c];
    std::printf("    %-6s %d of %d dots used, %d dropped;  residual RMS %.4f px, 95 %% %.4f px, max %.4f px (dot %d);"
                "  uncertainty RMS %.4f px (%.4f arcmin), max %.4f px\n",
                CalibrationChannelName(c), channel.dots.used, channel.dots.pattern, int(channel.dots.dropped.size()),
                channel.residualsPx.rms, channel.residualsPx.p95, channel.residualsPx.max, channel.residualsPx.maxDotId,
                u.rmsPixels, u.rmsArcmin, u.maxPixels);
  }
  std::printf("Report plots:\n");
  for (const std::string& plot : report.plots) std::printf("    %s\n", joinPath(dir, plot).c_str());
}

}  // namespace

ReportInProgressPtr BeginCalibrationReport(const std::string& eye, const DisplayCalibrator& calibrator,
                                           int32_t dotDiameter) {
  ReportInProgressPtr report(new ReportInProgress);
  report->dotDiameter = dotDiameter;
  report->calibrator = &calibrator;
  report->report.eye = eye;
  report->report.width = calibrator.width;
  report->report.height = calibrator.height;
  // Without a thread of its own the report is computed when it is finished.
  ReportInProgress* computed = report.get();
  // The lambda captures a raw pointer. It stays valid because the destructor waits for `work`
  // before the object goes away.
  report->work = startOnThreadOfItsOwn([computed] { computed->compute(); });
  return report;
}

void ReportRoughFit(ReportInProgress& report, const DisplayFit& rough) {
  // The fit is stored before the flag is marked, because the computing thread reads fits.rough
  // once it sees the flag.
  report.fits.rough = rough;
  report.fitted.mark(ReportInProgress::kRoughFlag);
}

void ReportChannelFitted(ReportInProgress& report, int32_t channel, const DisplayFit& fit,
                         const std::vector<int32_t>& outlierIds) {
  report.fits.channelFits[size_t(channel)] = fit;
  report.fits.outlierIds[size_t(channel)] = outlierIds;
  report.fitted.mark(size_t(channel));
}

bool FinishCalibrationReport(ReportInProgress& inProgress, const std::string& outputDir,
                             const DisplayCalibrator& calibrator, const DisplayFit& rough,
                             const EyeConfig& eyeConfig) {
  // Set first, so that the destructor does not abandon a report that has been finished.
  inProgress.finished = true;
  if (inProgress.work.valid()) {
    // future::get waits for compute and rethrows any exception it raised.
    inProgress.work.get();
  } else {
    inProgress.compute();
  }
  // The estimate's captured lines are printed here, so the output is the same whatever the timing.
  consolePrintf("%s", inProgress.printed.c_str());
  if (!inProgress.estimated) {
    std::printf("WARNING:  The calibration report could not be made.\n");
    return false;
  }
  CalibrationReport& report = inProgress.report;
  DescribeEyeCalibration(calibrator, rough, eyeConfig, report);
  const std::string dir = CalibrationReportDir(outputDir, report.eye);
  // The "report" folder is ensured before the eye's folder inside it.
  if (!ensureDirectory(joinPath(outputDir, "report")) || !ensureDirectory(dir)) {
    std::printf("WARNING:  Could not create the report directory ( %s ).\n", dir.c_str());
    return false;
  }
  // Plots are written before the JSON, so report.plots lists only the files actually written.
  const bool plotted = WriteReportPlots(inProgress.plots, dir, report.plots);
  const std::string path = joinPath(dir, "report.json");
  const std::string text = writeStyledJson(CalibrationReportToJson(report));
  if (!writeTextFile(path, text)) {
    std::printf("WARNING:  Could not write the calibration report ( %s ).\n", path.c_str());
    return false;
  }
  printSummary(report, dir);
  // report.json and the summary are written even when a plot failed, but a plot failure still
  // makes the result false.
  return plotted;
}

}  // namespace tessel
