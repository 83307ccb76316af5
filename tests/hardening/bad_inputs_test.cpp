// Every row of the table of bad inputs and faults in docs/bad-inputs.md, run
// against the real binary: the lines it prints, its exit status and what the
// directory holds afterwards are what the table says.
#include "test_support/directory_listing.h"
#include "test_support/child_process.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tessel_test::ChildRun;
using tessel_test::ScratchDir;

// The table is read from the documentation each time the tests run, so a row added there becomes a
// test without any change here.
const std::string kTable = TESSEL_TEST_DATA "/../../docs/bad-inputs.md";
const std::string kInputs = TESSEL_TEST_DATA "/bad_inputs";

// One table row: printed holds the lines the output must contain, afterwards the checks on the
// directory, kind the first word of the fifth cell and exitStatus the number in the sixth.
struct Row {
  std::string section;  // the heading the row stands under
  std::string text;     // the row as written, for messages
  std::vector<std::string> command;
  std::vector<std::string> printed;
  std::vector<std::string> afterwards;
  std::string kind;
  int exitStatus = -1;
};

// Returns the text between each pair of backticks, in order; an unpaired last backtick is dropped,
// so "`a` and `b` `c" gives a and b.
std::vector<std::string> codeSpans(const std::string& cell) {
  std::vector<std::string> spans;
  size_t open = cell.find('`');
  while (open != std::string::npos) {
    const size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    spans.push_back(cell.substr(open + 1, close - open - 1));
    open = cell.find('`', close + 1);
  }
  return spans;
}

// The text must be longer than the ending, so a check that is only the ending does not match.
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "<file>: <n> bytes": the file and the size.
bool sizeCheck(const std::string& check, std::string& file, size_t& size) {
  const size_t colon = check.find(": ");
  if (colon == std::string::npos || !endsWith(check, " bytes")) return false;
  // The number lies between ": " and " bytes": for "out.bin: 596 bytes" (18 characters), the colon
  // is at 7 and the length is 18 - 6 - 7 - 2 = 3.
  const std::string number = check.substr(colon + 2, check.size() - 6 - colon - 2);
  // Only digits are accepted, so a line such as "log: two bytes" falls through to the line check
  // instead.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  file = check.substr(0, colon);
  size = std::stoul(number);
  return true;
}

// Splits on any run of whitespace; the command cell is turned into its words this way.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> result;
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

// Spaces and tabs are removed at both ends and a carriage return at the end, so output with CR LF
// line ends still compares equal; an all-blank text gives an empty string.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A last line without a newline is kept, and a final newline does not add an empty line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// The table rows: lines of six cells whose command cell holds a command.
std::vector<Row> readTable(const std::string& path) {
  std::vector<Row> rows;
  std::string section;
  for (const std::string& line : lines(tessel_test::readBytes(path))) {
    if (line.rfind("## ", 0) == 0) section = line.substr(3);
    if (line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells;
    std::string cell;
    // Starting after the leading bar, each bar closes a cell, and text after the last bar is never
    // added, so "| a | b | c | d | e | f |" gives six cells.
    for (size_t i = 1; i < line.size(); ++i) {
      if (line[i] == '|') {
        cells.push_back(trimmed(cell));
        cell.clear();
      } else {
        cell += line[i];
      }
    }
    if (cells.size() != 6) continue;
    const std::vector<std::string> command = codeSpans(cells[1]);
    if (command.size() != 1) continue;  // the header
    Row row;
    row.section = section;
    row.text = line;
    row.command = words(command.front());
    row.printed = codeSpans(cells[2]);
    row.afterwards = codeSpans(cells[3]);
    // An empty fifth cell gives an empty kind, which the test then reports.
    row.kind = words(cells[4]).empty() ? std::string() : words(cells[4]).front();
    // atoi gives 0 for a cell that holds no number.
    row.exitStatus = std::atoi(cells[5].c_str());
    rows.push_back(row);
  }
  return rows;
}

// The directory a row runs in: the input files, "locked" holding a copy of
// hmd.json, which the user the binary runs as may not change, and copies of
// hmd.json of mode 0444 (hmd_read_only.json) and with two names
// (hmd_linked.json, hmd_linked_too.json), which git cannot hold.
void prepare(const ScratchDir& dir) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The inputs are copied first; the extra files are made from the copied hmd.json.
  fs::copy(kInputs, dir.path(), fs::copy_options::recursive, error);
  ASSERT_FALSE(error) << error.message();
  const std::string hmd = dir.file("hmd.json");
  ASSERT_TRUE(fs::create_directory(dir.file("locked"), error)) << error.message();
  ASSERT_TRUE(fs::copy_file(hmd, dir.file("locked/hmd.json"), error)) << error.message();
  ASSERT_TRUE(fs::copy_file(hmd, dir.file("hmd_read_only.json"), error)) << error.message();
  ASSERT_TRUE(fs::copy_file(hmd, dir.file("hmd_linked.json"), error)) << error.message();
  // This overload reports only through error, so the result is checked on the next line.
  fs::create_hard_link(dir.file("hmd_linked.json"), dir.file("hmd_linked_too.json"), error);
  ASSERT_FALSE(error) << error.message();
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  tessel_test::handToChildUser(dir.path());
  // The restrictive modes are set only after the directory is handed to the child's user; locked
  // is restored to 0755 after each row.
  ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);
  ASSERT_EQ(chmod(dir.file("hmd_read_only.json").c_str(), 0444), 0);
}

