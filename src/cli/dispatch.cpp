#include "cli/dispatch.h"

#include <cstdio>

#include "dots/bitcode_images.h"
#include "dots/dart_throwing.h"
#include "dots/dot_pattern.h"

namespace tessel {

namespace {

// An operation whose code is not part of this build.
int notInThisBuild(const char* keyword) {
  std::printf("ERROR:  %s is not available in this build.\n", keyword);
  return 1;
}

}  // namespace

int runOperation(const CommandOptions& o) {
  switch (o.operation) {
    case BasicOperation::ConvertDots:
      convertBinaryDotsToJson(o.convertDots.inputPath, o.convertDots.outputPath, o.convertDots.width,
                              o.convertDots.height);
      return 0;

    case BasicOperation::ConvertJson:
      convertJsonDotsToBinary(o.convertJson.inputPath, o.convertJson.outputPath);
      return 0;

    case BasicOperation::MakeDotPattern:
      makeDotPattern(o.makeDotPattern.outputPath, o.makeDotPattern.width, o.makeDotPattern.height,
                     o.makeDotPattern.dotCount);
      return 0;

    case BasicOperation::BitCodeImages:
      makeBitCodeImages(o.bitCodeImages.inputPath, o.bitCodeImages.outputDirectory, o.bitCodeImages.dotDiameter);
      return 0;

    case BasicOperation::BitCodeCal:
      return notInThisBuild("/bitcodecal");

    case BasicOperation::Undistort:
      return notInThisBuild("/undistort");

    case BasicOperation::DrawFov:
      return notInThisBuild("/drawfov");

    case BasicOperation::AddInverses:
      return notInThisBuild("/addinverses");

    case BasicOperation::MakeTerminal:
      if (o.headsetConfigPath.empty()) {
        std::printf("ERROR: must specify /hmdconfig\n");
        return 1;
      }
      return notInThisBuild("/maketerminal");

    case BasicOperation::Over:
      return notInThisBuild("/over");

    case BasicOperation::Predistort:
      return notInThisBuild("/predistort");

    case BasicOperation::None:
      break;
  }
  return 1;  // parsing never selects no operation
}

}  // namespace tessel
