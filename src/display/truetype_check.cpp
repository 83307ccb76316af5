#include "display/truetype_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessel {

namespace {

// A byte range [begin, end) of the file. Offsets are held in 64 bits so that
// no sum of offsets read from the file can wrap.
struct Span {
  uint64_t begin = 0;
  uint64_t end = 0;
};

struct FontBytes {
  const unsigned char* data = nullptr;
  uint64_t size = 0;
};

bool fits(const Span& span, uint64_t pos, uint64_t count) {
  return pos >= span.begin && pos <= span.end && count <= span.end - pos;
}

uint16_t u16(const FontBytes& font, uint64_t pos) {
  return static_cast<uint16_t>(font.data[pos] * 256 + font.data[pos + 1]);
}

int16_t s16(const FontBytes& font, uint64_t pos) { return static_cast<int16_t>(u16(font, pos)); }

uint32_t u32(const FontBytes& font, uint64_t pos) {
  return (static_cast<uint32_t>(font.data[pos]) << 24) | (static_cast<uint32_t>(font.data[pos + 1]) << 16) |
         (static_cast<uint32_t>(font.data[pos + 2]) << 8) | static_cast<uint32_t>(font.data[pos + 3]);
}

bool tagIs(const FontBytes& font, uint64_t pos, const char* tag) {
  return font.data[pos] == static_cast<unsigned char>(tag[0]) &&
         font.data[pos + 1] == static_cast<unsigned char>(tag[1]) &&
         font.data[pos + 2] == static_cast<unsigned char>(tag[2]) &&
         font.data[pos + 3] == static_cast<unsigned char>(tag[3]);
}

// Offset of font 0: 0 for a single font, the first entry of a collection's
// offset table otherwise.
bool findFontStart(const FontBytes& font, uint64_t& start) {
  const Span file{0, font.size};
  if (!fits(file, 0, 4)) return false;
  static const char kVersionOne[4] = {'\1', '\0', '\0', '\0'};
  static const char kOpenTypeOne[4] = {'\0', '\1', '\0', '\0'};
  if (tagIs(font, 0, kVersionOne) || tagIs(font, 0, "typ1") || tagIs(font, 0, "OTTO") ||
      tagIs(font, 0, kOpenTypeOne) || tagIs(font, 0, "true")) {
    start = 0;
    return true;
  }
  if (!tagIs(font, 0, "ttcf") || !fits(file, 0, 16)) return false;
  const uint32_t version = u32(font, 4);
  if (version != 0x00010000u && version != 0x00020000u) return false;
  if (static_cast<int32_t>(u32(font, 8)) <= 0) return false;  // no font 0
  start = u32(font, 12);
  return true;
}

// The first table of the directory with the tag, as stb_truetype finds it.
// An entry with offset 0 counts as missing there. A table that is present
// must lie inside the file.
bool findTable(const FontBytes& font, uint64_t fontStart, const char* tag, Span& table, bool& present) {
  present = false;
  const uint64_t tableCount = u16(font, fontStart + 4);
  for (uint64_t i = 0; i < tableCount; ++i) {
    const uint64_t entry = fontStart + 12 + 16 * i;
    if (!tagIs(font, entry, tag)) continue;
    const uint64_t offset = u32(font, entry + 8);
    const uint64_t length = u32(font, entry + 12);
    if (offset == 0) return true;
    if (offset + length > font.size) return false;
    table = Span{offset, offset + length};
    present = true;
    return true;
  }
  return true;
}

struct FontTables {
  Span cmap, loca, head, glyf, hhea, hmtx, maxp;
  uint64_t indexMap = 0;
  int numGlyphs = 0xffff;
  int indexToLocFormat = 0;
  float scale = 0.0f;
};

// The largest magnitudes of a glyph's outline coordinates, in font units.
// stb_truetype holds outline coordinates as 16-bit integers and converts the
// transformed points of composite glyphs to them from floating point, which
// is undefined beyond that range.
struct CoordinateBound {
  double x = 0.0;
  double y = 0.0;
};
constexpr double kMaxOutlineCoordinate = 32767.0;

// What the walk over the composite glyphs remembers per glyph.
struct GlyphWalk {
  enum State : uint8_t { UNSEEN = 0, IN_PROGRESS = 1, DONE = 2 };
  std::vector<uint8_t> state;
  std::vector<uint8_t> height;  // nesting levels below the glyph
  std::vector<uint64_t> vertices;  // outline vertices after expansion
  std::vector<CoordinateBound> bound;  // outline coordinates after expansion
  std::vector<uint8_t> flags;  // scratch: point flags of one simple glyph
};

bool readTables(const FontBytes& font, uint64_t fontStart, float pixelHeight, FontTables& t) {
  const Span file{0, font.size};
  if (!fits(file, fontStart, 12)) return false;
  const uint64_t tableCount = u16(font, fontStart + 4);
  if (!fits(file, fontStart + 12, 16 * tableCount)) return false;

  struct Wanted {
    const char* tag;
    Span* table;
    uint64_t minimumLength;
    bool required;
  };
  const Wanted wanted[] = {
      {"cmap", &t.cmap, 4, true},  {"loca", &t.loca, 0, true}, {"head", &t.head, 54, true},
      {"glyf", &t.glyf, 0, true},  {"hhea", &t.hhea, 36, true}, {"hmtx", &t.hmtx, 0, true},
  };
  for (const Wanted& w : wanted) {
    bool present = false;
    if (!findTable(font, fontStart, w.tag, *w.table, present)) return false;
    if (w.required && !present) return false;  // also: outlines in CFF form
    if (w.table->end - w.table->begin < w.minimumLength) return false;
  }
  bool hasMaxp = false;
  if (!findTable(font, fontStart, "maxp", t.maxp, hasMaxp)) return false;
  if (hasMaxp) {
    if (!fits(t.maxp, t.maxp.begin + 4, 2)) return false;
    t.numGlyphs = u16(font, t.maxp.begin + 4);
  }

  t.indexToLocFormat = u16(font, t.head.begin + 50);
  if (t.indexToLocFormat > 1) return false;

  const int fontHeight = s16(font, t.hhea.begin + 4) - s16(font, t.hhea.begin + 6);
  if (fontHeight <= 0) return false;
  t.scale = pixelHeight / static_cast<float>(fontHeight);

  // The character map: the last encoding record for Unicode wins.
  const uint64_t encodingCount = u16(font, t.cmap.begin + 2);
  if (!fits(t.cmap, t.cmap.begin + 4, 8 * encodingCount)) return false;
  bool haveIndexMap = false;
  for (uint64_t i = 0; i < encodingCount; ++i) {
    const uint64_t record = t.cmap.begin + 4 + 8 * i;
    const uint16_t platform = u16(font, record);
    const uint16_t encoding = u16(font, record + 2);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode) continue;
    t.indexMap = t.cmap.begin + u32(font, record + 4);
    haveIndexMap = true;
  }
  if (!haveIndexMap || !fits(t.cmap, t.indexMap, 2)) return false;
  return true;
}

