#include "support/png_strips.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>

namespace tessel {

namespace {

constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr unsigned char kSubFilter = 1;
// The compression the image library uses for PNG: the fastest level, runs
// of one repeated byte only.
constexpr int kLevel = 1;
constexpr int kStrategy = Z_RLE;
constexpr size_t kIdatBytes = size_t(1) << 20;  // the most one IDAT chunk holds

void appendBigEndian(std::vector<unsigned char>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
}

void appendChunk(std::vector<unsigned char>& bytes, const char type[4], const unsigned char* data, size_t size) {
  appendBigEndian(bytes, static_cast<uint32_t>(size));
  const size_t start = bytes.size();
  bytes.insert(bytes.end(), type, type + 4);
  bytes.insert(bytes.end(), data, data + size);
  appendBigEndian(bytes, static_cast<uint32_t>(crc32_z(0L, bytes.data() + start, bytes.size() - start)));
}

// One strip's rows, filtered and compressed, and the checksum of the
// filtered bytes.
struct Strip {
  std::vector<unsigned char> filtered;
  std::vector<unsigned char> compressed;
  uLong adler = 0;
  bool ok = false;
};

// Each row as PNG stores it: the filter byte, then every byte minus the one
// a pixel before it (the pixel's red, green, blue order for colour).
void filterRows(const cv::Mat& image, int firstRow, int endRow, std::vector<unsigned char>& filtered) {
  const int channels = image.channels();
  const size_t rowBytes = size_t(image.cols) * size_t(channels);
  filtered.resize((rowBytes + 1) * size_t(endRow - firstRow));
  unsigned char* out = filtered.data();
  for (int row = firstRow; row < endRow; ++row) {
    const unsigned char* pixel = image.ptr<unsigned char>(row);
    *out++ = kSubFilter;
    if (channels == 1) {
      unsigned char left = 0;
      for (int x = 0; x < image.cols; ++x) {
        out[x] = static_cast<unsigned char>(pixel[x] - left);
        left = pixel[x];
      }
    } else {
      unsigned char leftRed = 0, leftGreen = 0, leftBlue = 0;
      for (int x = 0; x < image.cols; ++x, pixel += 3) {
        out[3 * x + 0] = static_cast<unsigned char>(pixel[2] - leftRed);
        out[3 * x + 1] = static_cast<unsigned char>(pixel[1] - leftGreen);
        out[3 * x + 2] = static_cast<unsigned char>(pixel[0] - leftBlue);
        leftRed = pixel[2];
        leftGreen = pixel[1];
        leftBlue = pixel[0];
      }
    }
    out += rowBytes;
  }
}

// Compresses a strip as raw deflate data: ended at a byte boundary (a sync
// flush) for the stream to go on in the next strip, or closed when last.
bool compressStrip(Strip& strip, bool last) {
  z_stream stream = {};
  if (deflateInit2(&stream, kLevel, Z_DEFLATED, -MAX_WBITS, 8, kStrategy) != Z_OK) return false;
  strip.compressed.resize(deflateBound(&stream, strip.filtered.size()) + 16);
  stream.next_in = strip.filtered.data();
  stream.avail_in = static_cast<uInt>(strip.filtered.size());
  stream.next_out = strip.compressed.data();
  stream.avail_out = static_cast<uInt>(strip.compressed.size());
  const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool ok = last ? result == Z_STREAM_END : (result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0);
  strip.compressed.resize(stream.total_out);
  deflateEnd(&stream);
  return ok;
}

}  // namespace

bool encodePngInStrips(const cv::Mat& image, std::vector<unsigned char>& bytes, std::string& reason) {
  bytes.clear();
  if (image.empty() || image.depth() != CV_8U || (image.channels() != 1 && image.channels() != 3) ||
      image.dims != 2) {
    reason = "only 8-bit grey or colour images are written";
    return false;
  }
  // Each strip's bytes are counted in the 32 bits of the stream's interface.
  const size_t rowBytes = size_t(image.cols) * size_t(image.channels()) + 1;
  const int strips = std::min(kPngStrips, image.rows);
  if (rowBytes * size_t((image.rows + strips - 1) / strips) > size_t(UINT32_MAX) / 2) {
    reason = "the image is too large";
    return false;
  }
  const auto firstRowOf = [&](int strip) { return int(int64_t(image.rows) * strip / strips); };
  try {
    std::vector<Strip> pieces(static_cast<size_t>(strips));
    cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& range) {
      for (int s = range.start; s < range.end; ++s) {
        Strip& strip = pieces[size_t(s)];
        try {
          filterRows(image, firstRowOf(s), firstRowOf(s + 1), strip.filtered);
          strip.adler = adler32_z(adler32_z(0L, Z_NULL, 0), strip.filtered.data(), strip.filtered.size());
          strip.ok = compressStrip(strip, s + 1 == strips);
        } catch (const std::bad_alloc&) {
          strip.ok = false;
        }
        strip.filtered = std::vector<unsigned char>();
      }
    });
    // The zlib stream: its header (deflate, a 32 KiB window, the fastest
    // level), the strips in order, the checksum of every filtered byte.
    std::vector<unsigned char> stream = {0x78, 0x01};
    uLong adler = adler32_z(0L, Z_NULL, 0);
    for (int s = 0; s < strips; ++s) {
      const Strip& strip = pieces[size_t(s)];
      if (!strip.ok) {
        reason = "the image cannot be compressed";
        return false;
      }
      stream.insert(stream.end(), strip.compressed.begin(), strip.compressed.end());
      const size_t stripBytes = rowBytes * size_t(firstRowOf(s + 1) - firstRowOf(s));
      adler = adler32_combine(adler, strip.adler, z_off_t(stripBytes));
    }
    appendBigEndian(stream, static_cast<uint32_t>(adler));

    bytes.assign(kSignature, kSignature + sizeof(kSignature));
    std::vector<unsigned char> header;
    appendBigEndian(header, static_cast<uint32_t>(image.cols));
    appendBigEndian(header, static_cast<uint32_t>(image.rows));
    header.push_back(8);                              // bits per sample
    header.push_back(image.channels() == 3 ? 2 : 0);  // colour or grey
    header.push_back(0);                              // deflate
    header.push_back(0);                              // the standard filters
    header.push_back(0);                              // not interlaced
    appendChunk(bytes, "IHDR", header.data(), header.size());
    for (size_t offset = 0; offset < stream.size(); offset += kIdatBytes) {
      appendChunk(bytes, "IDAT", stream.data() + offset, std::min(kIdatBytes, stream.size() - offset));
    }
    appendChunk(bytes, "IEND", nullptr, 0);
  } catch (const std::bad_alloc&) {
    bytes.clear();
    reason = "out of memory";
    return false;
  }
  return true;
}

}  // namespace tessel
