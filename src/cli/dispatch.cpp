/*
 * Turns the operation the parser selected into the one library call that performs it, and turns
 * that call's outcome into the process exit status. runOperation switches on options.operation and
 * passes the fields of that operation's argument struct in their command-line order. Calls that
 * report success as a bool go through statusOf, while /bitcodecal and /maketerminal hand back
 * their own status unchanged. operationKeyword gives the spelling used in messages. Both switches
 * list every BasicOperation, so an added operation needs a case in each, or it runs as status 1
 * under the name "tessel".
 */
#include "cli/dispatch.h"

#include <cstdio>

#include "calibration/bitcodecal_command.h"
#include "camera/camera_operations.h"
#include "display/compose_over.h"
#include "display/predistortion.h"
#include "display/terminal.h"
#include "dots/bitcode_images.h"
#include "dots/dart_throwing.h"
#include "dots/dot_pattern.h"
#include "headset/add_inverses.h"

namespace tessel {

namespace {

// Maps a bool result onto the 0 / 1 exit convention of runOperation.
int statusOf(bool succeeded) { return succeeded ? 0 : 1; }

}  // namespace

const char* operationKeyword(BasicOperation operation) {
  switch (operation) {
    case BasicOperation::ConvertDots: return "/convertdots";
    case BasicOperation::ConvertJson: return "/convertjson";
    case BasicOperation::MakeDotPattern: return "/makedotpattern";
    case BasicOperation::BitCodeImages: return "/bitcodeimages";
    case BasicOperation::BitCodeCal: return "/bitcodecal";
    case BasicOperation::Undistort: return "/undistort";
    case BasicOperation::DrawFov: return "/drawfov";
    case BasicOperation::AddInverses: return "/addinverses";
    case BasicOperation::MakeTerminal: return "/maketerminal";
    case BasicOperation::Over: return "/over";
    case BasicOperation::Predistort: return "/predistort";
    case BasicOperation::None: break;
  }
  return "tessel";
}

int runOperation(const CommandOptions& o) {
  switch (o.operation) {
    case BasicOperation::ConvertDots:
      return statusOf(convertBinaryDotsToJson(o.convertDots.inputPath, o.convertDots.outputPath, o.convertDots.width,
                                              o.convertDots.height));

    case BasicOperation::ConvertJson:
      return statusOf(convertJsonDotsToBinary(o.convertJson.inputPath, o.convertJson.outputPath));

    case BasicOperation::MakeDotPattern:
      return statusOf(makeDotPattern(o.makeDotPattern.outputPath, o.makeDotPattern.width, o.makeDotPattern.height,
                                     o.makeDotPattern.dotCount));

    case BasicOperation::BitCodeImages:
      return statusOf(
          makeBitCodeImages(o.bitCodeImages.inputPath, o.bitCodeImages.outputDirectory, o.bitCodeImages.dotDiameter));

    case BasicOperation::BitCodeCal:
      // The calibration command's status is passed through as it is, not through statusOf.
      return runBitCodeCalibrationCommand(o.bitCodeCal.imageDirectory, o.bitCodeCal.cameraDirectory,
                                          o.bitCodeCal.outputDirectory, o.bitCodeCal.parametersPath,
                                          o.bitCodeCal.headsetPath, o.bitCodeCal.eye);

    case BasicOperation::Undistort:
      return statusOf(runUndistortOperation(o.undistort.cameraPath, o.undistort.inputPath, o.undistort.outputPath));

    case BasicOperation::DrawFov:
      return statusOf(
          runDrawFovOperation(o.drawFov.degrees, o.drawFov.cameraPath, o.drawFov.inputPath, o.drawFov.outputPath));

    case BasicOperation::AddInverses:
      // A failure prints its message here; a success prints nothing more.
      if (!addInverses(o.addInverses.headsetPath)) {
        std::printf("ERROR: add inverses failed.\n");
        return 1;
      }
      return 0;

    case BasicOperation::MakeTerminal:
      // Checked here rather than while parsing, because /hmdconfig is an option that may come
      // before or after /maketerminal.
      if (o.view.headsetConfigPath.empty()) {
        std::printf("ERROR: must specify /hmdconfig\n");
        return 1;
      }
      return makeTerminal(o.view, o.terminal);

    case BasicOperation::Over:
      return statusOf(composeOver(o.over.foregroundPath, o.over.backgroundPath, o.over.outputPath));

    case BasicOperation::Predistort:
      // Predistortion reads both groups: the headset path, rotation and pose from `view`, and the
      // image paths, focal length and background from `predistort`.
      return statusOf(runPredistortion(o.view, o.predistort));

    case BasicOperation::None:
      break;
  }
  return 1;  // parsing never selects no operation
}

}  // namespace tessel
