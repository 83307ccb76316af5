/*
 * Gives each dot drop reason a short readable label, with a fallback for values outside the enum.
 */
#include "calibration/dot_accounting.h"

namespace tessel {

const char* DotDropReasonName(DotDropReason reason) {
  switch (reason) {
    case DotDropReason::kParity:
      return "parity";
    case DotDropReason::kDuplicateId:
      return "duplicate id";
    case DotDropReason::kNoMatch:
      return "no match";
    case DotDropReason::kMisidentified:
      return "misidentified";
    case DotDropReason::kSensorEdge:
      return "sensor edge";
    case DotDropReason::kOutlier:
      return "outlier";
  }
  // Reached only by a value outside the listed enumerators, such as one cast from an integer.
  return "unknown";
}

}  // namespace tessel