// The glyph index lookups of the character map formats, each reading as
// stb_truetype reads and checking every read against the table. `map` is
// the offset of the format's subtable; a code the subtable does not map
// leaves glyph 0. False when a read falls outside the table.

// Format 0: one byte per code below the subtable's length.
bool lookUpGlyphFormat0(const FontBytes& font, const Span& cmap, uint64_t map, int code, int64_t& glyph) {
  if (!fits(cmap, map + 2, 2)) return false;
  const int32_t bytes = u16(font, map + 2);
  if (code < bytes - 6) {
    if (!fits(cmap, map + 6 + code, 1)) return false;
    glyph = font.data[map + 6 + code];
  }
  return true;
}

// Format 6: one 16-bit index per code of a dense range.
bool lookUpGlyphFormat6(const FontBytes& font, const Span& cmap, uint64_t map, int code, int64_t& glyph) {
  if (!fits(cmap, map + 6, 4)) return false;
  const uint32_t first = u16(font, map + 6);
  const uint32_t count = u16(font, map + 8);
  const uint32_t c = static_cast<uint32_t>(code);
  if (c >= first && c < first + count) {
    const uint64_t pos = map + 10 + uint64_t(c - first) * 2;
    if (!fits(cmap, pos, 2)) return false;
    glyph = u16(font, pos);
  }
  return true;
}

