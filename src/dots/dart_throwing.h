// Dart-throwing dot pattern generation (/makedotpattern).
//
// Dots are thrown at one eye's display in batches of 1000 random candidates;
// the candidate farthest from every dot placed so far is kept when it lies
// farther than a distance limit, and the limit shrinks by 0.7 after a batch
// that keeps nothing. The result is deterministic: the same width, height
// and count always give the same pattern.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "dots/dot_pattern.h"

namespace tessel {

// The margin kept free along every edge: min(width, height) * 0.015 in
// double, rounded to single precision.
float dotPatternMargin(int32_t width, int32_t height);

// How many distinct pixel centres the random draw can reach on a display of
// this size with this margin: the most dots a pattern can hold.
int64_t dartPositionCount(int32_t width, int32_t height, float margin);

// Fills the pattern's width, height and dots (in the order placed) and
// returns the number of dots placed. Prints "found %d points" after every
// placed dot and "new dist limit: %lf" after every lowered limit to
// `progress` (nothing when it is null). A count below 1, or a display
// without pixels, gives no dots.
//
// Generation always ends: once the limit is below one pixel every free pixel
// centre a candidate lands on is accepted, and when a long run of batches
// after that places nothing (the reachable centres are taken) it stops
// short of `count`.
int32_t throwDarts(DotPattern& pattern, int32_t width, int32_t height, int32_t count, float margin,
                   std::FILE* progress = stdout);

// Orders the dots by ascending squared distance from the display centre
// (0.5 * width, 0.5 * height); dots at equal distance keep their order.
void sortDotsByCentreDistance(DotPattern& pattern);

// /makedotpattern: generates a pattern of `count` dots for a display of
// width x height pixels, orders it from the centre outward and writes it as
// a JSON dot file. A size or count that is not positive, or a count larger
// than dartPositionCount, is refused with an error line before anything is
// generated; a pattern that cannot be completed is not written. Returns
// true when the file was written.
bool makeDotPattern(const std::string& outputPath, int32_t width, int32_t height, int32_t count);

}  // namespace tessel
