/*
 * Renders the rig's 8-bit photographs. planRigDots draws each dot's fate from the seed;
 * renderRigFrames takes or builds each channel's stamps, then in parallel adds the stamps of the
 * dots a frame shows to a float signal buffer, exposes it with exposeRigSignal and removes the
 * stamps again, before passing the image to the caller's sink. The noise is keyed by seed, frame
 * key and row, never by thread, so the split of work does not change the pixels. renderRigChannel
 * collects the frames of one channel in memory.
 */
#include "rig/rig_render.h"

#include "dots/bit_code.h"
#include "rig/rig_random.h"
#include "rig/rig_stamps.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numeric>

namespace tessel {

namespace {

// Seed keys of the independent random choices.
constexpr uint64_t kPlanKey = 1;
// Differs from kPlanKey, so the dot plan and the sensor noise come from separate key streams of
// the same seed.
constexpr uint64_t kNoiseKey = 2;

bool inRange(double value, double low, double high) { return value >= low && value <= high; }

bool refuse(const char* what) {
  std::printf("ERROR:  Rig rendering needs %s.\n", what);
  return false;
}

// Which frames show a dot: the all-dots image every shown dot, bit image j
// the dots whose code word has bit j set.
bool frameShowsDot(int32_t frame, uint32_t code) {
  // Frame 0 is the black frame and frame 1 the all-dots image; frame f from 2 on tests bit f - 2,
  // so frame 4 shows a dot with code 0b0101, since bit 2 is set.
  if (frame <= 0) return false;
  if (frame == 1) return true;
  return ((code >> (frame - 2)) & 1u) != 0;
}

// Black level, signal and noise of one row, rounded and saturated.
struct SensorModel {
  double blackLevel = 0.0;
  double readVariance = 0.0;  // grey levels^2
  double shotScale = 0.0;     // variance per grey level of signal
  bool noisy = false;
};

// One stream per row, with one draw per column taken in order, so the noise at column x is fixed
// by the key and x alone. A draw is taken only when the model is noisy.
void exposeRow(const SensorModel& sensor, const float* signal, uchar* out, int32_t columns, uint64_t key) {
  RigStream stream{key};
  const double darkSigma = std::sqrt(sensor.readVariance);
  for (int32_t x = 0; x < columns; ++x) {
    const double s = signal[x];
    double value = sensor.blackLevel + s;
    if (sensor.noisy) {
      // Shot variance grows with the signal: at noise level 1, s = 100 gives 2.25 + 100 / 4 =
      // 27.25, a sigma of about 5.22. Signal of zero or less gets read noise only.
      const double sigma = s > 0.0 ? std::sqrt(sensor.readVariance + sensor.shotScale * s) : darkSigma;
      value += sigma * rigNormalFromBits(stream.next());
    }
    // Rounded to the nearest integer in the current rounding mode, then clamped to 0 ... 255.
    value = std::nearbyint(value);
    out[x] = static_cast<uchar>(value <= 0.0 ? 0.0 : (value >= 255.0 ? 255.0 : value));
  }
}

// Both variances scale with the square of the noise level, so the noise sigmas scale linearly with
// it.
SensorModel sensorModel(const RigRenderOptions& options) {
  SensorModel sensor;
  sensor.blackLevel = options.blackLevel;
  sensor.noisy = options.noiseLevel > 0.0;
  sensor.readVariance = options.noiseLevel * options.noiseLevel * kRigReadNoise * kRigReadNoise;
  sensor.shotScale = options.noiseLevel * options.noiseLevel / kRigElectronsPerDn;
  return sensor;
}

RigVisibility countPlaces(const std::vector<RigDotStamp>& stamps) {
  RigVisibility visibility;
  for (const RigDotStamp& stamp : stamps) {
    switch (stamp.place) {
      case RigStampPlace::kInside: ++visibility.inside; break;
      case RigStampPlace::kCut: ++visibility.cut; break;
      case RigStampPlace::kOutside: ++visibility.outside; break;
      case RigStampPlace::kHidden: ++visibility.hidden; break;
      case RigStampPlace::kTooLarge: ++visibility.tooLarge; break;
    }
  }
  return visibility;
}

}  // namespace

bool checkRigRenderOptions(const RigRenderOptions& options, size_t dotCount) {
  if (options.dotDiameter < 1 || options.dotDiameter > 255) return refuse("a dot diameter of 1 to 255 pixels");
  if (!inRange(options.noiseLevel, 0.0, 1000.0)) return refuse("a noise level of 0 to 1000");
  if (!inRange(options.blur, 0.0, 1000.0)) return refuse("an optics blur of 0 to 1000 camera pixels");
  if (!inRange(options.blackLevel, 0.0, 1000.0)) return refuse("a black level of 0 to 1000");
  if (!inRange(options.exposure, 0.0, 10000.0)) return refuse("an exposure of 0 to 10000");
  if (options.supersample < 1 || options.supersample > 16) return refuse("1 to 16 cells per display pixel");
  // Negative counts are refused before the casts, and the sum is taken in 64 bits so that two
  // large counts cannot overflow before the comparison.
  if (options.hiddenDots < 0 || options.displacedDots < 0 ||
      static_cast<uint64_t>(options.hiddenDots) + static_cast<uint64_t>(options.displacedDots) > dotCount) {
    return refuse("no more hidden and displaced dots together than the pattern holds");
  }
  if (!inRange(options.displacement, 0.0, 1000.0)) return refuse("a displacement of 0 to 1000 display pixels");
  if (!inRange(options.defocus, 0.0, 100.0)) return refuse("a defocus radius of 0 to 100 camera pixels");
  for (double fraction : options.occluder) {
    if (!inRange(fraction, 0.0, 1.0)) return refuse("occluder edges at fractions of 0 to 1 of the sensor");
  }
  return true;
}

RigDotPlan planRigDots(const DotPattern& pattern, const RigRenderOptions& options) {
  const size_t count = pattern.dots.size();
  RigDotPlan plan;
  // Every dot starts shown, at its pattern position.
  plan.fates.assign(count, RigDotFate::kShown);
  plan.drawnAt = pattern.dots;
  // A seeded Fisher-Yates shuffle: the first dots of it are hidden, the
  // next ones displaced.
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t(0));
  RigStream stream{rigKey(options.seed, kPlanKey)};
  // Each swap uses one draw from the stream, and the displacement angles below continue the same
  // stream, so the dot count changes both the choice of dots and their directions.
  for (size_t i = count; i > 1; --i) {
    const size_t j = static_cast<size_t>(stream.next() % i);
    std::swap(order[i - 1], order[j]);
  }
  const size_t hidden = static_cast<size_t>(std::max(options.hiddenDots, 0));
  const size_t displaced = static_cast<size_t>(std::max(options.displacedDots, 0));
  // `order` is a permutation, so the first `hidden` entries and the next `displaced` entries are
  // disjoint sets of dots.
  for (size_t k = 0; k < count && k < hidden + displaced; ++k) {
    const size_t i = order[k];
    if (k < hidden) {
      plan.fates[i] = RigDotFate::kHidden;
      continue;
    }
    plan.fates[i] = RigDotFate::kDisplaced;
    // Moved, then to the centre of the pixel it lands in, on which the disc
    // is drawn.
    const double angle = 6.283185307179586 * stream.uniform();
    PatternDot& drawn = plan.drawnAt[i];
    // Moved, then snapped to a pixel centre: x = 100.5 moved by 10 at angle 0 gives floor(110.5) +
    // 0.5 = 110.5.
    drawn.x = std::floor(drawn.x + options.displacement * std::cos(angle)) + 0.5;
    drawn.y = std::floor(drawn.y + options.displacement * std::sin(angle)) + 0.5;
  }
  return plan;
}

