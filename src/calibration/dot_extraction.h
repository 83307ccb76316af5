// Finding the dots of prepared captures: connected bright blobs reduced to
// intensity-weighted centroids.
#pragma once

#include "calibration/image_dot.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessel {

// One pixel of a blob. Captures are at most 65535 pixels in each direction.
struct ComponentPixel {
  uint16_t x = 0;      // column
  uint16_t y = 0;      // row
  uint16_t value = 0;  // grey value of the prepared capture, 0..255
};

// The fewest pixels a blob must have to count as a dot.
constexpr size_t kMinDotPixels = 6;

// The most drops of one kind listed line by line in one call.
constexpr size_t kMaxListedDrops = 100;

// One dot list per capture, in the order given. The captures are prepared
// 8-bit single-channel images (the all-dots image first, then the bit
// images); pixels brighter than 1 form blobs (8-connected). Blobs of fewer
// than kMinDotPixels pixels are dropped, and so are blobs of the first
// capture that touch the image border; with verbose each drop is reported by
// a warning line, after a heading line; of each kind of drop only the first
// kMaxListedDrops of the call are listed, and one more line counts the rest.
// A capture that is empty, not 8-bit
// single-channel or larger than 65535 pixels in a direction gives an empty
// list.
std::vector<std::vector<ImageDot>> ExtractImageDots(const std::vector<cv::Mat>& captures, bool verbose);

// A row's run of blob pixels: columns begin ... end - 1 of one row, whose
// pixels are those from firstPixel on in the pixel list.
struct PixelRun {
  uint16_t row = 0;
  uint16_t begin = 0;
  uint16_t end = 0;
  size_t firstPixel = 0;
};

// Tables of dot extraction, kept from one capture to the next so that their
// memory is reused.
struct DotExtractionBuffers {
  std::vector<ComponentPixel> pixels;  // blob pixels in raster order
  std::vector<PixelRun> runs;          // in raster order
  std::vector<uint32_t> parent;        // per run: a run of the same blob before it, or itself
  std::vector<uint32_t> blobOfRun;     // per run: its blob's number
  std::vector<uint64_t> blobOrder;     // the blobs' keys (first block, first run), sorted
  std::vector<uint32_t> placeOfBlob;   // per blob: its place in the blob order
  std::vector<ComponentPixel> grouped; // blob pixels, blob after blob
  std::vector<size_t> blobEnd;         // per blob: one past its last pixel in `grouped`
  // The capture being fed row by row.
  bool usable = false;  // of a size dots can be extracted from
  int width = 0;
  int height = 0;
  int nextRow = 0;
  size_t aboveBegin = 0;  // the runs of the row before
  size_t aboveEnd = 0;
};

// A blob dropped from a capture: too small, or (clipped) touching the
// border at its first border pixel (x, y).
struct DotDrop {
  bool clipped = false;
  int x = 0;
  int y = 0;
};

// The drops of one capture: the first kMaxListedDrops of each kind in blob
// order, and how many of each kind there were.
struct DotDrops {
  std::vector<DotDrop> listed;
  size_t small = 0;
  size_t clipped = 0;
};

// The dots of one capture, as ExtractImageDots finds them; allDotsImage
// drops the blobs that touch the border. Blobs come in the order of their
// first 2 x 2 block of pixels (blocks from the top-left corner, row pair
// after row pair, each from left to right), the order in which the image
// library's connected-component labelling numbers them; each blob's pixels
// are summed in raster order.
std::vector<ImageDot> ExtractCaptureDots(const cv::Mat& capture, bool allDotsImage, DotExtractionBuffers& buffers,
                                         DotDrops& drops);

// ExtractCaptureDots in steps, for a capture made row by row: start with
// its size, add its rows from the top (width 8-bit pixels each; rows
// beyond its height are ignored), then finish. A capture larger than 65535
// pixels in a direction, or empty, gives an empty list.
void StartCaptureDots(int width, int height, DotExtractionBuffers& buffers);
void AddCaptureDotsRow(const uint8_t* values, DotExtractionBuffers& buffers);
std::vector<ImageDot> FinishCaptureDots(bool allDotsImage, DotExtractionBuffers& buffers, DotDrops& drops);

// The warning lines of the drops of a sequence of captures, as
// ExtractImageDots prints them after its heading.
void PrintDotDrops(const std::vector<DotDrops>& captures);

// The centroid of count pixels weighted by their values: (NaN, NaN) for no
// pixels (or a zero weight).
ImageDot DotCentroid(const ComponentPixel* pixels, size_t count);

}  // namespace tessel
