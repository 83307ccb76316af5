/*
 * Renders, once per channel, the sensor image of each pattern dot as a small floating-point patch
 * that frames then add in. buildRigDotStamps collects the channel's optical chain, lens, disc
 * radius, blur padding, defocus kernel and occluder rectangle in a StampContext. It then builds
 * the stamps in parallel, each worker reusing its own StampScratch. For one dot, buildStamp draws
 * the disc on the display and carries a supersampled lattice of cell corners through the chain to
 * the sensor. It splats each cell's energy, weighted by the cell's area on the sensor, into the
 * patch, then applies blur, defocus and occlusion. addRigDotStamp and clearRigDotStamp clip the
 * patch to the frame.
 */
#include "rig/rig_stamps.h"

#include "camera/lens_pixel.h"
#include "dots/dot_drawing.h"
#include "rig/rig_chain.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessel {

namespace {

struct LitPixel {
  int32_t column = 0;  // display pixel
  int32_t row = 0;
  float level = 0.0f;  // 0 ... 1
};

// Everything one worker reuses from dot to dot.
struct StampScratch {
  // litPixels sizes this to 2 reach + 3 a side and recreates it only when that side changes, so
  // one worker allocates it once per channel.
  cv::Mat disc;                       // CV_8UC3, the disc as the display shows it
  std::vector<LitPixel> lit;
  // Row-major with latticeWidth corners a row; a corner whose ray misses the camera holds NaN.
  std::vector<cv::Point2d> lattice;   // sensor positions of the cell corners
};

// The fixed quantities of one channel's rendering.
struct StampContext {
  // Held by reference; the context lives only inside buildRigDotStamps, which also holds the
  // referenced objects.
  const RigScene& scene;
  const RigRenderOptions& options;
  const RigDotPlan& plan;
  RigChannelChain chain;
  LensPixel<-1> lens;  // the camera ray to the sensor pixel
  float radius = 0.0f;
  int32_t reach = 0;  // ceil(radius): the disc's pixel offsets run over -reach ... reach
  // ceil(4 blur) + 2, plus the defocus kernel's reach when there is defocus; see
  // buildRigDotStamps.
  int32_t pad = 0;    // room for the blur around the splatted cells
  cv::Mat defocusKernel{};  // CV_32F disc summing to 1; empty without defocus
  cv::Rect occluded{};      // sensor pixels the occluder darkens; empty for none
};

// The sensor position of the display position (X, Y); NaN when its ray
// misses the camera.
cv::Point2d sensorPosition(const StampContext& context, double X, double Y) {
  // rigCameraRay gives the camera ray as tangents (tx, ty); the lens then maps them to the
  // distorted sensor pixel.
  double tx = 0.0;
  double ty = 0.0;
  if (!rigCameraRay(context.chain, X, Y, tx, ty)) {
    return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  }
  cv::Point2d sensor;
  context.lens(tx, ty, sensor.x, sensor.y);
  return sensor;
}

// The display pixels the disc lights, with their levels, clipped to the
// eye's display. The disc is drawn exactly as the capture images draw it,
// into a small image around the pixel that holds the centre.
void litPixels(const StampContext& context, double cx, double cy, StampScratch& scratch) {
  scratch.lit.clear();
  // The disc reaches `reach` pixels on each side of floor(cx), plus one margin pixel each side and
  // the centre pixel.
  const int32_t side = 2 * context.reach + 3;
  if (scratch.disc.rows != side) scratch.disc.create(side, side, CV_8UC3);
  scratch.disc.setTo(cv::Scalar::all(0));
  // Disc image column a is display column baseX + a. Example: cx = 100.5 and reach 3 give baseX 96
  // and side 9, covering columns 96 to 104, with the centre at 4.5 in the disc image.
  const double baseX = std::floor(cx) - context.reach - 1;
  const double baseY = std::floor(cy) - context.reach - 1;
  drawDot(scratch.disc, 1, cx - baseX, cy - baseY, context.radius);
  const int32_t width = context.chain.width;
  const int32_t height = context.chain.height;
  for (int32_t b = 0; b < side; ++b) {
    const cv::Vec3b* line = scratch.disc.ptr<cv::Vec3b>(b);
    const int32_t row = static_cast<int32_t>(baseY) + b;
    // Rows and columns off the eye's display are dropped here, which is the clipping to the
    // display.
    if (row < 0 || row >= height) continue;
    for (int32_t a = 0; a < side; ++a) {
      // Only the second colour channel of the drawn disc is read as the level.
      const uchar level = line[a][1];
      const int32_t column = static_cast<int32_t>(baseX) + a;
      if (level == 0 || column < 0 || column >= width) continue;
      scratch.lit.push_back({column, row, static_cast<float>(level) / 255.0f});
    }
  }
}

// Spreads energy bilinearly over the four pixels around (x, y), with pixel centres at integer
// coordinates. A point whose 2 x 2 block is not wholly inside the image is dropped. Example:
// (3.25, 7.5) with energy 1 gives 0.375, 0.125, 0.375 and 0.125 to (3, 7), (4, 7), (3, 8) and (4,
// 8).
void splat(cv::Mat& image, double x, double y, double energy) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const int32_t ix = static_cast<int32_t>(fx);
  const int32_t iy = static_cast<int32_t>(fy);
  if (ix < 0 || iy < 0 || ix + 1 >= image.cols || iy + 1 >= image.rows) return;
  const double ax = x - fx;
  const double ay = y - fy;
  float* top = image.ptr<float>(iy) + ix;
  float* bottom = image.ptr<float>(iy + 1) + ix;
  top[0] += static_cast<float>(energy * (1.0 - ax) * (1.0 - ay));
  top[1] += static_cast<float>(energy * ax * (1.0 - ay));
  bottom[0] += static_cast<float>(energy * (1.0 - ax) * ay);
  bottom[1] += static_cast<float>(energy * ax * ay);
}

