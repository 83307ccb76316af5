// The parsed command line: the selected operation, its arguments, and every
// option value with the value it holds when no keyword sets it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tessel {

enum class BasicOperation {
  None,
  ConvertDots,
  ConvertJson,
  MakeDotPattern,
  BitCodeImages,
  BitCodeCal,
  Undistort,
  DrawFov,
  AddInverses,
  MakeTerminal,
  Over,
  // Set only when a complete /predistort form has been read; it is always the
  // last keyword of the command line.
  Predistort,
};

// Arguments of the operation keywords, in command-line order.
struct ConvertDotsArguments {
  std::string inputPath;  // v1 binary dot file
  std::string outputPath;  // v2 JSON dot file
  int32_t width = 0;
  int32_t height = 0;
};

struct ConvertJsonArguments {
  std::string inputPath;  // v2 JSON dot file
  std::string outputPath;  // v1 binary dot file
};

struct MakeDotPatternArguments {
  int32_t width = 0;
  int32_t height = 0;
  int32_t dotCount = 0;
  int32_t dotDiameter = 0;  // read but not used by the generator
  std::string outputPath;
};

struct BitCodeImagesArguments {
  std::string inputPath;
  std::string outputDirectory;
  int32_t dotDiameter = 0;
};

struct BitCodeCalArguments {
  std::string imageDirectory;
  std::string cameraDirectory;
  std::string outputDirectory;
  std::string parametersPath;
  std::string headsetPath;  // read and written
  std::string eye;  // "left" or "right"
};

struct UndistortArguments {
  std::string cameraPath;
  std::string inputPath;
  std::string outputPath;
};

struct DrawFovArguments {
  int32_t degrees = 0;  // 0 draws the whole series of circles
  std::string cameraPath;
  std::string inputPath;
  std::string outputPath;
};

struct AddInversesArguments {
  std::string headsetPath;  // read and written
};

struct OverArguments {
  std::string foregroundPath;
  std::string backgroundPath;
  std::string outputPath;
};

// The headset configuration path of /predistort goes to
// CommandOptions::headsetConfigPath.
struct PredistortArguments {
  std::string inputPath;
  std::string outputPath;
};

struct CommandOptions {
  BasicOperation operation = BasicOperation::None;

  ConvertDotsArguments convertDots;
  ConvertJsonArguments convertJson;
  MakeDotPatternArguments makeDotPattern;
  BitCodeImagesArguments bitCodeImages;
  BitCodeCalArguments bitCodeCal;
  UndistortArguments undistort;
  DrawFovArguments drawFov;
  AddInversesArguments addInverses;
  OverArguments over;
  PredistortArguments predistort;

  bool rotate = true;
  bool headsetDefaults = false;
  std::array<int32_t, 3> backgroundColor = {0, 0, 0};  // r, g, b
  std::array<int32_t, 2> backgroundColorPixel = {-1, -1};  // x, y; -1 -1: not given
  int32_t interpolation = 1;  // handed to the image library's remapping unchanged

  // Twelve values in command-line order: the rotation row by row (r11 r12
  // r13 r21 r22 r23 r31 r32 r33), then the translation (t1 t2 t3); the usage
  // text's example shows another order. Never read while imageWidth is 0.
  std::array<double, 12> imagePose = {};
  double imageWidth = 0.0;  // metres; 0 means no pose given
  double ipd = 0.0;  // metres
  float sourceFocalLength = 0.0f;  // pixels

  std::string headsetConfigPath;
  int32_t terminalColumns = 80;
  int32_t terminalRows = 24;
  std::string terminalFontPath;
  std::string terminalOutputPath;
  std::string atlasOutputPath;
  bool fontDebug = false;
  std::string terminalUndistortImage;  // stored only; nothing reads them
  std::string terminalDistortImage;
};

}  // namespace tessel
