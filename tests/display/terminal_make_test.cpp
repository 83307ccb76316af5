/*
 * Runs makeTerminal end to end against small headset configuration fixtures and checks its status,
 * its printed log and the bytes of the terminal file and glyph atlas it writes. TerminalCall holds
 * one call's inputs, defaulting to 8 x 4 cells and a terminal one metre ahead and 2 m wide; it
 * runs the call while capturing printed output and keeps the status and text. record decodes one
 * cell of the terminal file, and the tests compare it with values worked out from each fixture's
 * geometry. The final test walks failure and partial-output cases through one shared terminal
 * path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/terminal.h"
#include "font_test_files.h"
#include "test_support/captured_output.h"
#include "test_support/test_files.h"

namespace {

using tessel_test::fileExists;
using tessel_test::readBytes;
using tessel_test::ScratchDir;

// Fixtures are looked up in the display folder under the test data directory.
std::string fixture(const std::string& name) { return std::string(TESSEL_TEST_DATA) + "/display/" + name; }

// The terminal one metre in front of the head, facing it, 2 metres wide:
// 512 terminal pixels per metre.
tessel::ViewOptions terminalView() {
  tessel::ViewOptions view;
  view.headsetConfigPath = fixture("hmd_64x48.json");
  // Rotation row by row, then translation: the identity rotation with the image one metre along
  // negative z.
  view.imagePose = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1};
  // A width of 0 is treated as no image pose and fails with status 2; a negative width fails
  // later, when the maps are built.
  view.imageWidth = 2.0;
  return view;
}

// Fields are read only when run is called, so a test may change any of them first; a rerun
// overwrites status and printed.
struct TerminalCall {
  int32_t columns = 8;
  int32_t rows = 4;
  tessel::ViewOptions view = terminalView();
  std::string font;
  std::string terminal;
  std::string atlas;
  bool debug = false;

  // Stays -1 until run assigns it, so an unrun call never passes as a success.
  int status = -1;
  std::string printed;

  TerminalCall& run() {
    const tessel::TerminalOptions options{columns, rows, font, terminal, atlas, debug};
    // The status is set inside the captured lambda, so everything makeTerminal prints lands in
    // printed.
    printed = tessel_test::printed([&] { status = tessel::makeTerminal(view, options); });
    return *this;
  }
};

// Each byte is cast to uint8_t first, because a plain char may be signed and a byte such as 0xC8
// would otherwise sign-extend into the high bits.
uint32_t u16At(const std::string& b, size_t at) { return uint8_t(b[at]) | (uint32_t(uint8_t(b[at + 1])) << 8); }

// A record starts 12 + 28 * cell bytes in, after the 12-byte header; it holds twelve 16-bit
// coordinates in tenths of a pixel, then a validity byte at offset 24. Cell 31, for example,
// starts at byte 880.
std::vector<uint32_t> record(const std::string& file, size_t cell) {
  std::vector<uint32_t> values;
  for (int k = 0; k < 12; ++k) values.push_back(u16At(file, 12 + 28 * cell + 2 * k));
  values.push_back(uint8_t(file[12 + 28 * cell + 24]));
  return values;
}

// With hmd_64x48.json (identity intrinsics and rotations, no distortion:
// fx = cx = 32, fy = cy = 24) and the pose above, display pixel (j, i) of an
// eye shows terminal point (16 j, 320 + 256/9 (i - 24)). An 8 x 4 terminal
// has cells of 128 x 160 pixels: cell (c, r) shows at j = 8c + 4 and
// i = 15.5625, 21.1875, 26.8125, 32.4375 for r = 0..3.
TEST(TerminalMake, TerminalFileFromAFacingPicture) {
  ScratchDir dir;
  TerminalCall call;
  call.terminal = dir.file("terminal.bin");
  call.run();
  EXPECT_EQ(0, call.status);
  EXPECT_EQ("Make terminal image 8 x 4 chars\nReading HMD configuration from:  " + call.view.headsetConfigPath +
                "\nCreated distortion maps\nCreating terminal output...\nWrote " + call.terminal +
                ". valid: 32 invalid 0\n",
            call.printed);

  const std::string file = readBytes(call.terminal);
  ASSERT_EQ(12u + 32 * 28, file.size());
  EXPECT_EQ(std::string("YTRV\x01\0\0\0\x08\0\x04\0", 12), file.substr(0, 12));
  // Cell 0: x 4 -> 40, right 68 -> 680, y 15.5625 -> 155.625, rounded to 156.
  EXPECT_EQ(std::vector<uint32_t>({40, 680, 156, 156, 40, 680, 156, 156, 40, 680, 156, 156, 1}), record(file, 0));
  // Cell 31 is (7, 3): j = 60 and 124, i = 32.4375 -> 324.
  EXPECT_EQ(std::vector<uint32_t>({600, 1240, 324, 324, 600, 1240, 324, 324, 600, 1240, 324, 324, 1}),
            record(file, 31));
  // Cell 19 is (3, 2): j = 28 and 92, i = 26.8125 -> 268.
  EXPECT_EQ(std::vector<uint32_t>({280, 920, 268, 268, 280, 920, 268, 268, 280, 920, 268, 268, 1}), record(file, 19));
}

TEST(TerminalMake, CellsOffTheDisplayAreInvalid) {
  // A 4 m wide terminal: 256 pixels per metre, pixel (j, i) shows
  // (256 + 8 j, 320 + 128/9 (i - 24)); only cell columns 2..5 (x 320..704)
  // fall inside the eyes.
  ScratchDir dir;
  TerminalCall call;
  call.view.imageWidth = 4.0;
  call.terminal = dir.file("terminal.bin");
  call.run();
  EXPECT_EQ(0, call.status);
  // Four cell columns in each of the four rows are valid, and the rest are invalid.
  EXPECT_NE(std::string::npos, call.printed.find(". valid: 16 invalid 16\n")) << call.printed;
  const std::string file = readBytes(call.terminal);
  ASSERT_EQ(12u + 32 * 28, file.size());
  for (size_t cell = 0; cell < 32; ++cell) {
    // Cell columns 2..5 are the ones inside the eyes; any other cell must be 28 zero bytes, with
    // the flag cleared as well.
    const bool inside = cell % 8 >= 2 && cell % 8 <= 5;
    EXPECT_EQ(inside, file[12 + 28 * cell + 24] == 1) << cell;
    if (!inside) {
      EXPECT_EQ(std::string(28, '\0'), file.substr(12 + 28 * cell, 28)) << cell;
    }
  }
  // Cell (2, 0): x 320 at j = 8, y 80 at i = 7.125.
  EXPECT_EQ(std::vector<uint32_t>({80, 720, 71, 71, 80, 720, 71, 71, 80, 720, 71, 71, 1}), record(file, 2));
}

TEST(TerminalMake, ScanoutScalingMovesRedAndBlue) {
  ScratchDir dir;
  TerminalCall call;
  call.view.headsetConfigPath = fixture("hmd_64x48_scanout.json");
  call.terminal = dir.file("terminal.bin");
  call.run();
  // In the log, each eye shrinks red's source by 4 pixels and places blue in a 58 x 42 destination
  // offset by 2, which shifts red and blue away from green.
  EXPECT_EQ(0, call.status);
  EXPECT_NE(std::string::npos,
            call.printed.find("Creating terminal output...\nScanout Scaling\n"
                              "eye 0\nred src 4 4 56 40\nred dst 0 0 64 48\nblue src 0 0 64 48\nblue dst 2 2 58 42\n"
                              "eye 1\nred src 68 4 56 40\nred dst 64 0 64 48\nblue src 64 0 64 48\nblue dst 66 2 58 42\n"
                              "Wrote "))
      << call.printed;
  // Cell (1, 1): green left (12, 21.1875), right (76, 21.1875).
  // Red: ((12 - 4)/56 * 64, (21.1875 - 4)/40 * 48) = (9.143, 20.625), right x 73.143.
  // Blue: (12/64 * 58 + 2, 21.1875/48 * 42 + 2) = (12.875, 20.539), right x 76.875.
  EXPECT_EQ(std::vector<uint32_t>({91, 731, 206, 206, 120, 760, 212, 212, 129, 769, 205, 205, 1}),
            record(readBytes(call.terminal), 9));
}

// Reads the number that follows the first occurrence of label; a missing label records a failure
// and returns 0, so the comparison that follows fails as well.
double printedNumber(const std::string& printed, const std::string& label) {
  const size_t at = printed.find(label);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << label << " in\n" << printed;
    return 0.0;
  }
  return std::strtod(printed.c_str() + at + label.size(), nullptr);
}

TEST(TerminalMake, AtlasTurnedAgainstTheEyesRoll) {
  // Each eye rolled by 30 degrees the opposite way. Four 64-pixel cells right
  // of the centre is the head ray (0.5, 0, -1), which in the left eye is
  // (0.5 cos 30, -0.5 sin 30, -1): display (32 + 16 cos 30, 24 + 9 sin 30)
  // against the centre's (32, 24).
  ScratchDir dir;
  TerminalCall call;
  call.view.headsetConfigPath = fixture("hmd_64x48_roll.json");
  // Sixteen columns make the cells 64 terminal pixels wide, matching the 64-pixel step in the
  // comment above.
  call.columns = 16;
  call.font = tessel_test::kDejaVuSansMono;
  call.atlas = dir.file("mono.vrfont");
  call.run();
  EXPECT_EQ(0, call.status);
  // The expected angle is the direction of the display offset (16 cos 30, 9 sin 30), and the right
  // eye mirrors it.
  const double expected = std::atan2(9 * std::sin(M_PI / 6), 16 * std::cos(M_PI / 6)) * 180 / M_PI;  // 17.99
  EXPECT_NEAR(expected, printedNumber(call.printed, "rotation angle left "), 1e-3);
  EXPECT_NEAR(-expected, printedNumber(call.printed, "rotation angle right "), 1e-3);
  EXPECT_NE(std::string::npos, call.printed.find("Writing atlas...\nWrote vrfont " + call.atlas + "\n"));
  EXPECT_EQ(8u + 16 * 160 + 318 * 22 * 28, readBytes(call.atlas).size());
  // debug stays false, so no debug image is written beside the atlas.
  EXPECT_FALSE(fileExists(call.atlas + "_debug_left.png"));
}

TEST(TerminalMake, OutcomesAndStatuses) {
  ScratchDir dir;
  const std::string terminal = dir.file("terminal.bin"), atlas = dir.file("atlas.vrfont");
  const std::string damagedFont = dir.file("damaged.ttf");
  // A real font cut to its first 5000 bytes, so loading it fails after the terminal file has been
  // written.
  tessel_test::writeBytes(damagedFont, readBytes(tessel_test::kDejaVuSansMono).substr(0, 5000));

  struct Case {
    const char* what;
    TerminalCall call;
    int status;
    std::string ending;
    bool terminalWritten;
  };
  // Each case starts from the defaults with the shared terminal path, and its change is then
  // applied on top.
  auto with = [&](auto change) {
    TerminalCall c;
    c.terminal = terminal;
    change(c);
    return c;
  };
  // Status 2 comes with the view and distortion map failures, status 1 with the configuration,
  // size, output path and font failures, and 0 when nothing fails.
  Case cases[] = {
      {"unreadable configuration", with([&](TerminalCall& c) { c.view.headsetConfigPath = dir.file("none.json"); }), 1,
       "ERROR:  Could not read HMD JSON file ( " + dir.file("none.json") + " ).\n", false},
      {"no terminal size", with([](TerminalCall& c) { c.columns = 0; }), 1, "ERROR:  Invalid terminal size ( 0 x 4 ).\n",
       false},
      {"more cells than pixels", with([](TerminalCall& c) { c.columns = 2000; c.rows = 400; }), 1,
       "ERROR:  Invalid terminal size ( 2000 x 400 ).\n", false},
      {"no image pose", with([](TerminalCall& c) { c.view.imageWidth = 0.0; }), 2,
       "ERROR:  /maketerminal needs /withimagepose: the image pose, the image width and the IPD.\n", false},
      {"negative image width", with([](TerminalCall& c) { c.view.imageWidth = -1.0; }), 2,
       "ERROR:  Invalid image width ( -1.000000 ).\nERROR:  Could not create distortion maps\n", false},
      {"pose without a rotation", with([](TerminalCall& c) { c.view.imagePose = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}; }), 2,
       "rortation.\n"
       "The /withimagepose values are read as the rotation row by row, then the translation: "
       "r11 r12 r13 r21 r22 r23 r31 r32 r33 t1 t2 t3, then the image width [and the IPD].\n"
       "ERROR:  Could not create distortion maps\n",
       false},
      {"no eye target size", with([&](TerminalCall& c) { c.view.headsetConfigPath = fixture("controller_no_device.json"); }), 2,
       "ERROR:  Invalid eye target size ( 0 x 0 ).\nERROR:  Could not create distortion maps\n", false},
      {"unwritable terminal file", with([&](TerminalCall& c) { c.terminal = dir.file("missing/terminal.bin"); }), 1,
       "Error. Could not output terminal file ( " + dir.file("missing/terminal.bin") + " )\n", false},
      {"no output paths", with([](TerminalCall& c) { c.terminal.clear(); }), 0, "Created distortion maps\n", false},
      {"atlas path without a font", with([&](TerminalCall& c) { c.atlas = atlas; }), 1,
       "ERROR:  A glyph atlas needs a font: give /terminalfont with /terminalfontoutput ( " + atlas + " ).\n", false},
      {"font without an atlas path", with([&](TerminalCall& c) { c.font = tessel_test::kDejaVuSansMono; }), 0,
       "invalid 0\n", true},
      // The terminal file is still written; the missing atlas fails the run.
      {"damaged font", with([&](TerminalCall& c) { c.font = damagedFont; c.atlas = atlas; }), 1, "invalid 0\n", true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the file first makes fileExists reflect only this case's run.
    std::remove(terminal.c_str());
    c.call.run();
    EXPECT_EQ(c.status, c.call.status);
    // Guards the substr below: if printed were shorter than ending, the subtraction would wrap and
    // substr would throw.
    ASSERT_GE(c.call.printed.size(), c.ending.size()) << c.call.printed;
    EXPECT_EQ(c.ending, c.call.printed.substr(c.call.printed.size() - c.ending.size())) << c.call.printed;
    EXPECT_EQ(c.terminalWritten, fileExists(terminal));
    // No case leaves an atlas behind, including the damaged font, where the atlas path is set.
    EXPECT_FALSE(fileExists(atlas));
  }
}

}  // namespace
