#include "calibration/capture_loading.h"

#include "calibration/display_calibrator.h"
#include "calibration/undistorted_rows.h"
#include "dots/bit_code.h"
#include "support/console.h"
#include "support/done_flags.h"
#include "support/guarded_run.h"
#include "support/image_files.h"
#include "support/ordered_jobs.h"
#include "support/paths.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace tessel {

namespace {

// The photographs of a channel in reading order: the black frame, the
// all-dots image, then bit images 0 ... nbits.
std::string photographPath(const std::string& imageDir, const std::string& channelName, int32_t photograph) {
  if (photograph == 0) return joinPath(imageDir, "blackframe_" + channelName + ".png");
  if (photograph == 1) return joinPath(imageDir, "darts_" + channelName + "_all.png");
  return joinPath(imageDir, "darts_" + channelName + "_" + std::to_string(photograph - 2) + ".png");
}

// Reads one photograph of the camera's size as a grey image (through
// buffers, when given, which it then shares); otherwise sets the error line.
bool readCapture(const std::string& path, const ImageLimits& cameraSize, cv::Mat& image, std::string& error,
                 ImageReadBuffers* buffers = nullptr) {
  const ImageRead read = buffers ? readImage(path, cv::IMREAD_GRAYSCALE, cameraSize, *buffers)
                                 : readImage(path, cv::IMREAD_GRAYSCALE, cameraSize);
  image = read.image;
  if (read.outcome == ImageReadOutcome::kRead) return true;
  error = read.outcome == ImageReadOutcome::kUnreadable
              ? "ERROR:  Could not read input image ( " + path + " ).\n"
              : "ERROR:  " + imageSizeRefusal("Input image", path, read, cameraSize) + "\n";
  return false;
}

// capture := capture - black frame (saturating at 0), pixels not above the
// threshold set to 0, in place.
bool subtractAndThreshold(cv::Mat& capture, const cv::Mat& blackFrame, double threshold) {
  if (capture.empty() || capture.size() != blackFrame.size() || capture.type() != CV_8UC1 ||
      blackFrame.type() != CV_8UC1) {
    return false;
  }
  try {
    cv::subtract(capture, blackFrame, capture);
    cv::threshold(capture, capture, threshold, 0.0, cv::THRESH_TOZERO);
  } catch (const std::exception& error) {
    reportOutOfMemory(error, "preparing a photograph");
    return false;
  }
  return true;
}

// capture prepared in place as subtractAndThreshold does, then undistorted
// into `prepared`.
bool prepareInPlace(cv::Mat& capture, const cv::Mat& blackFrame, double threshold, const UndistortMaps& maps,
                    cv::Mat& prepared) {
  return subtractAndThreshold(capture, blackFrame, threshold) && undistort_have_setup(capture, maps, prepared);
}

std::string undistortError(const std::string& path) { return "ERROR:  Could not undistort input image ( " + path + " ).\n"; }

// Subtracts the black frame from a capture (not the black frame itself)
// read from `path` and thresholds it in place; otherwise sets the error line.
bool thresholdCapture(const std::string& path, const cv::Mat& blackFrame, double threshold, cv::Mat& capture,
                      std::string& error) {
  if (capture.size() != blackFrame.size()) {
    char line[160];
    std::snprintf(line, sizeof(line), " ) is %d x %d pixels but its black frame is %d x %d.\n", capture.cols,
                  capture.rows, blackFrame.cols, blackFrame.rows);
    error = "ERROR:  Input image ( " + path + line;
    return false;
  }
  if (!subtractAndThreshold(capture, blackFrame, threshold)) {
    error = undistortError(path);
    return false;
  }
  return true;
}

// Reads and prepares one capture (not the black frame) into `prepared`;
// otherwise sets the error line.
bool loadCapture(const std::string& path, const ImageLimits& cameraSize, const cv::Mat& blackFrame, double threshold,
                 const UndistortMaps& maps, cv::Mat& prepared, std::string& error) {
  cv::Mat capture;
  if (!readCapture(path, cameraSize, capture, error) || !thresholdCapture(path, blackFrame, threshold, capture, error)) {
    return false;
  }
  if (!undistort_have_setup(capture, maps, prepared)) {
    error = undistortError(path);
    return false;
  }
  return true;
}

// The threshold of a capture: photograph 1 (the all-dots image) 10 above
// the bit images'.
double captureThreshold(int32_t photograph, int32_t dotBrightnessThreshold) {
  return photograph == 1 ? double(dotBrightnessThreshold) + 10.0 : double(dotBrightnessThreshold);
}

// One channel of a FindChannelDots run.
struct ChannelWork {
  int32_t channel = 0;
  std::string name;
  // The black frame, read by the channel's first job; its captures wait for it.
  std::mutex mutex;
  std::condition_variable ready;
  bool blackFrameDone = false;
  bool blackFrameRead = false;
  cv::Mat blackFrame;
  std::atomic<int32_t> capturesLeft{0};  // the black frame is dropped when none is left
  ChannelDotLists dotLists;              // per capture
  // What the channel prints, held back until the channels listed before it
  // are printed, and how its reading ended.
  std::string printed;
  enum class State { kReading, kDone, kFailed } state = State::kReading;
};

// What a photograph's job leaves for its turn to be reported.
struct PhotographOutcome {
  bool ok = false;
  std::string error;     // the error line when not ok
  DotDrops drops;        // what dot extraction dropped
};

// The rows of an undistorted photograph made at a time while its dots are
// found: a band small enough to stay in the processor's cache.
constexpr int kBandRows = 32;

// What one worker holds, reused from one photograph to the next: the
// photograph it works on (its file's bytes and its pixels), a band of its
// undistorted image and dot extraction's tables. Peak memory is then the
// remap tables, a black frame or two and a photograph per worker, whatever
// the number of bits; the whole undistorted image is never made.
struct CaptureWorkspace {
  ImageReadBuffers reads;
  cv::Mat capture;  // shares reads.image
  LitBlocks lit;
  cv::Mat band;
  DotExtractionBuffers extraction;
};

// The dots of a prepared (subtracted and thresholded) capture, undistorted
// band by band (UndistortRows, with the tables' reach and the capture's lit
// blocks) as undistort_have_setup would undistort it whole; false when it
// cannot be undistorted.
bool findUndistortedDots(const cv::Mat& capture, const UndistortMaps& maps, const UndistortReach& reach,
                         bool allDotsImage, CaptureWorkspace& workspace, std::vector<ImageDot>& dots,
                         DotDrops& drops) {
  const cv::Size size = maps.xy.size();
  if (capture.empty() || capture.type() != CV_8UC1 || maps.xy.type() != CV_16SC2 ||
      maps.fraction.type() != CV_16UC1 || maps.fraction.size() != size) {
    return false;
  }
  try {
    workspace.band.create(kBandRows, size.width, capture.type());
    FindLitBlocks(capture, workspace.lit);
    StartCaptureDots(size.width, size.height, workspace.extraction);
    for (int top = 0; top < size.height && workspace.extraction.usable; top += kBandRows) {
      const int rows = std::min(kBandRows, size.height - top);
      cv::Mat band = workspace.band.rowRange(0, rows);
      UndistortRows(capture, maps, top, band, &reach, &workspace.lit);
      for (int row = 0; row < rows; ++row) AddCaptureDotsRow(band.ptr<uint8_t>(row), workspace.extraction);
    }
  } catch (const std::exception& error) {
    reportOutOfMemory(error, "undistorting an image");
    return false;
  }
  dots = FinishCaptureDots(allDotsImage, workspace.extraction, drops);
  return true;
}

}  // namespace

