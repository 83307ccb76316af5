#include "support/image_files.h"
#include "support/image_headers.h"

#include "test_support/test_files.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

using namespace tessel;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

using Bytes = std::vector<unsigned char>;

// A 37 x 23 colour image with a gradient, so that no encoder sees a flat
// picture.
cv::Mat gradient(int cols = 37, int rows = 23) {
  cv::Mat image(rows, cols, CV_8UC3);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(7 * x), uchar(11 * y), uchar(x + y));
  return image;
}

Bytes encoded(const std::string& extension, const cv::Mat& image, const std::vector<int>& params = {}) {
  Bytes bytes;
  EXPECT_TRUE(cv::imencode(extension, image, bytes, params)) << extension;
  return bytes;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

ImageRead decoded(const Bytes& bytes, int flags = cv::IMREAD_UNCHANGED, const ImageLimits& limits = ImageLimits()) {
  return decodeImage(bytes.data(), bytes.size(), flags, limits);
}

// The start of a PNG: signature and image header of a 1-bit grey image of
// the given size (the checksum is not looked at before decoding).
Bytes pngHeader(uint32_t width, uint32_t height) {
  Bytes bytes = bytesOf(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
  for (uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
  for (unsigned char b : {1, 0, 0, 0, 0, 0, 0, 0, 0}) bytes.push_back(b);  // depth 1, grey, checksum
  return bytes;
}

TEST(ImageHeaders, StateTheSizeOfEveryFormatRead) {
  const cv::Mat colour = gradient();
  cv::Mat grey;
  cv::extractChannel(colour, grey, 1);
  struct Case {
    std::string name;
    Bytes bytes;
    ImageFormat format;
    int width, height;
  };
  Bytes topDownBmp = encoded(".bmp", colour);
  topDownBmp[22] = 0xE9;  // height -23: rows stored top down
  topDownBmp[23] = topDownBmp[24] = topDownBmp[25] = 0xFF;
  const Case cases[] = {
      {"png", encoded(".png", colour), ImageFormat::kPng, 37, 23},
      {"jpeg", encoded(".jpg", colour), ImageFormat::kJpeg, 37, 23},
      {"progressive jpeg", encoded(".jpg", colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), ImageFormat::kJpeg, 37, 23},
      {"bmp", encoded(".bmp", colour), ImageFormat::kBmp, 37, 23},
      {"top-down bmp", topDownBmp, ImageFormat::kBmp, 37, 23},
      {"ppm", encoded(".ppm", colour), ImageFormat::kPnm, 37, 23},
      {"pgm", encoded(".pgm", grey), ImageFormat::kPnm, 37, 23},
      {"text pgm with a comment", bytesOf("P2\n# made by hand\n3 2\n255\n0 1 2\n3 4 5\n"), ImageFormat::kPnm, 3, 2},
      {"lossy webp", encoded(".webp", colour, {cv::IMWRITE_WEBP_QUALITY, 80}), ImageFormat::kWebp, 37, 23},
      {"lossless webp", encoded(".webp", colour, {cv::IMWRITE_WEBP_QUALITY, 101}), ImageFormat::kWebp, 37, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageHeader header;
    ASSERT_TRUE(readImageHeader(c.bytes.data(), c.bytes.size(), header));
    EXPECT_EQ(header.format, c.format);
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    const ImageRead read = decoded(c.bytes);
    ASSERT_EQ(read.outcome, ImageReadOutcome::kRead);
    EXPECT_EQ(read.image.size(), cv::Size(c.width, c.height));
  }

  // Formats whose headers are not read are not decoded at all: a 32-bit
  // float PFM, a TIFF.
  std::string pfm = "PF\n1 1\n-1.0\n";
  pfm.append(12, '\0');
  for (const Bytes& other : {bytesOf(pfm), encoded(".tiff", colour)}) {
    ImageHeader header;
    EXPECT_FALSE(readImageHeader(other.data(), other.size(), header));
    EXPECT_EQ(decoded(other).outcome, ImageReadOutcome::kUnreadable);
  }
}

TEST(ImageFiles, SizeIsCheckedBeforeDecoding) {
  // A header stating 32768 x 32768 pixels with no image data behind it: the
  // decoder would allocate a gigabyte before finding out.
  const Bytes bomb = pngHeader(32768, 32768);
  ImageRead read = decoded(bomb);
  EXPECT_EQ(read.outcome, ImageReadOutcome::kTooLarge);
  EXPECT_EQ(read.width, 32768);
  EXPECT_EQ(read.height, 32768);
  EXPECT_EQ(imageSizeRefusal("Input image", "big.png", read, ImageLimits()),
            "Input image ( big.png ) is 32768 x 32768 pixels; at most 16384 x 16384 pixels and 67108864 in all are "
            "read.");

  // Each side within 16384, but more pixels than 8192 x 8192 in all.
  EXPECT_EQ(decoded(pngHeader(16384, 4097)).outcome, ImageReadOutcome::kTooLarge);
  EXPECT_EQ(decoded(pngHeader(16385, 1)).outcome, ImageReadOutcome::kTooLarge);

  // A camera's photographs: one size only, in either direction.
  const Bytes photo = encoded(".png", gradient());
  EXPECT_EQ(decoded(photo, cv::IMREAD_GRAYSCALE, exactImageSize(37, 23)).outcome, ImageReadOutcome::kRead);
  for (const cv::Size& camera : {cv::Size(38, 23), cv::Size(37, 22), cv::Size(23, 37)}) {
    const ImageLimits limits = exactImageSize(camera.width, camera.height);
    read = decoded(photo, cv::IMREAD_GRAYSCALE, limits);
    EXPECT_EQ(read.outcome, ImageReadOutcome::kWrongSize);
    EXPECT_TRUE(read.image.empty());
  }
  EXPECT_EQ(imageSizeRefusal("Input image", "p.png", read, exactImageSize(23, 37)),
            "Input image ( p.png ) is 37 x 23 pixels, not the camera's 23 x 37.");
  EXPECT_EQ(decoded(photo, cv::IMREAD_COLOR, imageSizeAtMost(37, 23)).outcome, ImageReadOutcome::kRead);
  EXPECT_EQ(decoded(photo, cv::IMREAD_COLOR, imageSizeAtMost(36, 40)).outcome, ImageReadOutcome::kTooLarge);
}

// Photographs read one after another through the same buffers: the second
// of the same size lands in the first one's pixels, and each read gives its
// own file's picture; a file refused or unreadable leaves a failure, not the
// previous picture.
TEST(ImageFiles, ReadsThroughReusedBuffersGiveEachFilesPicture) {
  ScratchDir dir;
  cv::Mat first, second;
  cv::cvtColor(gradient(), first, cv::COLOR_BGR2GRAY);
  second = 255 - first;
  const auto write = [&](const char* name, const Bytes& bytes) {
    writeBytes(dir.file(name), std::string(bytes.begin(), bytes.end()));
  };
  write("a.png", encoded(".png", first));
  write("b.png", encoded(".png", second));
  write("wide.png", encoded(".png", gradient(38, 23)));
  writeBytes(dir.file("text.png"), "not an image");

  ImageReadBuffers buffers;
  const ImageLimits camera = exactImageSize(37, 23);
  const ImageRead a = readImage(dir.file("a.png"), cv::IMREAD_GRAYSCALE, camera, buffers);
  ASSERT_EQ(a.outcome, ImageReadOutcome::kRead);
  EXPECT_EQ(cv::norm(a.image, first, cv::NORM_INF), 0.0);
  const uchar* pixels = a.image.data;
  const ImageRead b = readImage(dir.file("b.png"), cv::IMREAD_GRAYSCALE, camera, buffers);
  ASSERT_EQ(b.outcome, ImageReadOutcome::kRead);
  EXPECT_EQ(b.image.data, pixels);
  EXPECT_EQ(cv::norm(b.image, second, cv::NORM_INF), 0.0);
  EXPECT_EQ(readImage(dir.file("wide.png"), cv::IMREAD_GRAYSCALE, camera, buffers).outcome,
            ImageReadOutcome::kWrongSize);
  const ImageRead text = readImage(dir.file("text.png"), cv::IMREAD_GRAYSCALE, camera, buffers);
  EXPECT_EQ(text.outcome, ImageReadOutcome::kUnreadable);
  EXPECT_TRUE(text.image.empty());
}

// The offset of the end-of-image marker and of the start of each scan.
size_t endOfImage(const Bytes& jpeg) { return jpeg.size() - 2; }
std::vector<size_t> scanStarts(const Bytes& jpeg) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) starts.push_back(i);
  return starts;
}

TEST(ImageFiles, DamagedJpegIsUnreadable) {
  const Bytes whole = encoded(".jpg", gradient(64, 48), {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
  const std::vector<size_t> scans = scanStarts(whole);
  ASSERT_GE(scans.size(), 2u);

  // The decoder fills a cut file with grey and only warns: cut in a scan's
  // data, before the end marker, inside the end marker and inside a segment,
  // for a baseline and a progressive file; and between two scans.
  for (const Bytes& jpeg : {encoded(".jpg", gradient(64, 48)), whole}) {
    const size_t end = endOfImage(jpeg);
    ASSERT_EQ(jpeg[end], 0xFF);
    ASSERT_EQ(jpeg[end + 1], 0xD9);
    const size_t firstScan = scanStarts(jpeg).front();
    for (size_t cut : {(firstScan + end) / 2, end, end + 1, firstScan + 3, size_t(40), scans[1]}) {
      if (cut >= jpeg.size()) continue;
      SCOPED_TRACE(cut);
      const Bytes cutShort(jpeg.begin(), jpeg.begin() + static_cast<long>(cut));
      EXPECT_EQ(decoded(cutShort).outcome, ImageReadOutcome::kUnreadable);
      EXPECT_EQ(decoded(cutShort, cv::IMREAD_GRAYSCALE).outcome, ImageReadOutcome::kUnreadable);
    }
  }
  // Bytes where a marker belongs.
  Bytes garbled = whole;
  garbled[scans[0]] = 0x00;
  EXPECT_EQ(decoded(garbled).outcome, ImageReadOutcome::kUnreadable);

  // The last scan repeated until there are more than 100 scans: each one is
  // another pass over the whole image.
  Bytes manyScans(whole.begin(), whole.begin() + static_cast<long>(endOfImage(whole)));
  const Bytes lastScan(whole.begin() + static_cast<long>(scans.back()),
                       whole.begin() + static_cast<long>(endOfImage(whole)));
  for (size_t k = scans.size(); k <= static_cast<size_t>(kMaxJpegScans); ++k)
    manyScans.insert(manyScans.end(), lastScan.begin(), lastScan.end());
  manyScans.push_back(0xFF);
  manyScans.push_back(0xD9);
  EXPECT_EQ(scanStarts(manyScans).size(), static_cast<size_t>(kMaxJpegScans) + 1);
  EXPECT_EQ(decoded(manyScans).outcome, ImageReadOutcome::kUnreadable);
  EXPECT_EQ(decoded(whole).outcome, ImageReadOutcome::kRead);
}

// The other decoders fail on a cut file by themselves: cut inside the image
// data and by its last byte (PNG: inside its closing chunk).
TEST(ImageFiles, CutImagesOfTheOtherFormatsAreUnreadable) {
  const cv::Mat colour = gradient(64, 48);
  cv::Mat grey;
  cv::extractChannel(colour, grey, 0);
  const std::pair<const char*, cv::Mat> formats[] = {
      {".png", colour}, {".bmp", colour}, {".ppm", colour}, {".pgm", grey}, {".webp", colour}};
  for (const auto& format : formats) {
    const Bytes whole = encoded(format.first, format.second);
    for (size_t cut : {whole.size() / 2, whole.size() - 1}) {
      SCOPED_TRACE(std::string(format.first) + " cut at " + std::to_string(cut));
      EXPECT_EQ(decoded(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))).outcome,
                ImageReadOutcome::kUnreadable);
    }
  }
  const Bytes text = bytesOf("P2\n3 2\n255\n0 1 2\n3 4");
  EXPECT_EQ(decoded(text).outcome, ImageReadOutcome::kUnreadable);
}

// A JPEG whose EXIF data says "rotate 90 degrees clockwise to view".
Bytes withExifOrientation6(const Bytes& jpeg) {
  const std::string exif("\xFF\xE1\x00\x22"
                         "Exif\0\0"
                         "II*\0\x08\0\0\0"
                         "\x01\0"
                         "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0"
                         "\0\0\0\0",
                         36);
  Bytes bytes = jpeg;
  bytes.insert(bytes.begin() + 2, exif.begin(), exif.end());
  return bytes;
}

TEST(ImageFiles, OrientationTagIsNotApplied) {
  const cv::Mat image = gradient(8, 4);
  const Bytes rotated = withExifOrientation6(encoded(".jpg", image, {cv::IMWRITE_JPEG_QUALITY, 100}));
  // The image library alone turns it upright.
  EXPECT_EQ(cv::imdecode(rotated, cv::IMREAD_COLOR).size(), cv::Size(4, 8));
  for (int flags : {cv::IMREAD_COLOR, cv::IMREAD_GRAYSCALE, cv::IMREAD_UNCHANGED}) {
    const ImageRead read = decoded(rotated, flags);
    ASSERT_EQ(read.outcome, ImageReadOutcome::kRead) << flags;
    EXPECT_EQ(read.image.size(), cv::Size(8, 4)) << flags;
  }
}

TEST(ImageFiles, OnlyRegularFilesAreRead) {
  ScratchDir dir;
  writeBytes(dir.file("empty.png"), "");
  const Bytes png = encoded(".png", gradient());
  writeBytes(dir.file("photo.png"), std::string(png.begin(), png.end()));
  EXPECT_EQ(readImage(dir.file("photo.png"), cv::IMREAD_COLOR, ImageLimits()).outcome, ImageReadOutcome::kRead);
  for (const std::string& path : {dir.file("empty.png"), dir.path(), dir.file("missing.png"), std::string("/dev/zero")})
    EXPECT_EQ(readImage(path, cv::IMREAD_COLOR, ImageLimits()).outcome, ImageReadOutcome::kUnreadable) << path;
}

}  // namespace
