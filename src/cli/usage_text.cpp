/*
 * Keeps the usage text as a fixed table of lines and prints it on request. Adjacent string
 * literals in an entry join into one line, so each entry is exactly one printed line and an empty
 * entry is a blank one. Nothing links these lines to the parser's keyword table. A keyword added
 * or changed there shows up in this text only when an entry here is edited too. /v2 and
 * /terminalimages, which the parser accepts, have no line.
 */
#include "cli/usage_text.h"

#include <cstdio>

namespace tessel {

namespace {

// Printed as written, including the unmatched ")" on the /bgcolor and
// /bgcolorpixel lines and the trailing blanks of three lines.
const char* const kUsageLines[] = {
    "",
    "tessel usage (non-public):",
    "",
    "    /convertdots <input binary file> <output json file> <horizontal resolution> <vertical resolution>:  Convert a "
    "v1 binary dot file to json.",
    "    /convertjson <input json file> <output binary file>:  Convert a v2 json dot file to v1 binary.",
    "    /makedotpattern <horizontal resolution> <vertical resolution> <number of dots> <dot diameter> <output json "
    "file>:  Create a dart-throwing pattern and output dot images and a JSON file for it.",
    "    /bitcodeimages <input json file> <output directory> <dot diameter>:  Create bit code capture images for a set "
    "of dots.",
    "    /bitcodecal <image directory> <camera cal directory> <output directory> <parameters file> <hmd file> <eye>:  "
    "Run calibration from a set of captured images.",
    "    /undistort <camera filename> <input filename> <output filename>:  Undistort an image.",
    "    /drawfov <fov degrees> <camera filename> <input filename> <output filename>:  Draw a circle on a distorted or "
    "undistorted image at a specified FOV (or specify 0 for every 10 deg.).",
    "    /addinverses <hmd filename>",
    "    /predistort <hmd filename> <input image filename> <output image filename> [/donotrotate] [source image focal "
    "length (pixels)] [/withimagepose followed by the Matrix34 values and the image width (meters) [and IPD (meters) "
    "optionally, incompatible with /donotrotate] (e.g. r11 r12 r13 t1 r21 ... r33 t3 img_width [ipd])]",
    "",
    "Optional:",
    "    /bgcolor r g b -- default: 0 0 0)",
    "    /bgcolorpixel x y -- read the bg color from a specific pixel)",
    "    /interpolation <int> -- default: 1 (linear).  2: cubic.  Passed directly to opencv::remap InterpolationFlags",
    "    /hmdconfig-sorreldefaults -- add sorrel defaults to the hmdconfig (if unspecified) like scanout scaling",
    "",
    "    Terminal / Font handling",
    "    /maketerminal",
    "    /hmdconfig device_config.json",
    "    /hmdconfig-sorreldefaults -- add sorrel defaults to the hmdconfig (if unspecified) like scanout scaling",
    "    /withimagepose followed by the Matrix34 values and the image width( meters )and IPD( meters ) e.g.r11 r12 r13 "
    "t1 r21 ... r33 t3 img_width ipd ",
    "Optional:",
    "    /terminalsize x y -- (default 80 24)",
    "    /terminalfont file.ttf",
    "    /terminaloutput terminal.txt ",
    "    /terminalfontdebug",
    "    /terminalfontoutput fontname.vrfont ",
    "",
    "    Layer Composition",
    "    /over <fg> <bg> <output>",
};

}  // namespace

// Each line is passed as an argument to "%s\n" rather than as the format, so a '%' in the text
// prints as written. The loop takes its length from the array itself, so adding an entry needs no
// count changed.
void printUsage() {
  for (const char* line : kUsageLines) std::printf("%s\n", line);
}

}  // namespace tessel
