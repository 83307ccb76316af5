// Reading back the board and its poses that tessel-rig checkerboards wrote
// beside its photographs (board_poses.json):
//   "board"  { "columns", "rows": inner corners, 2 to 100 each;
//              "square": millimetres, more than 0 and up to 1000;
//              "margin": squares of white paper, 0 to 100 }
//   "poses"  [ { "rotation": [[3], [3], [3]] row-major, board to camera;
//                "translation": [3] millimetres;
//                "photograph": the file name, not read } ... ]
//            1 to kMaxCheckerboardPoses of them.
#pragma once

#include "rig/rig_checkerboard.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

constexpr int32_t kMaxCheckerboardPoses = 1000;

struct CheckerboardPoses {
  CheckerboardLayout board;
  std::vector<CheckerboardPose> poses;
};

// False, with an "ERROR:  ..." line naming the file and what is wrong with
// it, when the file cannot be read or parsed, lacks a member, holds one of
// the wrong kind or size, a value out of range or a rotation that is not
// one (rows orthonormal within 1e-6, determinant +1).
bool readCheckerboardPosesFile(const std::string& path, CheckerboardPoses& poses);

}  // namespace tessel
