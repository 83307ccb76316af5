#include "calibration/capture_loading.h"

#include "dots/bit_code.h"
#include "support/guarded_run.h"
#include "support/image_files.h"
#include "support/paths.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <exception>
#include <utility>

namespace tessel {

namespace {

// Reads one photograph of the camera's size as a grey image; prints the
// error line when it cannot be read.
bool readCapture(const std::string& path, const ImageLimits& cameraSize, cv::Mat& image) {
  const ImageRead read = readImage(path, cv::IMREAD_GRAYSCALE, cameraSize);
  image = read.image;
  if (read.outcome == ImageReadOutcome::kRead) return true;
  printImageNotRead(read, "ERROR:  Could not read input image ( " + path + " ).", "Input image", path, cameraSize);
  return false;
}

// Reads and prepares one photograph and appends it; prints the error line
// when that fails.
bool addCapture(const std::string& path, const ImageLimits& cameraSize, const cv::Mat& blackFrame, double threshold,
                const UndistortMaps& maps, std::vector<cv::Mat>& captures) {
  cv::Mat capture;
  if (!readCapture(path, cameraSize, capture)) return false;
  if (capture.size() != blackFrame.size()) {
    std::printf("ERROR:  Input image ( %s ) is %d x %d pixels but its black frame is %d x %d.\n", path.c_str(),
                capture.cols, capture.rows, blackFrame.cols, blackFrame.rows);
    return false;
  }
  cv::Mat prepared = PrepareCapture(capture, blackFrame, threshold, maps);
  if (prepared.empty()) {
    std::printf("ERROR:  Could not undistort input image ( %s ).\n", path.c_str());
    return false;
  }
  captures.push_back(std::move(prepared));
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
  if (capture.empty() || capture.size() != blackFrame.size() || capture.type() != CV_8UC1 ||
      blackFrame.type() != CV_8UC1) {
    return cv::Mat();
  }
  try {
    cv::Mat difference;
    cv::subtract(capture, blackFrame, difference);
    cv::threshold(difference, difference, threshold, 0.0, cv::THRESH_TOZERO);
    return undistort_have_setup(difference, maps);
  } catch (const std::exception& error) {
    reportOutOfMemory(error, "preparing a photograph");
    return cv::Mat();
  }
}

bool LoadChannelCaptures(const std::string& imageDir, const std::string& channelName, size_t dotCount,
                         int32_t dotBrightnessThreshold, cv::Size cameraSize, const UndistortMaps& maps,
                         std::vector<cv::Mat>& captures) {
  captures.clear();
  if (!CheckBitCodeDotCount(dotCount)) return false;
  const int32_t nbits = bitCodeBitCount(dotCount);
  const double bitThreshold = dotBrightnessThreshold;
  const double allDotsThreshold = bitThreshold + 10.0;

  const ImageLimits photoSize = exactImageSize(cameraSize.width, cameraSize.height);
  cv::Mat blackFrame;
  bool ok = readCapture(joinPath(imageDir, "blackframe_" + channelName + ".png"), photoSize, blackFrame) &&
            addCapture(joinPath(imageDir, "darts_" + channelName + "_all.png"), photoSize, blackFrame,
                       allDotsThreshold, maps, captures);
  for (int32_t bit = 0; ok && bit <= nbits; ++bit) {
    ok = addCapture(joinPath(imageDir, "darts_" + channelName + "_" + std::to_string(bit) + ".png"), photoSize,
                    blackFrame, bitThreshold, maps, captures);
  }
  if (!ok) captures.clear();
  return ok;
}

}  // namespace tessel
