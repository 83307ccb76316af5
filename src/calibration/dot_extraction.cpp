#include "calibration/dot_extraction.h"

#include "support/console.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tessel {

namespace {

constexpr int kMaxCaptureSide = 65535;
// Set in a word of eight pixels when one of them is above 1.
constexpr uint64_t kAboveOneBits = 0xFEFEFEFEFEFEFEFEull;
constexpr uint64_t kBlockColumnMask = 0x7FFF;

// The first pixel of the blob (in raster order) on the image border, or null.
const ComponentPixel* firstBorderPixel(const ComponentPixel* pixels, size_t count, int width, int height) {
  const int lastColumn = width - 1;
  const int lastRow = height - 1;
  for (size_t i = 0; i < count; ++i) {
    const ComponentPixel& p = pixels[i];
    if (p.x == 0 || p.y == 0 || p.x == lastColumn || p.y == lastRow) return &p;
  }
  return nullptr;
}

}  // namespace

ImageDot DotCentroid(const ComponentPixel* pixels, size_t count) {
  double sum = 0.0;
  double sumX = 0.0;
  double sumY = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double v = pixels[i].value;
    sum += v;
    sumX += v * pixels[i].x;
    sumY += v * pixels[i].y;
  }
  if (!(sum > 0.0)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return ImageDot{nan, nan};
  }
  return ImageDot{sumX / sum, sumY / sum};
}

namespace {

// The run of blobs a run of the row above belongs to, found by following
// parents; the path is shortened on the way.
uint32_t rootRun(std::vector<uint32_t>& parent, uint32_t run) {
  uint32_t top = run;
  while (parent[top] != top) top = parent[top];
  while (parent[run] != top) {
    const uint32_t next = parent[run];
    parent[run] = top;
    run = next;
  }
  return top;
}

}  // namespace

void StartCaptureDots(int width, int height, DotExtractionBuffers& buffers) {
  buffers.pixels.clear();
  buffers.runs.clear();
  buffers.parent.clear();
  buffers.usable = width > 0 && height > 0 && width <= kMaxCaptureSide && height <= kMaxCaptureSide;
  buffers.width = width;
  buffers.height = height;
  buffers.nextRow = 0;
  buffers.aboveBegin = 0;
  buffers.aboveEnd = 0;
}

void AddCaptureDotsRow(const uint8_t* values, DotExtractionBuffers& buffers) {
  if (!buffers.usable || buffers.nextRow >= buffers.height) return;
  std::vector<ComponentPixel>& pixels = buffers.pixels;
  std::vector<PixelRun>& runs = buffers.runs;
  std::vector<uint32_t>& parent = buffers.parent;
  const int width = buffers.width;
  const int row = buffers.nextRow++;
  const size_t aboveEnd = buffers.aboveEnd;
  const size_t rowBegin = runs.size();
  size_t above = buffers.aboveBegin;
  // Runs of pixels above 1; a run joins the blob of every run of the row
  // above that touches it (8-connected), the blob's first run standing for
  // it.
  int column = 0;
  while (column < width) {
    // Eight pixels at a time while none is above 1.
    uint64_t eight = 0;
    while (column + 8 <= width && (std::memcpy(&eight, values + column, 8), (eight & kAboveOneBits) == 0)) {
      column += 8;
    }
    while (column < width && values[column] <= 1) ++column;
    if (column >= width) break;
    PixelRun run;
    run.row = uint16_t(row);
    run.begin = uint16_t(column);
    run.firstPixel = pixels.size();
    for (; column < width && values[column] > 1; ++column) {
      pixels.push_back(ComponentPixel{uint16_t(column), uint16_t(row), values[column]});
    }
    run.end = uint16_t(column);
    const uint32_t index = uint32_t(runs.size());
    runs.push_back(run);
    parent.push_back(index);
    // The runs above that end left of this one touch none after it either.
    while (above < aboveEnd && runs[above].end < run.begin) ++above;
    for (size_t k = above; k < aboveEnd && runs[k].begin <= run.end; ++k) {
      const uint32_t mine = rootRun(parent, index);
      const uint32_t theirs = rootRun(parent, uint32_t(k));
      if (mine < theirs) {
        parent[theirs] = mine;
      } else {
        parent[mine] = theirs;
      }
    }
  }
  buffers.aboveBegin = rowBegin;
  buffers.aboveEnd = runs.size();
}

std::vector<ImageDot> ExtractCaptureDots(const cv::Mat& capture, bool allDotsImage, DotExtractionBuffers& buffers,
                                         DotDrops& drops) {
  if (capture.empty() || capture.type() != CV_8UC1) {
    StartCaptureDots(0, 0, buffers);
  } else {
    StartCaptureDots(capture.cols, capture.rows, buffers);
    for (int row = 0; row < capture.rows && buffers.usable; ++row) AddCaptureDotsRow(capture.ptr<uint8_t>(row), buffers);
  }
  return FinishCaptureDots(allDotsImage, buffers, drops);
}

