/*
 * Turns the argument tokens into CommandOptions in one left-to-right pass. Where a keyword
 * belongs, a token is either /v2, which is skipped, or /predistort, whose variable form
 * parsePredistort reads to the end of the line, or an entry of kKeywordRules. For a table entry
 * the loop checks that it adds no second operation and that enough tokens follow. It then runs the
 * entry's store function over an ArgumentCursor, which consumes what it reads and keeps the first
 * failed number, and resumes where the cursor stopped. Any other token ends parsing with an
 * unknown-keyword message.
 */
#include "cli/parse_command_line.h"

#include <algorithm>
#include <cstddef>

#include "cli/numeric_arguments.h"
#include "support/strings.h"

namespace tessel {

namespace {

const char kNoOperation[] = "no basic operation specified";
const char kMultipleOperations[] = "multiple basic operations specified";
const char kInvalidUsage[] = "invalid usage";

// Walks over the arguments of one keyword. The first conversion failure is
// kept in `error`; later reads still advance but change nothing.
struct ArgumentCursor {
  // A cursor must not outlast the token vector it refers to.
  const std::vector<std::string>& tokens;
  size_t next;  // index of the next argument
  const char* keyword;  // canonical spelling, for messages
  std::string error;
};

// No bounds check: callers first make sure enough tokens follow, through a rule's `needs` count or
// parsePredistort's own counts.
std::string takeText(ArgumentCursor& cursor) { return cursor.tokens[cursor.next++]; }

template <typename T>
T takeNumber(ArgumentCursor& cursor, bool (*convert)(const std::string&, T&)) {
  // The token is consumed even when it fails to convert, so a store function always takes as many
  // tokens as its rule's `needs`. With "/terminalsize a b" the error names "a", and "b" is still
  // skipped.
  const std::string& token = cursor.tokens[cursor.next++];
  T value{};
  if (!convert(token, value) && cursor.error.empty()) {
    cursor.error = std::string(cursor.keyword) + " argument is not a number: " + token;
  }
  return value;
}

int32_t takeInt(ArgumentCursor& cursor) { return takeNumber(cursor, parseInt32Argument); }
double takeDouble(ArgumentCursor& cursor) { return takeNumber(cursor, parseDoubleArgument); }
float takeFloat(ArgumentCursor& cursor) { return takeNumber(cursor, parseFloatArgument); }

// Takes one value per imagePose element and then the image width; the counts 14 and 13 used with
// /withimagepose assume this is the 12 pose values plus one.
void takePose(ArgumentCursor& cursor, CommandOptions& o) {
  for (double& value : o.view.imagePose) value = takeDouble(cursor);
  o.view.imageWidth = takeDouble(cursor);
}

// One keyword: the operation it selects (None for an option), how many
// tokens must follow it, the message when fewer do, and how its arguments
// are stored.
struct KeywordRule {
  const char* keyword;
  BasicOperation operation;
  // Exactly the number of tokens store consumes; the loop refuses the keyword when fewer remain.
  size_t needs;
  const char* missingMessage;
  void (*store)(ArgumentCursor&, CommandOptions&);
};

// Operation keywords come first, then options whose operation is None. Lookup ignores case and
// returns the first match. Each entry's store must take exactly `needs` tokens, so changing an
// argument list means changing both together.
const KeywordRule kKeywordRules[] = {
    {"/convertdots", BasicOperation::ConvertDots, 4,
     "/convertdots requires two filename arguments (input, output) and two resolution (w, h) arguments",
     [](ArgumentCursor& c, CommandOptions& o) {
       o.convertDots.inputPath = takeText(c);
       o.convertDots.outputPath = takeText(c);
       o.convertDots.width = takeInt(c);
       o.convertDots.height = takeInt(c);
     }},
    {"/convertjson", BasicOperation::ConvertJson, 2,
     "/convertjson requires two filename arguments (input, output)",
     [](ArgumentCursor& c, CommandOptions& o) {
       o.convertJson.inputPath = takeText(c);
       o.convertJson.outputPath = takeText(c);
     }},
    {"/makedotpattern", BasicOperation::MakeDotPattern, 5,
     "/makedotpattern requires resolution (w, h), dot count, dot diameter, and output filename arguments",
     [](ArgumentCursor& c, CommandOptions& o) {
       o.makeDotPattern.width = takeInt(c);
       o.makeDotPattern.height = takeInt(c);
       o.makeDotPattern.dotCount = takeInt(c);
       o.makeDotPattern.dotDiameter = takeInt(c);
       o.makeDotPattern.outputPath = takeText(c);
     }},
    {"/bitcodeimages", BasicOperation::BitCodeImages, 3,
     "/bitcodeimages requires input filename, output directory, and dot diameter arguments",
     [](ArgumentCursor& c, CommandOptions& o) {
       o.bitCodeImages.inputPath = takeText(c);
       o.bitCodeImages.outputDirectory = takeText(c);
       o.bitCodeImages.dotDiameter = takeInt(c);
     }},
    {"/bitcodecal", BasicOperation::BitCodeCal, 6,
     "/bitcodecal requires:  image input directory, camera calibration input directory, result output "
     "directory,parameters input file, hmd input/output file, and eye (left/right) arguments",
     [](ArgumentCursor& c, CommandOptions& o) {
       o.bitCodeCal.imageDirectory = takeText(c);
       o.bitCodeCal.cameraDirectory = takeText(c);
       o.bitCodeCal.outputDirectory = takeText(c);
       o.bitCodeCal.parametersPath = takeText(c);
       o.bitCodeCal.headsetPath = takeText(c);
       o.bitCodeCal.eye = takeText(c);
     }},
    {"/undistort", BasicOperation::Undistort, 3,
     "/undistort requires camera, input image, and output image filename arguments",
     [](ArgumentCursor& c, CommandOptions& o) {
       o.undistort.cameraPath = takeText(c);
       o.undistort.inputPath = takeText(c);
       o.undistort.outputPath = takeText(c);
     }},
    {"/drawfov", BasicOperation::DrawFov, 4,
     "/drawfov requires FOV degrees (or 0 for all), camera, input image, and image filename arguments",
     [](ArgumentCursor& c, CommandOptions& o) {
       o.drawFov.degrees = takeInt(c);
       o.drawFov.cameraPath = takeText(c);
       o.drawFov.inputPath = takeText(c);
       o.drawFov.outputPath = takeText(c);
     }},
    {"/addinverses", BasicOperation::AddInverses, 1, "/addinverses requires an input/output HMD config file argument",
     [](ArgumentCursor& c, CommandOptions& o) { o.addInverses.headsetPath = takeText(c); }},
    {"/maketerminal", BasicOperation::MakeTerminal, 0, "", [](ArgumentCursor&, CommandOptions&) {}},
    {"/over", BasicOperation::Over, 3, "/over <fg> <bg> <output>",
     [](ArgumentCursor& c, CommandOptions& o) {
       o.over.foregroundPath = takeText(c);
       o.over.backgroundPath = takeText(c);
       o.over.outputPath = takeText(c);
     }},

    {"/bgcolor", BasicOperation::None, 3, "/bgcolor requires r g b args",
     [](ArgumentCursor& c, CommandOptions& o) {
       // Fills the colour array in r, g, b order; the `needs` of 3 must match its length.
       for (int32_t& value : o.predistort.backgroundColor) value = takeInt(c);
     }},
    {"/bgcolorpixel", BasicOperation::None, 2, "/bgcolorpixel requires x y args",
     [](ArgumentCursor& c, CommandOptions& o) {
       for (int32_t& value : o.predistort.backgroundPixel) value = takeInt(c);
     }},
    {"/interpolation", BasicOperation::None, 1, "/interpolation requires int args",
     [](ArgumentCursor& c, CommandOptions& o) { o.predistort.interpolation = takeInt(c); }},
    {"/donotrotate", BasicOperation::None, 0, "", [](ArgumentCursor&, CommandOptions& o) { o.view.rotate = false; }},
    {"/withimagepose", BasicOperation::None, 14,
     "/withimagepose requires 12 values for the pose matrix, 1 for the image width, and 1 for IPD",
     [](ArgumentCursor& c, CommandOptions& o) {
       // Standing alone, /withimagepose always takes an IPD after the pose and width, which makes
       // 14 tokens; within /predistort the IPD is optional.
       takePose(c, o);
       o.view.ipd = takeDouble(c);
     }},
    {"/hmdconfig", BasicOperation::None, 1, "/hmdconfig device_config.json",
     [](ArgumentCursor& c, CommandOptions& o) { o.view.headsetConfigPath = takeText(c); }},
    {"/hmdconfig-sorreldefaults", BasicOperation::None, 0, "",
     [](ArgumentCursor&, CommandOptions& o) { o.view.headsetDefaults = true; }},
    {"/terminalsize", BasicOperation::None, 2, "/terminalsize requires nx ny",
     [](ArgumentCursor& c, CommandOptions& o) {
       o.terminal.columns = takeInt(c);
       o.terminal.rows = takeInt(c);
     }},
    {"/terminalfont", BasicOperation::None, 1, "/terminalfont ttfpath",
     [](ArgumentCursor& c, CommandOptions& o) { o.terminal.fontPath = takeText(c); }},
    {"/terminaloutput", BasicOperation::None, 1, "/terminaloutput output",
     [](ArgumentCursor& c, CommandOptions& o) { o.terminal.terminalPath = takeText(c); }},
    {"/terminalfontoutput", BasicOperation::None, 1, "/terminalfontoutput output.vrfont",
     [](ArgumentCursor& c, CommandOptions& o) { o.terminal.atlasPath = takeText(c); }},
    {"/terminalfontdebug", BasicOperation::None, 0, "",
     [](ArgumentCursor&, CommandOptions& o) { o.terminal.fontDebug = true; }},
    {"/terminalimages", BasicOperation::None, 2, "/terminalimages requires <undistort> <distort>",
     [](ArgumentCursor& c, CommandOptions& o) {
       o.terminalUndistortImage = takeText(c);
       o.terminalDistortImage = takeText(c);
     }},
};

// A linear, case-insensitive search; /v2 and /predistort are not in the table and are matched
// before it is consulted.
const KeywordRule* findKeywordRule(const std::string& token) {
  for (const KeywordRule& rule : kKeywordRules) {
    if (equalsIgnoreCase(token, rule.keyword)) return &rule;
  }
  return nullptr;
}

// A suggestion is offered only for a near miss: at most this many edits.
constexpr size_t kMaxSuggestionEdits = 2;

// The keyword nearest to a token that is none (written with or without its
// slash), or null when none is near enough to be a likely misspelling.
const char* nearestKeyword(const std::string& token) {
  const char* best = nullptr;
  // Starting one above the limit means only distances 0 to 2 are ever kept.
  size_t bestDistance = kMaxSuggestionEdits + 1;
  auto consider = [&](const char* keyword) {
    size_t distance = editDistanceIgnoringCase(token, keyword);
    // A token without a leading slash is also tried with one, keeping the smaller distance, so
    // "convertdot" is one edit from "/convertdots".
    if (token.empty() || token[0] != '/') distance = std::min(distance, editDistanceIgnoringCase("/" + token, keyword));
    // Strictly smaller, so on a tie the earlier table keyword wins; /predistort, considered last,
    // wins only outright.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = keyword;
    }
  };
  for (const KeywordRule& rule : kKeywordRules) consider(rule.keyword);
  // /predistort is not in the table, so it is considered separately; "predistort" without its
  // slash comes out at distance 0 and is suggested.
  consider("/predistort");
  return best;
}

std::string unknownKeywordMessage(const std::string& token) {
  std::string message = "unknown keyword " + token;
  if (const char* keyword = nearestKeyword(token)) message += std::string("; did you mean ") + keyword + "?";
  return message;
}

// /predistort: reads its whole form, which must end the command line.
// `keywordIndex` is the position of the keyword itself.
bool parsePredistort(const std::vector<std::string>& tokens, size_t keywordIndex, CommandOptions& o,
                     std::string& error) {
  // Any operation read before /predistort makes a conflict; nothing can follow it, so no later
  // operation can.
  if (o.operation != BasicOperation::None) {
    error = kMultipleOperations;
    return false;
  }
  // 4 to 19 tokens may follow. The minimum is three paths plus a focal length or /donotrotate; the
  // maximum is three paths, /donotrotate, /withimagepose, 12 pose values, width and IPD (3 + 1 + 1
  // + 12 + 1 + 1).
  const size_t following = tokens.size() - keywordIndex - 1;
  if (following < 4 || following > 19) {
    error =
        "/predistort requires hmd config, input image, and output image filename, and either source image focal "
        "length in pixels or /withimagepose followed by the values of the pose matrix and the image width";
    return false;
  }
  ArgumentCursor c{tokens, keywordIndex + 1, "/predistort", {}};
  o.view.headsetConfigPath = takeText(c);
  o.predistort.inputPath = takeText(c);
  o.predistort.outputPath = takeText(c);
  if (equalsIgnoreCase(tokens[c.next], "/donotrotate")) {
    o.view.rotate = false;
    ++c.next;
  }
  // When nothing follows the paths (and /donotrotate), the focal length keeps its default.
  if (c.next < tokens.size()) {
    if (equalsIgnoreCase(tokens[c.next], "/withimagepose")) {
      ++c.next;
      const size_t afterPoseKeyword = tokens.size() - c.next;
      // 13 = 12 pose values and the width; a 14th token is the IPD.
      if (afterPoseKeyword < 13) {
        error =
            "/predistort ... /withimagepose requires 12 values for the pose matrix and the image width, and "
            "optionally the IPD";
        return false;
      }
      takePose(c, o);
      // The IPD is read only when the pose itself converted; any token beyond the 14th is left for
      // the leftover check below.
      if (c.error.empty() && afterPoseKeyword > 13) {
        if (!o.view.rotate) {
          error = "IPD and /donotrotate are incompatible arguments, you should only one of those (or none)";
          return false;
        }
        o.view.ipd = takeDouble(c);
      }
    } else {
      // Any other token is taken as the focal length, so a misspelt "/withimagepos" is reported as
      // a non-number.
      o.predistort.focalLength = takeFloat(c);
    }
    if (!c.error.empty()) {
      error = c.error;
      return false;
    }
    // Trailing tokens, such as a second value after the focal length, are refused as a whole.
    if (c.next < tokens.size()) {
      error = kInvalidUsage;
      return false;
    }
  }
  // Set only once the whole form is accepted, so a failed form leaves no operation selected.
  o.operation = BasicOperation::Predistort;
  return true;
}

}  // namespace