// Format 4: segments of 16-bit codes, found by the binary search of the
// subtable's search parameters.
bool lookUpGlyphFormat4(const FontBytes& font, const Span& cmap, uint64_t map, int code, int64_t& glyph) {
  if (!fits(cmap, map + 6, 8)) return false;
  const uint64_t segCount = u16(font, map + 6) >> 1;
  uint64_t searchRange = u16(font, map + 8) >> 1;
  uint64_t entrySelector = u16(font, map + 10);
  const uint64_t rangeShift = u16(font, map + 12) >> 1;
  const uint64_t endCount = map + 14;
  uint64_t search = endCount;
  if (code > 0xffff) return true;
  if (!fits(cmap, search + rangeShift * 2, 2)) return false;
  if (code >= u16(font, search + rangeShift * 2)) search += rangeShift * 2;
  search -= 2;
  while (entrySelector) {
    searchRange >>= 1;
    if (!fits(cmap, search + searchRange * 2, 2)) return false;
    if (code > u16(font, search + searchRange * 2)) search += searchRange * 2;
    --entrySelector;
  }
  search += 2;
  const uint64_t item = static_cast<uint16_t>((search - endCount) >> 1);
  const uint64_t startPos = map + 14 + segCount * 2 + 2 + 2 * item;
  const uint64_t endPos = endCount + 2 * item;
  if (!fits(cmap, startPos, 2) || !fits(cmap, endPos, 2)) return false;
  const int start = u16(font, startPos);
  const int last = u16(font, endPos);
  if (code < start || code > last) return true;
  const uint64_t offsetPos = map + 14 + segCount * 6 + 2 + 2 * item;
  if (!fits(cmap, offsetPos, 2)) return false;
  const uint64_t offset = u16(font, offsetPos);
  if (offset == 0) {
    const uint64_t deltaPos = map + 14 + segCount * 4 + 2 + 2 * item;
    if (!fits(cmap, deltaPos, 2)) return false;
    glyph = static_cast<uint16_t>(code + s16(font, deltaPos));
    return true;
  }
  const uint64_t pos = offset + uint64_t(code - start) * 2 + offsetPos;
  if (!fits(cmap, pos, 2)) return false;
  glyph = u16(font, pos);
  return true;
}

// Formats 12 and 13: groups of 32-bit codes, searched by halves; a group of
// format 12 maps its codes to consecutive glyphs, one of format 13 all of
// them to its one glyph.
bool lookUpGlyphFormat12Or13(const FontBytes& font, const Span& cmap, uint64_t map, uint16_t format, int code,
                             int64_t& glyph) {
  if (!fits(cmap, map + 12, 4)) return false;
  const uint32_t groupCount = u32(font, map + 12);
  int64_t low = 0;
  int64_t high = static_cast<int32_t>(groupCount);
  const uint32_t c = static_cast<uint32_t>(code);
  while (low < high) {
    const int64_t mid = low + ((high - low) >> 1);
    const uint64_t group = map + 16 + uint64_t(mid) * 12;
    if (!fits(cmap, group, 12)) return false;
    const uint32_t startChar = u32(font, group);
    const uint32_t endChar = u32(font, group + 4);
    if (c < startChar) {
      high = mid;
    } else if (c > endChar) {
      low = mid + 1;
    } else {
      const uint32_t startGlyph = u32(font, group + 8);
      glyph = static_cast<int32_t>(format == 12 ? startGlyph + c - startChar : startGlyph);
      return true;
    }
  }
  return true;
}

