// The parsed command line: the selected operation, its arguments, and every
// option value with the value it holds when no keyword sets it.
#pragma once

#include "display/predistortion.h"
#include "display/terminal.h"
#include "display/view_options.h"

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

  // The option keywords' values, grouped by the operations that read them:
  // the view options serve /predistort and /maketerminal. /predistort's own
  // arguments (its paths and focal length) go to `predistort`, its headset
  // configuration path to view.headsetConfigPath.
  ViewOptions view;
  PredistortionOptions predistort;
  TerminalOptions terminal;

  std::string terminalUndistortImage;  // stored only; nothing reads them
  std::string terminalDistortImage;
};

}  // namespace tessel