bool CheckBitCodeDotCount(size_t dotCount) {
  if (dotCount >= 1 && dotCount <= kMaxBitCodeDots) return true;
  std::printf("ERROR:  A dot pattern of %zu dots cannot be identified by bit codes (1 to %zu dots).\n", dotCount,
              kMaxBitCodeDots);
  return false;
}

cv::Mat PrepareCapture(const cv::Mat& capture, const cv::Mat& blackFrame, double threshold, const UndistortMaps& maps) {
  cv::Mat difference = capture.clone();
  cv::Mat prepared;
  if (!prepareInPlace(difference, blackFrame, threshold, maps, prepared)) return cv::Mat();
  return prepared;
}

bool LoadChannelCaptures(const std::string& imageDir, const std::string& channelName, size_t dotCount,
                         int32_t dotBrightnessThreshold, cv::Size cameraSize, const UndistortMaps& maps,
                         std::vector<cv::Mat>& captures) {
  captures.clear();
  if (!CheckBitCodeDotCount(dotCount)) return false;
  const int32_t photographs = bitCodeBitCount(dotCount) + 3;
  const ImageLimits photoSize = exactImageSize(cameraSize.width, cameraSize.height);
  std::string error;
  cv::Mat blackFrame;
  bool ok = readCapture(photographPath(imageDir, channelName, 0), photoSize, blackFrame, error);
  for (int32_t photograph = 1; ok && photograph < photographs; ++photograph) {
    cv::Mat prepared;
    ok = loadCapture(photographPath(imageDir, channelName, photograph), photoSize, blackFrame,
                     captureThreshold(photograph, dotBrightnessThreshold), maps, prepared, error);
    if (ok) captures.push_back(std::move(prepared));
  }
  if (!ok) {
    std::fputs(error.c_str(), stdout);
    captures.clear();
  }
  return ok;
}

