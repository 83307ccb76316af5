// Rendering the photographs of the virtual capture rig.
//
// Per colour channel the rig photographs what the calibration reads: a black
// frame, the all-dots image and one image per code bit and the parity bit of
// the capture image set. Each dot is the image of the disc the display shows
// (drawn as the capture images draw it): every lit display pixel is divided
// into supersample x supersample cells whose corners are carried along the
// optical chain (rig_chain.h) to the sensor; each cell lands at the mean of
// its corners carrying exposure * (pixel level / 255) * (its area on the
// sensor), so a lit area shows `exposure` grey levels however the optics
// magnify it. The energy is spread bilinearly over the sensor pixels, which
// keeps each dot's centroid where the cells put it, and blurred with a
// Gaussian of the optics. A frame is the black level plus the dots it
// shows, plus sensor noise, rounded and saturated to 8 bits.
//
// Noise: at noise level 1 a read noise of kRigReadNoise grey levels and the
// shot noise of a sensor with kRigElectronsPerDn electrons per grey level;
// other levels scale both, 0 renders noise-free images. Every noise value
// depends only on the seed, the channel, the frame, the row and the column.
#pragma once

#include "rig/rig_scene.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <vector>

namespace tessel {

struct RigDotStamp;  // rig_stamps.h

constexpr double kRigReadNoise = 1.5;
constexpr double kRigElectronsPerDn = 4.0;
// A dot whose image is wider or taller than this many camera pixels is not
// rendered (the optics smear it beyond use).
constexpr int32_t kRigMaxDotImageSide = 512;

struct RigRenderOptions {
  int32_t dotDiameter = 10;    // display pixels, as the capture images draw dots
  double noiseLevel = 1.0;     // 1 realistic, 0 noise-free
  double blur = 0.8;           // sigma of the optics blur, camera pixels; 0 none
  double blackLevel = 8.0;     // grey level of the black frame
  double exposure = 160.0;     // grey levels of a fully lit display area
  int32_t supersample = 4;     // cells per display pixel and axis
  int32_t hiddenDots = 0;      // dots hidden by dust or dead pixels
  int32_t displacedDots = 0;   // dots shown away from their place (outliers)
  double displacement = 10.0;  // how far displaced dots move, display pixels
  uint64_t seed = 1;
  double defocus = 0.0;  // radius of the defocus disc each point spreads to, camera pixels; 0 none
  // An occluder between the display and the camera: the sensor rectangle
  // [x0, x1) x [y0, y1), in fractions of its width and height, receives no
  // light. None while x1 <= x0 or y1 <= y0.
  double occluder[4] = {0.0, 0.0, 0.0, 0.0};
};

// False, with an error line, for values the renderer cannot use: a diameter
// of 1 ... 255, a noise level, blur and black level of 0 ... 1000, an
// exposure of 0 ... 10000, 1 ... 16 cells, hidden plus displaced dots no
// more than the pattern holds, a displacement of 0 ... 1000, a defocus
// radius of 0 ... 100 and occluder fractions of 0 ... 1.
bool checkRigRenderOptions(const RigRenderOptions& options, size_t dotCount);

enum class RigDotFate : uint8_t { kShown, kHidden, kDisplaced };

// What happens to each pattern dot, drawn from the seed: the hidden dots and
// the displaced dots are disjoint random choices; a displaced dot moves by
// `displacement` in a random direction and then to the centre of the pixel
// it lands in (so within half a pixel per axis of that distance), in every
// image of every channel.
struct RigDotPlan {
  std::vector<RigDotFate> fates;       // per pattern dot
  std::vector<PatternDot> drawnAt;     // pattern coordinates (y up)
};
RigDotPlan planRigDots(const DotPattern& pattern, const RigRenderOptions& options);

// How the dots of one channel fall on the sensor.
struct RigVisibility {
  int32_t inside = 0;    // the whole dot on the sensor
  int32_t cut = 0;       // partly off the sensor
  int32_t outside = 0;   // entirely off the sensor, or its ray misses the camera
  int32_t hidden = 0;
  int32_t tooLarge = 0;  // not rendered: image beyond kRigMaxDotImageSide
};

// Frames of a channel: 0 the black frame, 1 the all-dots image, 2 + j bit
// image j (j = 0 ... nbits, nbits = bitCodeBitCount of the dot count).
int32_t rigFrameCount(size_t dotCount);

// Receives one finished frame (CV_8UC1, the sensor's size); called from
// worker threads, each (channel, frame) once. Returning false marks the
// rendering failed; the other frames are still rendered.
using RigFrameSink = std::function<bool(int channel, int32_t frame, const cv::Mat& image)>;

// Renders every frame of the listed channels, in parallel. `visibility`
// receives one entry per listed channel. `stamps`, when given, holds each
// listed channel's stamps as buildRigDotStamps makes them for these options
// and this plan (they do not depend on the seed), so that they are not built
// again. False when a sink call failed or the image library failed (a
// message line is printed for the latter).
bool renderRigFrames(const RigScene& scene, const RigRenderOptions& options, const RigDotPlan& plan,
                     const std::vector<int>& channels, const RigFrameSink& sink,
                     std::vector<RigVisibility>* visibility = nullptr,
                     const std::vector<std::vector<RigDotStamp>>* stamps = nullptr);

// Turns a CV_32F image of grey levels above black (the sensor's size) into
// an 8-bit photograph with the rig's sensor: black level, read and shot
// noise, rounding and saturation. The noise depends only on the seed, the
// frame key and the row; the display frames of channel c use the keys
// c * 65536 + frame, so other photographs take keys from 3 * 65536 on.
void exposeRigSignal(const cv::Mat& signal, const RigRenderOptions& options, uint64_t frameKey, cv::Mat& image);

// The frames of one channel in memory: the black frame, then the captures
// in the order the calibration lists them (all-dots image, bit images).
struct RigChannelCaptures {
  cv::Mat blackFrame;
  std::vector<cv::Mat> images;
  RigVisibility visibility;
};
bool renderRigChannel(const RigScene& scene, const RigRenderOptions& options, const RigDotPlan& plan, int channel,
                      RigChannelCaptures& captures);

}  // namespace tessel
