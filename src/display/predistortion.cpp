/*
 * Runs the /predistort operation end to end. It reads and checks the configuration and the input
 * image, plans the predistortion map for the eye target size, remaps the image into a side-by-side
 * output and writes it. Bands of kBandRows output rows are spread over threads by forEachBand, and
 * each band builds only the map rows it reads into per-thread scratch matrices. With scanout
 * scaling active, red and blue go through their own maps and the three channels are merged back.
 * Each failure prints an ERROR line and returns false before any output file is written.
 */
#include "display/predistortion.h"

#include "display/image_sampling.h"
#include "display/scanout_channels.h"
#include "headset/headset_scanout.h"
#include "support/image_files.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>
#include <vector>

namespace tessel {

namespace {

// Counts as given only when both coordinates are non-negative; the default (-1, -1) or any single
// negative value selects the background colour instead.
bool backgroundPixelGiven(const std::array<int32_t, 2>& pixel) { return pixel[0] >= 0 && pixel[1] >= 0; }

// The checks that keep the image library's own errors away from the run.
bool inputSuits(const cv::Mat& input, bool scanout, const std::array<int32_t, 2>& backgroundPixel,
                const std::string& inputPath) {
  // The scanout path splits the input and remaps channels 0, 1 and 2 separately, so it needs three
  // channels to exist.
  if (scanout && input.channels() < 3) {
    std::printf("ERROR:  Scanout scaling needs an input image with at least three channels ( %s ).\n",
                inputPath.c_str());
    return false;
  }
  // Only a pixel inside the image is actually read; outside it, GetScalarColorAt returns black
  // before its kind assertions, so no suitable image is needed then.
  const bool pixelInside = backgroundPixelGiven(backgroundPixel) && backgroundPixel[0] < input.cols &&
                           backgroundPixel[1] < input.rows;
  // Mirrors the assertions of GetScalarColorAt, so a read that would raise is refused here with a
  // message instead.
  const bool readable = (input.channels() == 3 || input.channels() == 4) &&
                        (input.depth() == CV_8U || input.depth() == CV_16U);
  if (pixelInside && !readable) {
    std::printf("ERROR:  /bgcolorpixel needs an 8- or 16-bit input image with 3 or 4 channels ( %s ).\n",
                inputPath.c_str());
    return false;
  }
  return true;
}

// Rows of the output made at a time: each band's part of the map is built
// just before it is used, so the whole map is never held. Remapping is pixel
// by pixel, so the result is that of remapping with the whole map.
constexpr int kBandRows = 32;
// Six matrices cover the most one band uses: the scanout path needs map rows, red and blue maps,
// and three remapped channels.
constexpr int kScratchMats = 6;

// Runs makeBand(top, bottom, scratch) for every band of rows, spread over
// threads. False when the image library refused the work of some band (an
// interpolation it does not know, an image kind it cannot remap).
template <typename MakeBand>
bool forEachBand(int rows, MakeBand makeBand) {
  // Rounds up so a last partial band is included: H = 70 gives 3 bands, covering rows 0-31, 32-63
  // and 64-69.
  const int bandCount = (rows + kBandRows - 1) / kBandRows;
  std::atomic<bool> failed(false);
  // Each thread gets a range of band indices. The shared atomic flag makes every share stop at its
  // next band once any band has failed.
  cv::parallel_for_(cv::Range(0, bandCount), [&](const cv::Range& bands) {
    cv::Mat scratch[kScratchMats];  // reused by the bands of this share
    for (int b = bands.start; b < bands.end && !failed; ++b) {
      const int top = b * kBandRows;
      // Exceptions are caught inside the worker so none escapes the thread pool; failure is
      // reported only through the flag and the return value.
      try {
        makeBand(top, std::min(rows, top + kBandRows), scratch);
      } catch (const cv::Exception&) {
        failed = true;
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    }
  });
  return !failed;
}

bool remapPlain(const cv::Mat& input, const PredistortionMapPlan& plan, int interpolation,
                const cv::Scalar& background, cv::Mat& output) {
  std::printf("Applying remap to rgb\n");
  // The output has both eyes side by side and the input's own type. That lets cv::remap, finding a
  // band's row header already of the right size and type, write straight into output instead of
  // reallocating.
  output.create(plan.H, 2 * plan.W, input.type());
  return forEachBand(plan.H, [&](int top, int bottom, cv::Mat(&scratch)[kScratchMats]) {
    cv::Mat& map = scratch[0];
    // Map row 0 of the scratch corresponds to output row top, matching the band's rows one to one.
    fillPredistortionMapRows(plan, top, bottom, map);
    cv::Mat rows = output.rowRange(top, bottom);
    cv::remap(input, rows, map, cv::noArray(), interpolation, cv::BORDER_CONSTANT, background);
  });
}

bool remapWithScanoutScaling(const cv::Mat& input, const PredistortionMapPlan& plan, const HeadsetConfig& config,
                             int interpolation, const cv::Scalar& background, cv::Mat& output) {
  std::printf("Applying remap WITH scanout scaling\n");
  EyeChannelRects eyes[2];
  for (int k = 0; k < 2; ++k) {
    // Each eye's channel rectangles come from its own scanout_scaling settings and are printed
    // once, before any band runs.
    eyes[k] = eyeChannelRects(config.eyes[k == 0 ? EYE_LEFT : EYE_RIGHT].scanout_scaling);
    printEyeChannelRects("    ", k, eyes[k]);
  }
  std::vector<cv::Mat> channels;
  // The input is split once for all bands. Only the first three channels are remapped, so a fourth
  // (alpha) is dropped and the output has three channels of the input depth.
  cv::split(input, channels);
  output.create(plan.H, 2 * plan.W, CV_MAKETYPE(input.depth(), 3));

  return forEachBand(plan.H, [&](int top, int bottom, cv::Mat(&scratch)[kScratchMats]) {
    cv::Mat& mapRows = scratch[0];
    cv::Mat& red = scratch[1];
    cv::Mat& blue = scratch[2];
    int first = 0, last = 0;
    // Red and blue may read map rows outside [top, bottom), so the rows to build come back as the
    // inclusive range [first, last], and mapRows starts at row first.
    scanoutMapRowsRead(eyes, plan.H, top, bottom, first, last);
    fillPredistortionMapRows(plan, first, last + 1, mapRows);
    buildScanoutChannelRows(mapRows, first, eyes, plan.W, top, bottom, red, blue);
    // Green uses the plain map, found at offset top - first in mapRows. For example, first = 28
    // and top = 32 take rows 4 onward.
    const cv::Mat green = mapRows.rowRange(top - first, bottom - first);
    // Maps are ordered blue, green, red to match the stored channel order, and each channel's
    // border value is the matching component of the background.
    const cv::Mat* maps[3] = {&blue, &green, &red};
    cv::Mat* results = scratch + 3;
    for (int c = 0; c < 3; ++c)
      cv::remap(channels[c], results[c], *maps[c], cv::noArray(), interpolation, cv::BORDER_CONSTANT,
                cv::Scalar(background[c]));
    cv::Mat rows = output.rowRange(top, bottom);
    // Merging into the row header fills output in place, since the header already has the band's
    // size and three channels of the input depth.
    cv::merge(results, 3, rows);
  });
}

// An eye without a display distortion model has not been calibrated: it is
// predistorted as if its lens did not distort, which is worth a word.
void warnOfUncalibratedEyes(const HeadsetConfig& config, const std::string& configPath) {
  const char* const names[2] = {"left", "right"};
  for (int k = 0; k < 2; ++k) {
    if (!isTrivialModel(config.eyes[k == 0 ? EYE_LEFT : EYE_RIGHT].distortion)) continue;
    std::printf("WARNING:  The %s eye has no display distortion model (it is not calibrated); its half is "
                "predistorted as if its lens did not distort ( %s ).\n",
                names[k], configPath.c_str());
  }
}

}  // namespace

bool runPredistortion(const ViewOptions& view, const PredistortionOptions& options) {
  const std::string& configPath = view.headsetConfigPath;
  const std::string& inputPath = options.inputPath;
  const std::string& outputPath = options.outputPath;
  const std::array<int32_t, 2>& backgroundPixel = options.backgroundPixel;
  HeadsetConfig config;
  std::printf("Reading HMD configuration from:  %s\n", configPath.c_str());
  std::string error;
  if (!loadHeadsetConfig(config, error, configPath)) {
    std::printf("ERROR:  Could not read HMD JSON file ( %s ).\n", configPath.c_str());
    return false;
  }
  warnOfUncalibratedEyes(config, configPath);
  // The scanout check below sees the configuration after the defaults are applied, while the
  // calibration warning above saw it as loaded.
  if (view.headsetDefaults) applySorrelScanoutDefaults(&config);
  const bool scanout = isScanoutScalingActive(config);

  const int W = config.device.eye_target_width_in_pixels;
  const int H = config.device.eye_target_height_in_pixels;
  // Checked before the image is read, so a bad size fails without loading the input;
  // planPredistortionMap checks it again.
  if (!checkEyeTargetSize(W, H)) return false;
  const ImageLimits limits;
  // IMREAD_UNCHANGED keeps the stored channel count and depth, so a 16-bit or single-channel image
  // reaches inputSuits and the remap as it is.
  const ImageRead read = readImage(inputPath, cv::IMREAD_UNCHANGED, limits);
  if (read.outcome != ImageReadOutcome::kRead) {
    printImageNotRead(read, "ERROR:  Could not read input image ( " + inputPath + " ).", "Input image", inputPath,
                      limits);
    return false;
  }
  const cv::Mat& input = read.image;
  if (!inputSuits(input, scanout, backgroundPixel, inputPath)) return false;

  std::printf("dst_width %d\n", W);
  std::printf("dst_height %d\n", H);
  std::printf("src_width %d\n", input.cols);
  std::printf("src_height %d\n", input.rows);
  std::printf("flSourceImageFocalLengthInPixels %f\n", static_cast<double>(options.focalLength));
  std::printf("bUseEyeToHeadRotation %d\n", view.rotate ? 1 : 0);

  PredistortionEye eyes[2];
  predistortionEyesFromConfig(config, eyes);
  const PredistortionView placement = makePredistortionView(view, input.cols, input.rows, options.focalLength);
  PredistortionMapPlan plan;
  if (!planPredistortionMap(eyes, W, H, placement, plan)) return false;

  // A given colour is reordered from (r, g, b) into the (b, g, r) channel order. A background
  // pixel instead copies the input's own values, alpha included.
  const cv::Scalar background = backgroundPixelGiven(backgroundPixel)
                                    ? GetScalarColorAt(input, backgroundPixel[0], backgroundPixel[1])
                                    : cv::Scalar(options.backgroundColor[2], options.backgroundColor[1],
                                                 options.backgroundColor[0], 0);
  cv::Mat output;
  bool remapped = false;
  // Catches exceptions raised outside forEachBand, such as from split, create or the scanout
  // setup. They end in the same message as a refused band.
  try {
    remapped = scanout ? remapWithScanoutScaling(input, plan, config, options.interpolation, background, output)
                       : remapPlain(input, plan, options.interpolation, background, output);
  } catch (const cv::Exception&) {
  } catch (const std::bad_alloc&) {
  }
  if (!remapped) {
    std::printf("ERROR:  Could not remap the input image ( %s ).\n", inputPath.c_str());
    return false;
  }

  // Reached only with a complete output, so a failed remap never leaves a partial file.
  if (!writeImageFile(outputPath, output)) {
    std::printf("ERROR:  Could not write outputimage ( %s ).\n", outputPath.c_str());
    return false;
  }
  std::printf("Wrote outputimage ( %s ).\n", outputPath.c_str());
  return true;
}

}  // namespace tessel