std::vector<ImageDot> FinishCaptureDots(bool allDotsImage, DotExtractionBuffers& buffers, DotDrops& drops) {
  drops = DotDrops();
  std::vector<ImageDot> dots;
  if (!buffers.usable) return dots;
  std::vector<PixelRun>& runs = buffers.runs;
  std::vector<uint32_t>& parent = buffers.parent;
  const auto root = [&parent](uint32_t run) { return rootRun(parent, run); };

  // The blobs in the order of their first 2 x 2 block: the block row of
  // their first run, then the leftmost block column of their runs in that
  // block row. No two blobs share a block (its pixels touch each other).
  std::vector<uint64_t>& order = buffers.blobOrder;
  std::vector<uint32_t>& blobOfRun = buffers.blobOfRun;
  order.clear();
  blobOfRun.assign(runs.size(), 0);
  for (uint32_t k = 0; k < runs.size(); ++k) {
    const uint32_t first = root(k);
    if (first == k) {
      blobOfRun[k] = uint32_t(order.size());
      order.push_back((uint64_t(runs[k].row / 2) << 47) | (uint64_t(runs[k].begin / 2) << 32) | k);
      continue;
    }
    uint64_t& key = order[blobOfRun[first]];
    blobOfRun[k] = blobOfRun[first];
    if (runs[k].row / 2 == runs[first].row / 2) {
      const uint64_t column = runs[k].begin / 2;
      if (column < ((key >> 32) & kBlockColumnMask)) key = (key & ~(kBlockColumnMask << 32)) | (column << 32);
    }
  }
  std::sort(order.begin(), order.end());
  // Blob numbers in raster order of their first run become places in the
  // blob order.
  std::vector<size_t>& blobEnd = buffers.blobEnd;
  const size_t blobCount = order.size();
  std::vector<uint32_t>& place = buffers.placeOfBlob;
  place.resize(blobCount);
  for (size_t i = 0; i < blobCount; ++i) place[blobOfRun[uint32_t(order[i] & 0xFFFFFFFFu)]] = uint32_t(i);
  for (uint32_t& blob : blobOfRun) blob = place[blob];

  // Each blob's pixels, in raster order, one blob after the other.
  blobEnd.assign(blobCount + 1, 0);
  for (size_t k = 0; k < runs.size(); ++k) blobEnd[blobOfRun[k] + 1] += size_t(runs[k].end - runs[k].begin);
  for (size_t b = 1; b <= blobCount; ++b) blobEnd[b] += blobEnd[b - 1];
  std::vector<ComponentPixel>& grouped = buffers.grouped;
  grouped.resize(buffers.pixels.size());
  for (size_t k = 0; k < runs.size(); ++k) {
    const size_t count = size_t(runs[k].end - runs[k].begin);
    size_t& next = blobEnd[blobOfRun[k]];
    std::copy_n(buffers.pixels.begin() + std::ptrdiff_t(runs[k].firstPixel), count, grouped.begin() + std::ptrdiff_t(next));
    next += count;
  }

  // blobEnd[b] is now one past blob b's last pixel.
  size_t begin = 0;
  for (size_t b = 0; b < blobCount; ++b) {
    const size_t end = blobEnd[b];
    const ComponentPixel* blob = grouped.data() + begin;
    const size_t count = end - begin;
    begin = end;
    if (count < kMinDotPixels) {
      // Only the first kMaxListedDrops of a kind can be listed.
      if (++drops.small <= kMaxListedDrops) drops.listed.push_back(DotDrop{false, 0, 0});
      continue;
    }
    if (allDotsImage) {
      if (const ComponentPixel* clipped = firstBorderPixel(blob, count, buffers.width, buffers.height)) {
        if (++drops.clipped <= kMaxListedDrops) drops.listed.push_back(DotDrop{true, clipped->x, clipped->y});
        continue;
      }
    }
    dots.push_back(DotCentroid(blob, count));
  }
  return dots;
}

void PrintDotDrops(const std::vector<DotDrops>& captures) {
  size_t small = 0;
  size_t clipped = 0;
  for (const DotDrops& drops : captures) {
    for (const DotDrop& drop : drops.listed) {
      if (!drop.clipped && ++small <= kMaxListedDrops) consolePrintf("WARNING:  Dot dropped due to too few pixels.\n");
      if (drop.clipped && ++clipped <= kMaxListedDrops) {
        consolePrintf("WARNING:  Dot dropped due to sensor clipping ( %d, %d ).\n", drop.x, drop.y);
      }
    }
    // Drops beyond those a capture lists are beyond the listed ones of all.
    small += drops.small - std::count_if(drops.listed.begin(), drops.listed.end(),
                                         [](const DotDrop& drop) { return !drop.clipped; });
    clipped += drops.clipped - std::count_if(drops.listed.begin(), drops.listed.end(),
                                             [](const DotDrop& drop) { return drop.clipped; });
  }
  if (small > kMaxListedDrops) {
    consolePrintf("WARNING:  %zu more dots dropped due to too few pixels, not listed.\n", small - kMaxListedDrops);
  }
  if (clipped > kMaxListedDrops) {
    consolePrintf("WARNING:  %zu more dots dropped due to sensor clipping, not listed.\n", clipped - kMaxListedDrops);
  }
}

std::vector<std::vector<ImageDot>> ExtractImageDots(const std::vector<cv::Mat>& captures, bool verbose) {
  if (verbose) consolePrintf("image dot extraction:\n");
  std::vector<std::vector<ImageDot>> result(captures.size());
  std::vector<DotDrops> drops(captures.size());
  DotExtractionBuffers buffers;
  for (size_t k = 0; k < captures.size(); ++k) result[k] = ExtractCaptureDots(captures[k], k == 0, buffers, drops[k]);
  if (verbose) PrintDotDrops(drops);
  return result;
}

}  // namespace tessel