bool parseCommandLine(const std::vector<std::string>& tokens, CommandOptions& options, std::string& error) {
  size_t index = 0;
  while (index < tokens.size()) {
    const std::string& token = tokens[index];
    // /v2 is accepted and ignored wherever a keyword may stand.
    if (equalsIgnoreCase(token, "/v2")) {
      ++index;
      continue;
    }
    // The rest of the line belongs to /predistort, so its result is the parse result.
    if (equalsIgnoreCase(token, "/predistort")) return parsePredistort(tokens, index, options, error);

    const KeywordRule* rule = findKeywordRule(token);
    if (rule == nullptr) {
      error = unknownKeywordMessage(token);
      return false;
    }
    // /maketerminal and /over replace an earlier operation instead of conflicting: "/convertjson a
    // b /over f g o" selects /over. /over followed by /convertjson still fails.
    const bool replacesOperation =
        rule->operation == BasicOperation::MakeTerminal || rule->operation == BasicOperation::Over;
    if (rule->operation != BasicOperation::None && !replacesOperation &&
        options.operation != BasicOperation::None) {
      error = kMultipleOperations;
      return false;
    }
    // index < tokens.size() here, so the subtraction cannot wrap; this check is what keeps
    // takeText inside the vector.
    if (tokens.size() - index - 1 < rule->needs) {
      error = rule->missingMessage;
      return false;
    }
    ArgumentCursor cursor{tokens, index + 1, rule->keyword, {}};
    rule->store(cursor, options);
    if (!cursor.error.empty()) {
      error = cursor.error;
      return false;
    }
    if (rule->operation != BasicOperation::None) options.operation = rule->operation;
    // Resumes at the first token the store function did not take.
    index = cursor.next;
  }
  // A line of options alone, or an empty one, selects nothing and fails.
  if (options.operation == BasicOperation::None) {
    error = kNoOperation;
    return false;
  }
  return true;
}

}  // namespace tessel
