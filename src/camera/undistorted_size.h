// The size of a camera's undistorted image and the principal point that
// moves with it. Every change of size keeps both images centred on each
// other: the principal point moves by half the change.
#pragma once

#include "camera/camera_intrinsics.h"

#include <cstdint>

namespace tessel {

// Back to the distorted size: undist_width = width, undist_height = height,
// the centre moved to distorted-image pixels. The y centre is left alone
// while undist_height is 0.
void ResetUndistortedSize(CameraIntrinsics& camera);

// The same move of the centre towards an undistorted size of w x h.
void SetUndistortedSize(CameraIntrinsics& camera, int32_t w, int32_t h);

// The largest centred undistorted image whose border pixels all come from
// inside the distorted image, grown one pixel on each side per pass:
// starting from the distorted size, the width grows by 2 while columns 0 and
// undist_width - 1 are inside, the height by 2 while rows 0 and
// undist_height - 1 are, until neither is or the size passes twice the
// distorted size (that last growth is kept). A pixel is inside when its
// distorted position, in single precision, lies in [0, width] x [0, height].
// Needs a positive width and height.
void ComputeUndistortedSize(CameraIntrinsics& camera);

}  // namespace tessel