// The black frame, the all-dots image and nbits + 1 bit images; nbits = 10 gives 13 frames.
int32_t rigFrameCount(size_t dotCount) { return bitCodeBitCount(dotCount) + 3; }

bool renderRigFrames(const RigScene& scene, const RigRenderOptions& options, const RigDotPlan& plan,
                     const std::vector<int>& channels, const RigFrameSink& sink,
                     std::vector<RigVisibility>* visibility, const std::vector<std::vector<RigDotStamp>>* prebuilt) {
  const size_t dotCount = scene.pattern.dots.size();
  const int32_t nbits = bitCodeBitCount(dotCount);
  const int32_t framesPerChannel = rigFrameCount(dotCount);
  std::vector<uint32_t> codes(dotCount);
  // Dot i gets the code of the number i + 1.
  for (size_t i = 0; i < dotCount; ++i) codes[i] = dotBitCode(static_cast<uint32_t>(i + 1), nbits);

  try {
    std::vector<std::vector<RigDotStamp>> built;
    // Stamps are built only when none are supplied; either way they are indexed by position in
    // `channels`, not by channel number.
    if (!prebuilt) {
      for (int channel : channels) built.push_back(buildRigDotStamps(scene, options, plan, channel));
    }
    const std::vector<std::vector<RigDotStamp>>& stamps = prebuilt ? *prebuilt : built;
    if (visibility) {
      visibility->clear();
      for (const auto& channelStamps : stamps) visibility->push_back(countPlaces(channelStamps));
    }

    std::atomic<bool> ok{true};
    const int total = static_cast<int>(channels.size()) * framesPerChannel;
    const int32_t rows = scene.camera.height;
    const int32_t columns = scene.camera.width;
    // Each job is one (slot, frame) pair, job = slot * framesPerChannel + frame: with 13 frames,
    // job 27 is slot 2, frame 1.
    cv::parallel_for_(cv::Range(0, total), [&](const cv::Range& range) {
      // Zero but for the stamps of the frame being made, which are taken
      // out again once it is exposed.
      cv::Mat signal = cv::Mat::zeros(rows, columns, CV_32F);
      for (int job = range.start; job < range.end; ++job) {
        const size_t slot = static_cast<size_t>(job / framesPerChannel);
        const int channel = channels[slot];
        const int32_t frame = job % framesPerChannel;
        for (size_t i = 0; i < dotCount; ++i) {
          if (frameShowsDot(frame, codes[i])) addRigDotStamp(stamps[slot][i], signal);
        }
        cv::Mat image;
        // The frame key c * 65536 + frame keeps the noise of each channel and frame distinct.
        exposeRigSignal(signal, options, static_cast<uint64_t>(channel) * 65536u + frame, image);
        for (size_t i = 0; i < dotCount; ++i) {
          if (frameShowsDot(frame, codes[i])) clearRigDotStamp(stamps[slot][i], signal);
        }
        // Atomic because workers set it concurrently; a failing sink does not stop the other
        // frames.
        if (!sink(channel, frame, image)) ok = false;
      }
    });
    return ok;
  } catch (const cv::Exception& error) {
    std::printf("ERROR:  Rig rendering failed: %s.\n", error.err.c_str());
  } catch (const std::exception& error) {
    std::printf("ERROR:  Rig rendering failed: %s.\n", error.what());
  }
  return false;
}

