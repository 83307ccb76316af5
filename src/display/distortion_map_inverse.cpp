/*
 * Searches for the display point that the map carries onto source by Newton steps from start. The
 * residual and the Jacobian both come from the map's own bilinear samples.
 */
#include "display/distortion_map_inverse.h"

#include "display/image_sampling.h"

#include <cmath>

namespace tessel {

MapInversion invertDistortionMap(const cv::Mat& map, cv::Point2f source, cv::Point2f start, int maxSteps,
                                 float tolerance) {
  float x = start.x;
  float y = start.y;
  const float columns = static_cast<float>(map.cols);
  const float rows = static_cast<float>(map.rows);
  for (int step = 0; step < maxSteps; ++step) {
    const cv::Vec2f m = bilinearVec2Sample(map, x, y);
    const float rx = m[0] - source.x;
    const float ry = m[1] - source.y;
    if (std::sqrt(rx * rx + ry * ry) < tolerance) return MapInversion{true, cv::Point2f(x, y)};

    const cv::Vec2f alongX = bilinearVec2Sample(map, x + 1.0f, y) - bilinearVec2Sample(map, x - 1.0f, y);
    const cv::Vec2f alongY = bilinearVec2Sample(map, x, y + 1.0f) - bilinearVec2Sample(map, x, y - 1.0f);
    const float Xx = alongX[0] / 2.0f;
    const float Yx = alongX[1] / 2.0f;
    const float Xy = alongY[0] / 2.0f;
    const float Yy = alongY[1] / 2.0f;
    const float det = Xx * Yy - Xy * Yx;
    // With det 0 the point does not move, so later steps repeat the same residual until maxSteps
    // ends the search.
    if (det != 0.0f) {
      // Cramer's rule for the 2x2 system J d = r, with J = [[Xx, Xy], [Yx, Yy]]: dx = (Yy rx - Xy
      // ry) / det and dy = (Xx ry - Yx rx) / det. p moves by -d.
      y = y - (Xx * ry - Yx * rx) / det;
      x = x - (Yy * rx - Xy * ry) / det;
    }
    // Checked after each step, so a point that jumps outside ends the search at once. Its position
    // is still returned.
    if (x < -1.0f || x > columns || y < -1.0f || y > rows) return MapInversion{false, cv::Point2f(x, y)};
  }
  return MapInversion{false, cv::Point2f(x, y)};
}

}  // namespace tessel