// Sensor pixel centres are integers, so the sensor spans -0.5 ... width - 0.5. The result is
// kOutside when the box lies wholly beyond that span, kInside when it lies wholly within, and kCut
// otherwise.
RigStampPlace placeOnSensor(double minX, double maxX, double minY, double maxY, const CameraIntrinsics& camera) {
  const double right = camera.width - 0.5;
  const double bottom = camera.height - 0.5;
  if (maxX < -0.5 || minX > right || maxY < -0.5 || minY > bottom) return RigStampPlace::kOutside;
  if (minX >= -0.5 && maxX <= right && minY >= -0.5 && maxY <= bottom) return RigStampPlace::kInside;
  return RigStampPlace::kCut;
}

RigDotStamp buildStamp(const StampContext& context, size_t index, StampScratch& scratch) {
  RigDotStamp stamp;
  // A hidden dot keeps an empty patch; every later early return leaves the default kOutside with
  // an empty patch.
  if (context.plan.fates[index] == RigDotFate::kHidden) {
    stamp.place = RigStampPlace::kHidden;
    return stamp;
  }
  const PatternDot& dot = context.plan.drawnAt[index];
  const double cx = dot.x;
  // Pattern y counts up from the bottom; the chain's Y counts down from the top edge.
  const double cy = context.chain.height - dot.y;
  // A disc farther than its reach from the display lights nothing on it.
  const double reach = context.reach + 1.0;
  // Written as a negated conjunction so that NaN coordinates are rejected too.
  if (!(cx > -reach && cx < context.chain.width + reach && cy > -reach && cy < context.chain.height + reach)) {
    return stamp;
  }
  litPixels(context, cx, cy, scratch);
  if (scratch.lit.empty()) return stamp;

  // The lattice of cell corners over the lit pixels' bounding box.
  int32_t j0 = scratch.lit.front().column, j1 = j0, k0 = scratch.lit.front().row, k1 = k0;
  for (const LitPixel& pixel : scratch.lit) {
    j0 = std::min(j0, pixel.column);
    j1 = std::max(j1, pixel.column);
    k0 = std::min(k0, pixel.row);
    k1 = std::max(k1, pixel.row);
  }
  // Each lit display pixel is split into supersample x supersample cells, so the lattice has one
  // more corner than cells a side. Example: lit columns 10 to 14 with supersample 4 give
  // latticeWidth 5 * 4 + 1 = 21.
  const int32_t cells = context.options.supersample;
  const int32_t latticeWidth = (j1 - j0 + 1) * cells + 1;
  const int32_t latticeHeight = (k1 - k0 + 1) * cells + 1;
  scratch.lattice.resize(static_cast<size_t>(latticeWidth) * latticeHeight);
  double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
  for (int32_t b = 0; b < latticeHeight; ++b) {
    const double Y = k0 + static_cast<double>(b) / cells;
    for (int32_t a = 0; a < latticeWidth; ++a) {
      const cv::Point2d p = sensorPosition(context, j0 + static_cast<double>(a) / cells, Y);
      scratch.lattice[static_cast<size_t>(b) * latticeWidth + a] = p;
      // Corners whose rays miss stay out of the bounding box but keep their NaN in the lattice.
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
  // When every corner missed, the box is still inverted and the stamp stays empty.
  if (!(minX <= maxX && minY <= maxY)) return stamp;
  stamp.place = placeOnSensor(minX, maxX, minY, maxY, context.scene.camera);
  if (stamp.place == RigStampPlace::kOutside) return stamp;
  if (maxX - minX > kRigMaxDotImageSide || maxY - minY > kRigMaxDotImageSide) {
    stamp.place = RigStampPlace::kTooLarge;
    return stamp;
  }

  // The patch runs from floor(min) - pad to floor(max) + 1 + pad. The + 2 makes room for the
  // splat's second pixel at floor(max) + 1, and the pad leaves room for the blur and defocus
  // tails.
  stamp.x0 = static_cast<int32_t>(std::floor(minX)) - context.pad;
  stamp.y0 = static_cast<int32_t>(std::floor(minY)) - context.pad;
  const int32_t columns = static_cast<int32_t>(std::floor(maxX)) + 2 + context.pad - stamp.x0;
  const int32_t rows = static_cast<int32_t>(std::floor(maxY)) + 2 + context.pad - stamp.y0;
  stamp.irradiance = cv::Mat::zeros(rows, columns, CV_32F);

  const double exposure = context.options.exposure;
  for (const LitPixel& pixel : scratch.lit) {
    // A cell's energy is exposure x level x its area on the sensor, so each display pixel delivers
    // energy in proportion to the area its image covers.
    const double energy = exposure * pixel.level;
    const int32_t baseA = (pixel.column - j0) * cells;
    const int32_t baseB = (pixel.row - k0) * cells;
    for (int32_t b = 0; b < cells; ++b) {
      // Cell (a, b) of this pixel uses corners upper[a], upper[a + 1], lower[a] and lower[a + 1].
      const cv::Point2d* upper = &scratch.lattice[static_cast<size_t>(baseB + b) * latticeWidth + baseA];
      const cv::Point2d* lower = upper + latticeWidth;
      for (int32_t a = 0; a < cells; ++a) {
        const cv::Point2d& p00 = upper[a];
        const cv::Point2d& p10 = upper[a + 1];
        const cv::Point2d& p01 = lower[a];
        const cv::Point2d& p11 = lower[a + 1];
        // The cell is splatted at the mean of its four corners; a NaN corner makes the mean NaN,
        // so the next check skips the cell.
        const double x = 0.25 * (p00.x + p10.x + p01.x + p11.x);
        const double y = 0.25 * (p00.y + p10.y + p01.y + p11.y);
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        // The cell's area on the sensor: half the cross product of its diagonals.
        const double area = 0.5 * std::fabs((p11.x - p00.x) * (p01.y - p10.y) - (p11.y - p00.y) * (p01.x - p10.x));
        splat(stamp.irradiance, x - stamp.x0, y - stamp.y0, energy * area);
      }
    }
  }
  if (context.options.blur > 0.0) {
    // With BORDER_CONSTANT, zero lies outside the patch, and the pad holds the Gaussian's reach.
    cv::GaussianBlur(stamp.irradiance, stamp.irradiance, cv::Size(0, 0), context.options.blur, context.options.blur,
                     cv::BORDER_CONSTANT);
  }
  if (!context.defocusKernel.empty()) {
    cv::filter2D(stamp.irradiance, stamp.irradiance, -1, context.defocusKernel, cv::Point(-1, -1), 0.0,
                 cv::BORDER_CONSTANT);
  }
  // Occlusion comes after blur and defocus, so the occluder's edge stays sharp. The sensor
  // rectangle is cut to the patch and shifted into patch coordinates.
  const cv::Rect hidden =
      context.occluded & cv::Rect(stamp.x0, stamp.y0, stamp.irradiance.cols, stamp.irradiance.rows);
  if (!hidden.empty()) stamp.irradiance(hidden - cv::Point(stamp.x0, stamp.y0)).setTo(cv::Scalar::all(0));
  return stamp;
}

}  // namespace

std::vector<RigDotStamp> buildRigDotStamps(const RigScene& scene, const RigRenderOptions& options,
                                           const RigDotPlan& plan, int channel) {
  const CameraIntrinsics& camera = scene.camera;
  // Built once per channel and shared read-only by every worker.
  StampContext context{scene, options, plan, rigChannelChain(scene.truth, channel),
                       LensPixel<-1>{camera.distort, camera.focal_x, camera.focal_y, distortedCenterX(camera),
                                     distortedCenterY(camera)}};
  context.radius = dotRadius(options.dotDiameter);
  context.reach = static_cast<int32_t>(std::ceil(context.radius));
  // The image library's Gaussian kernel reaches 4 sigma for floating-point images.
  context.pad = static_cast<int32_t>(std::ceil(4.0 * options.blur)) + 2;
  // Example: defocus 1.5 gives reach 2 and a 5 x 5 kernel whose centre pixel counts all 16
  // samples.
  if (options.defocus > 0.0) {
    // Each kernel pixel weighs the part of it inside the disc, sampled on a
    // 4 x 4 grid.
    const int32_t reach = static_cast<int32_t>(std::ceil(options.defocus));
    context.pad += reach;
    cv::Mat kernel = cv::Mat::zeros(2 * reach + 1, 2 * reach + 1, CV_32F);
    const double r2 = options.defocus * options.defocus;
    for (int32_t y = -reach; y <= reach; ++y) {
      for (int32_t x = -reach; x <= reach; ++x) {
        int inside = 0;
        for (int b = 0; b < 4; ++b) {
          for (int a = 0; a < 4; ++a) {
            // The offsets -0.375, -0.125, 0.125 and 0.375 are the centres of a 4 x 4 grid inside
            // the unit pixel.
            const double dx = x - 0.375 + 0.25 * a;
            const double dy = y - 0.375 + 0.25 * b;
            inside += dx * dx + dy * dy <= r2 ? 1 : 0;
          }
        }
        kernel.at<float>(y + reach, x + reach) = static_cast<float>(inside);
      }
    }
    // Dividing by the sum makes the kernel preserve the stamp's total energy.
    context.defocusKernel = kernel / cv::sum(kernel)[0];
  }
  const double* o = options.occluder;
  // o holds left, top, right and bottom as fractions of the sensor size, and is used only when it
  // spans a positive area. floor and ceil widen it to whole pixels. Example: 0.25 to 0.5 on a
  // 2448-wide sensor gives columns 612 up to 1224.
  if (o[2] > o[0] && o[3] > o[1]) {
    const int32_t x0 = static_cast<int32_t>(std::floor(o[0] * camera.width));
    const int32_t y0 = static_cast<int32_t>(std::floor(o[1] * camera.height));
    const int32_t x1 = static_cast<int32_t>(std::ceil(o[2] * camera.width));
    const int32_t y1 = static_cast<int32_t>(std::ceil(o[3] * camera.height));
    context.occluded = cv::Rect(x0, y0, x1 - x0, y1 - y0);
  }

  std::vector<RigDotStamp> stamps(scene.pattern.dots.size());
  // Each index is written by exactly one worker. Each range gets its own scratch, so workers share
  // only the read-only context.
  cv::parallel_for_(cv::Range(0, static_cast<int>(stamps.size())), [&](const cv::Range& range) {
    StampScratch scratch;
    for (int i = range.start; i < range.end; ++i) stamps[i] = buildStamp(context, static_cast<size_t>(i), scratch);
  });
  return stamps;
}

namespace {

// The part of the frame the stamp covers; empty for an empty stamp.
cv::Rect visibleStampArea(const RigDotStamp& stamp, const cv::Mat& frame) {
  // Stamp and frame rectangles are intersected in sensor coordinates; a stamp with x0 < 0 keeps
  // only its on-sensor part.
  if (stamp.irradiance.empty()) return cv::Rect();
  const cv::Rect stampRect(stamp.x0, stamp.y0, stamp.irradiance.cols, stamp.irradiance.rows);
  return stampRect & cv::Rect(0, 0, frame.cols, frame.rows);
}

}  // namespace

void addRigDotStamp(const RigDotStamp& stamp, cv::Mat& frame) {
  const cv::Rect visible = visibleStampArea(stamp, frame);
  if (visible.empty()) return;
  cv::Mat target = frame(visible);
  // The visible rectangle is shifted back by (x0, y0) to pick the matching part of the patch.
  target += stamp.irradiance(cv::Rect(visible.x - stamp.x0, visible.y - stamp.y0, visible.width, visible.height));
}

void clearRigDotStamp(const RigDotStamp& stamp, cv::Mat& frame) {
  const cv::Rect visible = visibleStampArea(stamp, frame);
  // Zeroes the whole covered rectangle, including pixels the dot left dark.
  if (!visible.empty()) frame(visible).setTo(cv::Scalar::all(0));
}

}  // namespace tessel
