#include "calibration/dot_decoding.h"

#include "support/console.h"

#include <algorithm>
#include <bitset>
#include <cmath>

namespace tessel {

namespace {

constexpr int kMaxCodeBits = 15;  // code bits of a 16-bit word with its parity bit

// The base dots ordered by column, to find those near a point without
// scanning them all. Dots with a NaN coordinate are left out: they are
// never near anything.
class BaseDotIndex {
 public:
  explicit BaseDotIndex(const std::vector<ImageDot>& dots) : dots_(dots) {
    byColumn_.reserve(dots.size());
    for (size_t k = 0; k < dots.size(); ++k) {
      if (!std::isnan(dots[k].x) && !std::isnan(dots[k].y)) byColumn_.push_back(Entry{dots[k].x, k});
    }
    std::sort(byColumn_.begin(), byColumn_.end(),
              [](const Entry& a, const Entry& b) { return a.x < b.x; });
  }

  // Fills near with the indices, ascending, of the base dots closer than
  // radius to p. near must have room for every base dot reserved.
  void collectNear(const ImageDot& p, double radius, std::vector<size_t>& near) const {
    near.clear();
    // The column window is a little wider than the radius so that rounding
    // never hides a dot that the distance test accepts.
    const double left = p.x - (radius + 1.0);
    const double right = p.x + (radius + 1.0);
    auto it = std::upper_bound(byColumn_.begin(), byColumn_.end(), left,
                               [](double value, const Entry& e) { return value < e.x; });
    for (; it != byColumn_.end() && it->x < right; ++it) {
      const ImageDot& dot = dots_[it->index];
      const double dx = dot.x - p.x;
      const double dy = dot.y - p.y;
      if (std::sqrt(dx * dx + dy * dy) < radius) near.push_back(it->index);
    }
    std::sort(near.begin(), near.end());
  }