// The sensor model is built once per frame, and each row gets its own key from the seed, the noise
// key, the frame key and the row.
void exposeRigSignal(const cv::Mat& signal, const RigRenderOptions& options, uint64_t frameKey, cv::Mat& image) {
  const SensorModel sensor = sensorModel(options);
  image.create(signal.rows, signal.cols, CV_8UC1);
  for (int32_t y = 0; y < signal.rows; ++y) {
    const uint64_t key = rigKey(options.seed, kNoiseKey, frameKey, static_cast<uint64_t>(y));
    exposeRow(sensor, signal.ptr<float>(y), image.ptr<uchar>(y), signal.cols, key);
  }
}

// `rendered` is indexed by frame because the sink is called from worker threads in any order, each
// frame once.
bool renderRigChannel(const RigScene& scene, const RigRenderOptions& options, const RigDotPlan& plan, int channel,
                      RigChannelCaptures& captures) {
  const int32_t frames = rigFrameCount(scene.pattern.dots.size());
  std::vector<cv::Mat> rendered(static_cast<size_t>(frames));
  std::vector<RigVisibility> visibility;
  const bool ok = renderRigFrames(
      scene, options, plan, {channel},
      [&rendered](int, int32_t frame, const cv::Mat& image) {
        rendered[static_cast<size_t>(frame)] = image;
        return true;
      },
      &visibility);
  // Reset before checking the result, so that a failure leaves the captures empty.
  captures = RigChannelCaptures();
  if (!ok) return false;
  captures.blackFrame = rendered[0];
  // `images` leaves out frame 0, the black frame.
  captures.images.assign(rendered.begin() + 1, rendered.end());
  captures.visibility = visibility.front();
  return true;
}

}  // namespace tessel