// The glyph index of a code, read as stb_truetype reads it, every read
// checked against the character map table.
bool lookUpGlyph(const FontBytes& font, const FontTables& t, int code, int64_t& glyph) {
  const Span& cmap = t.cmap;
  const uint64_t map = t.indexMap;
  glyph = 0;
  const uint16_t format = u16(font, map);
  switch (format) {
    case 0: return lookUpGlyphFormat0(font, cmap, map, code, glyph);
    case 6: return lookUpGlyphFormat6(font, cmap, map, code, glyph);
    case 4: return lookUpGlyphFormat4(font, cmap, map, code, glyph);
    case 12:
    case 13: return lookUpGlyphFormat12Or13(font, cmap, map, format, code, glyph);
    default: return true;  // a format the renderer does not read: glyph 0
  }
}

// The extent of a glyph's data inside "glyf", as the glyph index gives it.
// `present` is false for an empty glyph and for an index past the glyph count.
bool glyphSpan(const FontBytes& font, const FontTables& t, int64_t glyph, Span& span, bool& present) {
  present = false;
  if (glyph < 0) return false;
  if (glyph >= t.numGlyphs) return true;
  uint64_t first = 0;
  uint64_t next = 0;
  if (t.indexToLocFormat == 0) {
    const uint64_t pos = t.loca.begin + uint64_t(glyph) * 2;
    if (!fits(t.loca, pos, 4)) return false;
    first = uint64_t(u16(font, pos)) * 2;
    next = uint64_t(u16(font, pos + 2)) * 2;
  } else {
    const uint64_t pos = t.loca.begin + uint64_t(glyph) * 4;
    if (!fits(t.loca, pos, 8)) return false;
    first = u32(font, pos);
    next = u32(font, pos + 4);
  }
  if (first == next) return true;
  if (first > next || next > t.glyf.end - t.glyf.begin) return false;
  span = Span{t.glyf.begin + first, t.glyf.begin + next};
  present = true;
  return span.end - span.begin >= 10;  // contour count and box
}

// One coordinate of a simple glyph's points, decoded as stb_truetype does
// (deltas summed, each point kept as a 16-bit integer); returns the largest
// magnitude. `pos` is where the coordinates start and moves past them.
double coordinateBound(const FontBytes& font, const std::vector<uint8_t>& flags, uint8_t shortBit, uint8_t sameBit,
                       uint64_t& pos) {
  int32_t value = 0;
  double largest = 0.0;
  for (const uint8_t f : flags) {
    if (f & shortBit) {
      const int32_t delta = font.data[pos++];
      value += (f & sameBit) ? delta : -delta;
    } else if (!(f & sameBit)) {
      value += s16(font, pos);
      pos += 2;
    }
    int32_t stored = value & 0xffff;  // the 16-bit value stb_truetype keeps
    if (stored >= 0x8000) stored -= 0x10000;
    largest = std::max(largest, std::fabs(static_cast<double>(stored)));
  }
  return largest;
}