 private:
  struct Entry {
    double x;
    size_t index;
  };
  const std::vector<ImageDot>& dots_;
  std::vector<Entry> byColumn_;
};

int lowBitCount(int32_t word) { return int(std::bitset<16>(uint32_t(word) & 0xFFFFu).count()); }

// Steps through every bit image and sets, in each base dot's word, the bits
// of the images that show a dot on it.
void collectCodeWords(const std::vector<std::vector<ImageDot>>& dotLists, int nbits, std::vector<int32_t>& words) {
  const std::vector<ImageDot>& base = dotLists[0];
  const BaseDotIndex index(base);
  std::vector<size_t> near;
  near.reserve(base.size());
  for (int bit = 0; bit <= nbits; ++bit) {
    const int32_t bitMask = int32_t(1) << bit;
    for (const ImageDot& d : dotLists[size_t(bit) + 1]) {
      index.collectNear(d, kBitDotMatchRadius, near);
      if (near.empty()) continue;
      const size_t f = near[0];
      if (words[f] != kUnidentifiedDot) {
        if (words[f] & bitMask) {
          consolePrintf("WARNING:  Base dot %zu at ( %.2f , %.2f ) matched multiple bit code dots in bit %d.\n", f,
                      base[f].x, base[f].y, bit);
          words[f] = kUnidentifiedDot;
        } else {
          words[f] |= bitMask;
        }
      }
      for (size_t j = 1; j < near.size(); ++j) {
        consolePrintf("WARNING:  Bit %d dot at ( %.2f , %.2f ) matched multiple base dots ( %zu and %zu ).\n", bit,
                    d.x, d.y, near[j], f);
        words[near[j]] = kUnidentifiedDot;
        words[f] = kUnidentifiedDot;
      }
    }
  }
}

}  // namespace

std::vector<int32_t> DecodeDotIds(const std::vector<std::vector<ImageDot>>& dotLists,
                                  std::vector<DroppedDot>* dropped) {
  if (dotLists.empty()) return {};
  const std::vector<ImageDot>& base = dotLists[0];
  const int nbits = int(dotLists.size()) - 2;
  if (nbits < 1 || nbits > kMaxCodeBits) {
    if (dropped) {
      for (const ImageDot& dot : base) dropped->push_back({0, DotDropReason::kNoMatch, {dot.x, dot.y}});
    }
    return std::vector<int32_t>(base.size(), kUnidentifiedDot);
  }

  std::vector<int32_t> words(base.size(), 0);
  collectCodeWords(dotLists, nbits, words);

  // Parity, then code word to pattern index. Ambiguous matches have already
  // made their dots unidentified: no match.
  std::vector<DroppedDot> drops(words.size(), DroppedDot{});
  const int32_t codeMask = (int32_t(1) << nbits) - 1;
  for (size_t k = 0; k < words.size(); ++k) {
    const int32_t word = words[k];
    drops[k].camera = cv::Point2d(base[k].x, base[k].y);
    if (lowBitCount(word) % 2 != 0) {
      drops[k].reason = DotDropReason::kParity;
      consolePrintf("WARNING:  Dot dropped (parity error).  Dot %zu ID bits %d at ( %.2f , %.2f ).\n", k, word,
                  base[k].x, base[k].y);
      words[k] = kUnidentifiedDot;
    } else if (word == 0) {
      words[k] = kUnidentifiedDot;
    } else if (word != kUnidentifiedDot) {
      words[k] = (word & codeMask) - 1;
    }
  }

  // An index claimed by more than one dot identifies none of them.
  std::vector<int32_t> instances(size_t(codeMask) + 1, 0);
  for (const int32_t id : words) {
    if (id != kUnidentifiedDot && id >= 0 && id <= codeMask) ++instances[size_t(id)];
  }
  for (size_t k = 0; k < words.size(); ++k) {
    const int32_t id = words[k];
    if (id == kUnidentifiedDot || id < 0 || id > codeMask || instances[size_t(id)] <= 1) continue;
    consolePrintf("WARNING:  Duplicate dot ID.  Dot ID %d, %d instances, at ( %.2f , %.2f ).\n", id,
                instances[size_t(id)], base[k].x, base[k].y);
    drops[k].id = id + 1;
    drops[k].reason = DotDropReason::kDuplicateId;
    words[k] = kUnidentifiedDot;
  }
  if (dropped) {
    for (size_t k = 0; k < words.size(); ++k) {
      if (words[k] == kUnidentifiedDot) dropped->push_back(drops[k]);
    }
  }
  return words;
}

void PairChannelDots(const DotPattern& pattern, const std::vector<ImageDot>& baseDots,
                     const std::vector<int32_t>& dotIds, std::vector<cv::Point2d>& displayPoints,
                     std::vector<cv::Point2d>& cameraPoints, std::vector<int32_t>* pairIds,
                     std::vector<DroppedDot>* dropped) {
  const size_t count = std::min(baseDots.size(), dotIds.size());
  const size_t patternSize = pattern.dots.size();
  for (size_t k = 0; k < count; ++k) {
    const int32_t id = dotIds[k];
    if (id == kUnidentifiedDot || id < 0) continue;
    if (size_t(id) >= patternSize) {
      consolePrintf("WARNING:  Dot dropped (ID %d beyond the %zu pattern dots).  Dot %zu at ( %.2f , %.2f ).\n", id,
                  patternSize, k, baseDots[k].x, baseDots[k].y);
      if (dropped) dropped->push_back({0, DotDropReason::kNoMatch, {baseDots[k].x, baseDots[k].y}});
      continue;
    }
    const PatternDot& dot = pattern.dots[size_t(id)];
    displayPoints.emplace_back(dot.x, dot.y);
    cameraPoints.emplace_back(baseDots[k].x, baseDots[k].y);
    if (pairIds) pairIds->push_back(id + 1);
  }
}

}  // namespace tessel