// The checks are tried in order: "unchanged" compares the whole listing, "no X" requires X to be
// absent, "X unchanged" and "X written" look at one file, "X: N bytes" at its size, and any other
// "X: text" needs a line of X equal to the text once trimmed; the size form comes before the line
// form so a size is not searched for as a line.
void checkAfterwards(const Row& row, const std::string& root, const std::map<std::string, std::string>& before) {
  const std::map<std::string, std::string> after = tessel_test::filesUnder(root);
  for (const std::string& check : row.afterwards) {
    std::string file;
    size_t size = 0;
    const size_t colon = check.find(": ");
    if (check == "unchanged") {
      EXPECT_TRUE(after == before) << "files were written or changed";
    } else if (check.rfind("no ", 0) == 0) {
      EXPECT_EQ(after.count(check.substr(3)), 0u) << check;
    } else if (endsWith(check, " unchanged")) {
      const std::string name = check.substr(0, check.size() - 10);
      ASSERT_EQ(before.count(name), 1u) << check;
      // A file that was removed shows as "(missing)", so the message shows what changed rather
      // than at() throwing.
      EXPECT_EQ(after.count(name) ? after.at(name) : std::string("(missing)"), before.at(name)) << check;
    } else if (endsWith(check, " written")) {
      EXPECT_EQ(after.count(check.substr(0, check.size() - 8)), 1u) << check;
    } else if (sizeCheck(check, file, size)) {
      ASSERT_EQ(after.count(file), 1u) << check;
      EXPECT_EQ(after.at(file).size(), size) << check;
    } else if (colon != std::string::npos) {
      file = check.substr(0, colon);
      ASSERT_EQ(after.count(file), 1u) << check;
      bool found = false;
      for (const std::string& fileLine : lines(after.at(file))) {
        found = found || trimmed(fileLine) == trimmed(check.substr(colon + 2));
      }
      EXPECT_TRUE(found) << check << "\n" << after.at(file);
    } else {
      ADD_FAILURE() << "unknown check: " << check;
    }
  }
}

// One test per section of the document, so that they can run side by side.
std::vector<std::string> sections() {
  std::vector<std::string> names;
  for (const Row& row : readTable(kTable)) {
    if (names.empty() || names.back() != row.section) names.push_back(row.section);
  }
  return names;
}

class BadInputs : public testing::TestWithParam<std::string> {};

TEST_P(BadInputs, EveryRowOfTheDocumentedTable) {
  std::vector<Row> rows;
  for (const Row& row : readTable(kTable)) {
    if (row.section == GetParam()) rows.push_back(row);
  }
  ASSERT_FALSE(rows.empty()) << GetParam();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // The kind is only checked for its spelling; the exit status and the checks below decide what
    // each kind means in practice.
    EXPECT_TRUE(row.kind == "error" || row.kind == "refusal" || row.kind == "default") << row.kind;
    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    prepare(dir);
    const std::map<std::string, std::string> before = tessel_test::filesUnder(dir.path());

    // A command that starts with "tessel-camera" runs that tool.
    const bool camera = row.command.front() == "tessel-camera";
    // For the camera tool its name is dropped and the rest goes to that binary; any other row
    // passes all its words with the main binary.
    const std::vector<std::string> tokens(row.command.begin() + (camera ? 1 : 0), row.command.end());
    const ChildRun run = tessel_test::runTool(tokens, tessel_test::quietUnprivilegedChild(dir.path()),
                                              camera ? TESSEL_CAMERA_BINARY : TESSEL_BINARY);
    // Zero means the process ended by exiting, not by being killed.
    EXPECT_EQ(run.signal, 0) << "ended by a signal";
    EXPECT_EQ(run.exitStatus, row.exitStatus) << run.output;
    const std::vector<std::string> output = lines(run.output);
    // Each expected line must match some output line once trimmed, in any order; extra output
    // lines are allowed.
    for (const std::string& expected : row.printed) {
      bool found = false;
      for (const std::string& line : output) found = found || trimmed(line) == trimmed(expected);
      EXPECT_TRUE(found) << "missing line: " << expected << "\noutput:\n" << run.output;
    }
    checkAfterwards(row, dir.path(), before);
    // Gives locked its write permission back so the scratch directory can be removed.
    chmod(dir.file("locked").c_str(), 0755);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputs, testing::ValuesIn(sections()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (const char c : info.param) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

}  // namespace