bool checkSimpleGlyph(const FontBytes& font, const Span& span, int contours, GlyphWalk& walk,
                      uint64_t& vertices, CoordinateBound& bound) {
  const uint64_t endPoints = span.begin + 10;
  if (!fits(span, endPoints, 2 * uint64_t(contours) + 2)) return false;
  int previousEnd = -1;
  for (int j = 0; j < contours; ++j) {
    const int end = u16(font, endPoints + 2 * uint64_t(j));
    if (end <= previousEnd) return false;
    previousEnd = end;
  }
  const int pointCount = previousEnd + 1;
  const uint64_t instructionLength = u16(font, endPoints + 2 * uint64_t(contours));
  uint64_t pos = endPoints + 2 * uint64_t(contours) + 2 + instructionLength;

  std::vector<uint8_t>& flags = walk.flags;
  flags.assign(static_cast<size_t>(pointCount), 0);
  uint8_t flag = 0;
  int repeat = 0;
  for (int i = 0; i < pointCount; ++i) {
    if (repeat == 0) {
      if (!fits(span, pos, 1)) return false;
      flag = font.data[pos++];
      if (flag & 8) {
        if (!fits(span, pos, 1)) return false;
        repeat = font.data[pos++];
      }
    } else {
      --repeat;
    }
    flags[static_cast<size_t>(i)] = flag;
  }
  const uint64_t coordinates = pos;
  for (int i = 0; i < pointCount; ++i) {  // x coordinates
    const uint8_t f = flags[static_cast<size_t>(i)];
    pos += (f & 2) ? 1 : ((f & 16) ? 0 : 2);
  }
  for (int i = 0; i < pointCount; ++i) {  // y coordinates
    const uint8_t f = flags[static_cast<size_t>(i)];
    pos += (f & 4) ? 1 : ((f & 32) ? 0 : 2);
  }
  if (pos > span.end) return false;
  pos = coordinates;
  bound.x = coordinateBound(font, flags, 2, 16, pos);
  bound.y = coordinateBound(font, flags, 4, 32, pos);

  // A contour of one off-curve point makes the renderer look at the point
  // after it, past the end of the outline for the last contour.
  int start = 0;
  for (int j = 0; j < contours; ++j) {
    const int end = u16(font, endPoints + 2 * uint64_t(j));
    if (end == start && !(flags[static_cast<size_t>(start)] & 1)) return false;
    start = end + 1;
  }
  vertices = uint64_t(pointCount) + 2 * uint64_t(contours);
  return true;
}

// Checks a glyph and, for a composite, every glyph it is made of. depth is
// the nesting level of the glyph itself.
bool checkGlyph(const FontBytes& font, const FontTables& t, int64_t glyph, int depth, GlyphWalk& walk,
                int& height, uint64_t& vertices, CoordinateBound& bound) {
  height = 0;
  vertices = 0;
  bound = CoordinateBound();
  Span span;
  bool present = false;
  if (!glyphSpan(font, t, glyph, span, present)) return false;
  if (!present) return true;

  const size_t slot = static_cast<size_t>(glyph);
  if (walk.state[slot] == GlyphWalk::DONE) {
    height = walk.height[slot];
    vertices = walk.vertices[slot];
    bound = walk.bound[slot];
    return depth + height <= kMaxCompositeDepth;
  }
  if (walk.state[slot] == GlyphWalk::IN_PROGRESS) return false;  // contains itself
  if (depth > kMaxCompositeDepth) return false;
  walk.state[slot] = GlyphWalk::IN_PROGRESS;

  const int contours = s16(font, span.begin);
  if (contours > 0) {
    if (!checkSimpleGlyph(font, span, contours, walk, vertices, bound)) return false;
  } else if (contours < 0) {
    uint64_t pos = span.begin + 10;
    bool more = true;
    while (more) {
      if (!fits(span, pos, 4)) return false;
      const uint16_t flags = u16(font, pos);
      const uint16_t component = u16(font, pos + 2);
      pos += 4;
      const uint64_t offsets = pos;
      if (flags & 2) pos += (flags & 1) ? 4 : 2;  // offsets; point matching reads nothing
      const uint64_t scales = pos;
      if (flags & 8) {
        pos += 2;
      } else if (flags & 64) {
        pos += 4;
      } else if (flags & 128) {
        pos += 8;
      }
      if (pos > span.end) return false;
      int componentHeight = 0;
      uint64_t componentVertices = 0;
      CoordinateBound componentBound;
      if (!checkGlyph(font, t, component, depth + 1, walk, componentHeight, componentVertices, componentBound)) {
        return false;
      }
      height = std::max(height, componentHeight + 1);
      vertices += componentVertices;
      if (componentVertices > 0) {
        // The component's points as stb_truetype transforms them:
        // x' = m (a x + c y + e), y' = n (b x + d y + f).
        double e = 0.0, f = 0.0;
        if (flags & 2) {
          e = (flags & 1) ? s16(font, offsets) : static_cast<int8_t>(font.data[offsets]);
          f = (flags & 1) ? s16(font, offsets + 2) : static_cast<int8_t>(font.data[offsets + 1]);
        }
        double a = 1.0, b = 0.0, c = 0.0, d = 1.0;
        if (flags & 8) {
          a = d = s16(font, scales) / 16384.0;
        } else if (flags & 64) {
          a = s16(font, scales) / 16384.0;
          d = s16(font, scales + 2) / 16384.0;
        } else if (flags & 128) {
          a = s16(font, scales) / 16384.0;
          b = s16(font, scales + 2) / 16384.0;
          c = s16(font, scales + 4) / 16384.0;
          d = s16(font, scales + 6) / 16384.0;
        }
        const double m = std::sqrt(a * a + b * b);
        const double n = std::sqrt(c * c + d * d);
        const double x = m * (std::fabs(a) * componentBound.x + std::fabs(c) * componentBound.y + std::fabs(e));
        const double y = n * (std::fabs(b) * componentBound.x + std::fabs(d) * componentBound.y + std::fabs(f));
        if (x > kMaxOutlineCoordinate || y > kMaxOutlineCoordinate) return false;
        bound.x = std::max(bound.x, x);
        bound.y = std::max(bound.y, y);
      }
      if (vertices > kMaxGlyphVertices) return false;
      more = (flags & 32) != 0;
    }
  }
  if (vertices > kMaxGlyphVertices) return false;
  walk.state[slot] = GlyphWalk::DONE;
  walk.height[slot] = static_cast<uint8_t>(height);
  walk.vertices[slot] = vertices;
  walk.bound[slot] = bound;
  return true;
}