namespace {

// The undistortion tables of a FindChannelDots run and their reach, made by
// its first job; photographs wait for them once decoded.
struct RunTables {
  const UndistortMaps* given = nullptr;
  const std::function<UndistortMaps()>* make = nullptr;
  UndistortMaps made;
  const UndistortMaps* maps = nullptr;  // set once ready
  UndistortReach reach;
  DoneFlags ready{1};

  void prepare(cv::Size cameraSize) {
    const DoneFlags::Marker marker(ready, 0);
    if (!given) made = (*make)();
    const UndistortMaps& tables = given ? *given : made;
    reach = FindUndistortReach(tables, cameraSize);
    maps = &tables;
  }

  // Once no photograph needs them any more. Photographs that fail before
  // their undistortion never wait for the tables, so they may all end while
  // the tables are being made: the release waits for them.
  void release() {
    ready.waitFor(0, 0);
    made = UndistortMaps();
    reach = UndistortReach();
  }
};

bool searchChannels(const std::string& imageDir, const std::vector<int32_t>& channels, int32_t readFirst,
                     size_t dotCount, int32_t dotBrightnessThreshold, cv::Size cameraSize, RunTables& tables,
                     const ChannelDotsSink& sink) {
  if (!CheckBitCodeDotCount(dotCount)) return false;
  const int32_t photographs = bitCodeBitCount(dotCount) + 3;  // per channel
  const ImageLimits photoSize = exactImageSize(cameraSize.width, cameraSize.height);

  // The channels in reading order (`work`), and in listed order (`listed`).
  std::vector<std::unique_ptr<ChannelWork>> work;
  for (const bool first : {true, false}) {
    for (int32_t channel : channels) {
      if ((channel == readFirst) != first) continue;
      work.push_back(std::make_unique<ChannelWork>());
      ChannelWork& w = *work.back();
      w.channel = channel;
      w.name = CalibrationChannelName(channel);
      w.capturesLeft = photographs - 1;
      w.dotLists.resize(size_t(photographs - 1));
    }
  }
  std::vector<ChannelWork*> listed;
  for (int32_t channel : channels) {
    for (const std::unique_ptr<ChannelWork>& w : work) {
      if (w->channel == channel) listed.push_back(w.get());
    }
  }
  size_t nextPrinted = 0;  // in listed order
  const size_t jobs = work.size() * size_t(photographs);
  std::vector<PhotographOutcome> outcomes(jobs);
  const int threads = toolThreadCount();
  std::vector<CaptureWorkspace> workspaces(static_cast<size_t>(threads));

  const auto readBlackFrame = [&](ChannelWork& w, PhotographOutcome& outcome) {
    bool read = false;
    try {
      read = readCapture(photographPath(imageDir, w.name, 0), photoSize, w.blackFrame, outcome.error);
    } catch (...) {
      // Captures waiting for the frame must not wait forever.
      std::lock_guard<std::mutex> lock(w.mutex);
      w.blackFrameDone = true;
      w.ready.notify_all();
      throw;
    }
    outcome.ok = read;
    std::lock_guard<std::mutex> lock(w.mutex);
    w.blackFrameDone = true;
    w.blackFrameRead = read;
    w.ready.notify_all();
  };

  // The memory of the run is given back as soon as it is no longer needed,
  // beside the last photographs' work rather than after it: the tables once
  // every photograph is undistorted, a worker's buffers once every job has
  // been handed out.
  std::atomic<size_t> undistortionsLeft{work.size() * size_t(photographs - 1)};
  std::atomic<size_t> jobsStarted{0};

  const auto findDots = [&](ChannelWork& w, int32_t photograph, CaptureWorkspace& workspace,
                            PhotographOutcome& outcome) {
    // The photograph is decoded while its black frame may still be read by
    // another worker: decoding is most of a photograph's work.
    const std::string path = photographPath(imageDir, w.name, photograph);
    outcome.ok = readCapture(path, photoSize, workspace.capture, outcome.error, &workspace.reads);
    {
      std::unique_lock<std::mutex> lock(w.mutex);
      w.ready.wait(lock, [&] { return w.blackFrameDone; });
      if (!w.blackFrameRead) outcome.ok = false;  // the black frame's error ends the channel
    }
    if (outcome.ok) {
      outcome.ok = thresholdCapture(path, w.blackFrame, captureThreshold(photograph, dotBrightnessThreshold),
                                    workspace.capture, outcome.error);
    }
    if (outcome.ok) {
      tables.ready.waitFor(0, 0);
      outcome.ok = tables.maps && findUndistortedDots(workspace.capture, *tables.maps, tables.reach, photograph == 1,
                                                      workspace, w.dotLists[size_t(photograph - 1)], outcome.drops);
      if (!outcome.ok) outcome.error = undistortError(path);
    }
    workspace.capture.release();
    if (--undistortionsLeft == 0) tables.release();
    if (--w.capturesLeft == 0) {
      std::lock_guard<std::mutex> lock(w.mutex);
      w.blackFrame.release();
    }
  };

  // Job 0 makes the tables; job 1 + i reads photograph i.
  const auto run = [&](size_t job, int worker) {
    ++jobsStarted;
    if (job == 0) return tables.prepare(cameraSize);
    const size_t index = job - 1;
    ChannelWork& w = *work[index / size_t(photographs)];
    const int32_t photograph = int32_t(index % size_t(photographs));
    if (photograph == 0) {
      readBlackFrame(w, outcomes[index]);
    } else {
      findDots(w, photograph, workspaces[size_t(worker)], outcomes[index]);
    }
    if (jobsStarted == 1 + jobs) workspaces[size_t(worker)] = CaptureWorkspace();  // no further job comes to this worker
  };

  // Printed as a one-thread run in listed order prints: each channel's
  // heading before its black frame is read, then its first failure or, once
  // every photograph of the channel is prepared, the extraction's lines and
  // what `sink` prints; up to the first channel that fails. The channel
  // next in listed order prints as it goes; one read before those listed
  // ahead of it is held back until they are printed.
  const auto printReady = [&] {
    for (; nextPrinted < listed.size(); ++nextPrinted) {
      ChannelWork& w = *listed[nextPrinted];
      std::fputs(w.printed.c_str(), stdout);
      w.printed.clear();
      if (w.state == ChannelWork::State::kReading) return true;
      if (w.state == ChannelWork::State::kFailed) return false;
    }
    return true;
  };
  // A channel listed after one that failed is never printed nor handed on.
  const auto failedBefore = [&](const ChannelWork& channel) {
    for (const ChannelWork* w : listed) {
      if (w == &channel) return false;
      if (w->state == ChannelWork::State::kFailed) return true;
    }
    return false;
  };
  const auto report = [&](size_t job) {
    if (job == 0) return true;
    const size_t index = job - 1;
    ChannelWork& w = *work[index / size_t(photographs)];
    const int32_t photograph = int32_t(index % size_t(photographs));
    const PhotographOutcome& outcome = outcomes[index];
    if (w.state != ChannelWork::State::kReading) return printReady();  // its reading ended at a failure
    {
      CapturedConsole console;
      if (photograph == 0) consolePrintf("CHANNEL:  %s\n", w.name.c_str());
      if (!outcome.ok) {
        consolePrintf("%s", outcome.error.c_str());
        w.state = ChannelWork::State::kFailed;
      } else if (photograph + 1 == photographs) {
        consolePrintf("image dot extraction:\n");
        std::vector<DotDrops> drops;
        for (size_t k = index + 2 - size_t(photographs); k <= index; ++k) drops.push_back(std::move(outcomes[k].drops));
        PrintDotDrops(drops);
        const bool handedOn = failedBefore(w) || sink(w.channel, w.dotLists);
        w.state = handedOn ? ChannelWork::State::kDone : ChannelWork::State::kFailed;
        w.dotLists = ChannelDotLists();
      }
      w.printed += console.text();
    }
    return printReady();
  };

  return runOrderedJobs(1 + jobs, threads, run, report);
}

}  // namespace

bool FindChannelDots(const std::string& imageDir, const std::vector<int32_t>& channels, size_t dotCount,
                     int32_t dotBrightnessThreshold, cv::Size cameraSize, const UndistortMaps& maps,
                     const ChannelDotsSink& sink, int32_t readFirst) {
  RunTables tables;
  tables.given = &maps;
  return searchChannels(imageDir, channels, readFirst, dotCount, dotBrightnessThreshold, cameraSize, tables, sink);
}

bool FindChannelDots(const std::string& imageDir, const std::vector<int32_t>& channels, size_t dotCount,
                     int32_t dotBrightnessThreshold, cv::Size cameraSize,
                     const std::function<UndistortMaps()>& makeMaps, const ChannelDotsSink& sink,
                     int32_t readFirst) {
  RunTables tables;
  tables.make = &makeMaps;
  return searchChannels(imageDir, channels, readFirst, dotCount, dotBrightnessThreshold, cameraSize, tables, sink);
}

}  // namespace tessel
