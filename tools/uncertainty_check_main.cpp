// Checks the calibration's uncertainty estimate against the rig's truth:
// the default scene (or the small test scene) calibrated under many noise
// seeds. Run by scripts/uncertainty-check.sh.
//   tessel-uncertainty-check [--noise LEVEL] [--runs N] [--first-seed N] [--dots N] [--work DIR]
#include "rig/rig_scene.h"
#include "rig/rig_uncertainty_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  tessel::RigRenderOptions options;
  int runs = 20;
  unsigned long long firstSeed = 1;
  int dots = tessel::kDefaultRigDotCount;
  std::string work = "out/uncertainty-check";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--noise") {
      options.noiseLevel = std::atof(value);
    } else if (name == "--runs") {
      runs = std::atoi(value);
    } else if (name == "--first-seed") {
      firstSeed = std::strtoull(value, nullptr, 10);
    } else if (name == "--dots") {
      dots = std::atoi(value);
    } else if (name == "--work") {
      work = value;
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  tessel::RigScene scene = tessel::defaultRigScene();
  scene.pattern = tessel::makeRigPattern(scene.truth, dots);
  tessel::RigHonesty honesty;
  if (!tessel::checkRigUncertainty(scene, options, runs, firstSeed, 8.0, work, honesty)) return 1;
  std::printf("Noise level %g:\n", options.noiseLevel);
  tessel::printRigHonesty(honesty);
  return 0;
}