int floorToInt(float v) { return static_cast<int>(std::floor(v)); }
int ceilToInt(float v) { return static_cast<int>(std::ceil(v)); }

// The bitmap that the glyph box gives at the font's scale must be upright and
// of a sensible size.
bool checkBitmapBox(const FontBytes& font, const FontTables& t, int64_t glyph) {
  Span span;
  bool present = false;
  if (!glyphSpan(font, t, glyph, span, present)) return false;
  if (!present) return true;
  const float s = t.scale;
  const int x0 = floorToInt(s16(font, span.begin + 2) * s + 0.0f);
  const int y0 = floorToInt(-s16(font, span.begin + 8) * s + 0.0f);
  const int x1 = ceilToInt(s16(font, span.begin + 6) * s + 0.0f);
  const int y1 = ceilToInt(-s16(font, span.begin + 4) * s + 0.0f);
  const int width = x1 - x0;
  const int height = y1 - y0;
  return width >= 0 && height >= 0 && width <= kMaxGlyphBitmapSide && height <= kMaxGlyphBitmapSide;
}

}  // namespace

bool checkTrueTypeFont(const unsigned char* data, size_t size, int firstCode, int lastCode, float pixelHeight,
                       uint32_t* fontStart) {
  if (data == nullptr || size > kMaxFontFileSize || firstCode < 0 || lastCode < firstCode) return false;
  if (!(pixelHeight > 0.0f) || !std::isfinite(pixelHeight)) return false;
  const FontBytes font{data, size};

  uint64_t start = 0;
  if (!findFontStart(font, start)) return false;
  FontTables tables;
  if (!readTables(font, start, pixelHeight, tables)) return false;

  GlyphWalk walk;
  walk.state.assign(static_cast<size_t>(tables.numGlyphs), GlyphWalk::UNSEEN);
  walk.height.assign(static_cast<size_t>(tables.numGlyphs), 0);
  walk.vertices.assign(static_cast<size_t>(tables.numGlyphs), 0);
  walk.bound.assign(static_cast<size_t>(tables.numGlyphs), CoordinateBound());
  for (int code = firstCode; code <= lastCode; ++code) {
    int64_t glyph = 0;
    if (!lookUpGlyph(font, tables, code, glyph)) return false;
    int height = 0;
    uint64_t vertices = 0;
    CoordinateBound bound;
    if (!checkGlyph(font, tables, glyph, 0, walk, height, vertices, bound)) return false;
    if (!checkBitmapBox(font, tables, glyph)) return false;
  }
  if (fontStart) *fontStart = static_cast<uint32_t>(start);
  return true;
}

}  // namespace tessel
