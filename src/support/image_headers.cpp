#include "support/image_headers.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace tessel {

namespace {

uint32_t bigEndian16(const unsigned char* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t bigEndian32(const unsigned char* p) { return (bigEndian16(p) << 16) | bigEndian16(p + 2); }
uint32_t littleEndian16(const unsigned char* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t littleEndian24(const unsigned char* p) { return littleEndian16(p) | (uint32_t(p[2]) << 16); }
uint32_t littleEndian32(const unsigned char* p) { return littleEndian16(p) | (littleEndian16(p + 2) << 16); }

bool startsWith(const unsigned char* data, size_t size, const char* magic, size_t offset = 0) {
  const size_t length = std::strlen(magic);
  return size >= offset + length && std::memcmp(data + offset, magic, length) == 0;
}

// Sets the stated size when both sides are positive and fit an int.
bool setSize(ImageHeader& header, ImageFormat format, uint64_t width, uint64_t height) {
  if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) return false;
  header.format = format;
  header.width = static_cast<int>(width);
  header.height = static_cast<int>(height);
  return true;
}

// The image header chunk must come first, right after the signature.
bool readPng(const unsigned char* data, size_t size, ImageHeader& header) {
  if (size < 24 || bigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  const uint32_t width = bigEndian32(data + 16);
  const uint32_t height = bigEndian32(data + 20);
  if (width > INT32_MAX || height > INT32_MAX) return false;
  return setSize(header, ImageFormat::kPng, width, height);
}

bool isFrameMarker(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Skips a scan's entropy-coded data from pos to the marker that ends it
// (stuffed zero bytes, restart markers and fill bytes belong to the data).
// False when the file ends first.
bool skipScanData(const unsigned char* data, size_t size, size_t& pos) {
  while (pos + 1 < size) {
    if (data[pos] != 0xFF) {
      ++pos;
      continue;
    }
    const unsigned char next = data[pos + 1];
    if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
      pos += 2;
    } else if (next == 0xFF) {
      ++pos;
    } else {
      return true;
    }
  }
  return false;
}

// Walks every segment from the start-of-image marker to the end-of-image
// marker; the frame header gives the size.
bool readJpeg(const unsigned char* data, size_t size, ImageHeader& header) {
  size_t pos = 2;
  bool haveFrame = false;
  int scans = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  while (true) {
    if (pos + 1 >= size || data[pos] != 0xFF) return false;
    while (pos + 1 < size && data[pos + 1] == 0xFF) ++pos;  // fill bytes
    if (pos + 1 >= size) return false;
    const unsigned char marker = data[pos + 1];
    pos += 2;
    if (marker == 0xD9) break;
    if (marker == 0xD8 || marker == 0x00) return false;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no segment follows
    if (pos + 2 > size) return false;
    const size_t length = bigEndian16(data + pos);
    if (length < 2 || length > size - pos) return false;
    if (isFrameMarker(marker)) {
      if (haveFrame || length < 8) return false;
      haveFrame = true;
      height = bigEndian16(data + pos + 3);
      width = bigEndian16(data + pos + 5);
    }
    pos += length;
    if (marker == 0xDA) {
      if (!haveFrame || ++scans > kMaxJpegScans) return false;
      if (!skipScanData(data, size, pos)) return false;
    }
  }
  if (scans == 0) return false;
  return setSize(header, ImageFormat::kJpeg, width, height);
}

// The file header, then the bitmap header: 12 bytes with 16-bit sides, or
// 36 bytes and more with 32-bit sides (a negative height: rows top down).
bool readBmp(const unsigned char* data, size_t size, ImageHeader& header) {
  if (size < 26) return false;
  const uint32_t headerSize = littleEndian32(data + 14);
  if (headerSize == 12) {
    return setSize(header, ImageFormat::kBmp, littleEndian16(data + 18), littleEndian16(data + 20));
  }
  if (headerSize < 36) return false;
  const int32_t width = static_cast<int32_t>(littleEndian32(data + 18));
  const int32_t height = static_cast<int32_t>(littleEndian32(data + 22));
  if (width <= 0 || height == INT32_MIN) return false;
  return setSize(header, ImageFormat::kBmp, static_cast<uint64_t>(width),
                 static_cast<uint64_t>(height < 0 ? -int64_t(height) : height));
}

// A decimal number after white space and "#" comments.
bool readPnmNumber(const unsigned char* data, size_t size, size_t& pos, uint64_t& value) {
  while (pos < size) {
    if (data[pos] == '#') {
      while (pos < size && data[pos] != '\n' && data[pos] != '\r') ++pos;
    } else if (data[pos] == ' ' || (data[pos] >= '\t' && data[pos] <= '\r')) {
      ++pos;
    } else {
      break;
    }
  }
  if (pos >= size || data[pos] < '0' || data[pos] > '9') return false;
  value = 0;
  while (pos < size && data[pos] >= '0' && data[pos] <= '9') {
    value = value * 10 + (data[pos] - '0');
    if (value > INT_MAX) return false;
    ++pos;
  }
  return true;
}

// "P1" to "P6", white space, then the width and the height in decimal.
bool readPnm(const unsigned char* data, size_t size, ImageHeader& header) {
  size_t pos = 2;
  uint64_t width = 0;
  uint64_t height = 0;
  return readPnmNumber(data, size, pos, width) && readPnmNumber(data, size, pos, height) &&
         setSize(header, ImageFormat::kPnm, width, height);
}

// "RIFF", the size, "WEBP", then the first chunk: an extended header with
// the canvas size, or a lossy or lossless bitstream with the frame size.
bool readWebp(const unsigned char* data, size_t size, ImageHeader& header) {
  if (size < 30) return false;
  const unsigned char* chunk = data + 12;
  const unsigned char* body = data + 20;
  if (std::memcmp(chunk, "VP8X", 4) == 0) {
    return setSize(header, ImageFormat::kWebp, uint64_t(littleEndian24(body + 4)) + 1,
                   uint64_t(littleEndian24(body + 7)) + 1);
  }
  if (std::memcmp(chunk, "VP8 ", 4) == 0) {
    // A key frame: frame tag with bit 0 clear, then the start code.
    if ((body[0] & 1) != 0 || body[3] != 0x9D || body[4] != 0x01 || body[5] != 0x2A) return false;
    return setSize(header, ImageFormat::kWebp, littleEndian16(body + 6) & 0x3FFF, littleEndian16(body + 8) & 0x3FFF);
  }
  if (std::memcmp(chunk, "VP8L", 4) == 0) {
    if (body[0] != 0x2F) return false;
    const uint32_t bits = littleEndian32(body + 1);
    return setSize(header, ImageFormat::kWebp, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  return false;
}

}  // namespace

bool readImageHeader(const unsigned char* data, size_t size, ImageHeader& header) {
  header = ImageHeader();
  if (data == nullptr) return false;
  if (startsWith(data, size, "\x89PNG\r\n\x1a\n")) return readPng(data, size, header);
  if (startsWith(data, size, "\xFF\xD8\xFF")) return readJpeg(data, size, header);
  if (startsWith(data, size, "BM")) return readBmp(data, size, header);
  if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' &&
      (data[2] == ' ' || (data[2] >= '\t' && data[2] <= '\r'))) {
    return readPnm(data, size, header);
  }
  if (startsWith(data, size, "RIFF") && startsWith(data, size, "WEBP", 8)) return readWebp(data, size, header);
  return false;
}

}  // namespace tessel
