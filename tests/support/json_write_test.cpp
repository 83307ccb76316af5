/*
 * Checks the JSON writer: real numbers at a given count of significant digits, independence from
 * the C locale, and the styled layout that writeStyledJson gives JsonNode trees built by hand or
 * converted from a parsed Json::Value. The expected texts fix the layout: three-space indents,
 * keys sorted bytewise (so "Beta" comes before "alpha"), [] and {} for empty containers, short
 * arrays of scalars on one line, and a final newline.
 */
#include "support/json_read.h"
#include "support/json_write.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace tessel;

namespace {

// digits is the number of significant digits passed to formatJsonReal.
struct RealCase {
  double value;
  int digits;
  const char* expected;
};

TEST(JsonWriterNumbers, RealsCarryTheirPrecision) {
  const double inf = std::numeric_limits<double>::infinity();
  // Whole values drop ".0", so 90 prints as "90". 0.1f widened to double prints as 0.100000001 at
  // 9 digits but shows its float error at 17. Exponents have at least two digits, as in "e-08".
  // NaN is written as null, and infinities as 1e+9999 with a sign.
  const RealCase cases[] = {
      {90.0, 17, "90"},
      {90.0, 9, "90"},
      {static_cast<double>(0.1f), 9, "0.100000001"},
      {static_cast<double>(0.1f), 17, "0.10000000149011612"},
      {0.1, 17, "0.10000000000000001"},
      {1e-7, 17, "9.9999999999999995e-08"},
      {1e-7, 9, "1e-07"},
      {1e21, 17, "1e+21"},
      {-0.0, 17, "0"},  // "-0" would read back as the integer 0
      {-2.5, 9, "-2.5"},
      {123456789012.0, 9, "1.23456789e+11"},
      {std::nan(""), 17, "null"},
      {inf, 17, "1e+9999"},
      {-inf, 9, "-1e+9999"},
  };
  for (const RealCase& c : cases) {
    EXPECT_EQ(formatJsonReal(c.value, c.digits), c.expected) << c.value << " at " << c.digits;
  }
}

TEST(JsonWriterNumbers, DecimalCommaOfALocaleBecomesAPoint) {
  const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  if (!german) GTEST_SKIP() << "no de_DE locale on this machine";
  const std::string text = formatJsonReal(2.5, 17);
  // The locale goes back to "C" before the assertion, so a failure cannot leave the German locale
  // in place for later tests.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(text, "2.5");
}

TEST(JsonWriterLayout, NestedDocumentMatchesTheStyledLayout) {
  JsonNode root = jsonObject();
  // Keys are inserted out of order so that the expected text shows the writer sorting them.
  root["zeta"] = jsonInt(-3);
  root["alpha"] = jsonString("a\"b\\c\n\t\x01");
  root["Beta"] = jsonBool(true);
  root["empty_object"] = jsonObject();
  root["empty_array"] = jsonArray();
  root["nothing"] = jsonNull();
  // "floats" does not exist yet: indexing creates it, and appending to it makes it an array.
  root["floats"].append(jsonFloat(0.1f));
  root["floats"].append(jsonDouble(0.1));
  root["floats"].append(jsonUInt(4294967295u));
  JsonNode& nested = root["nested"];
  nested["inner"]["x"] = jsonFloat(90.0f);
  JsonNode& rows = nested["rows"];
  // append returns the element just appended, so the chain fills the inner array with 1;
  // elements.back() reaches the same array to add 2.
  rows.append(jsonArray()).append(jsonInt(1));
  rows.elements.back().append(jsonInt(2));
  rows.append(jsonObject())["k"] = jsonString("v");
  rows.append(jsonObject());

  const std::string expected =
      "{\n"
      "   \"Beta\" : true,\n"
      "   \"alpha\" : \"a\\\"b\\\\c\\n\\t\\u0001\",\n"
      "   \"empty_array\" : [],\n"
      "   \"empty_object\" : {},\n"
      "   \"floats\" : [ 0.100000001, 0.10000000000000001, 4294967295 ],\n"
      "   \"nested\" : {\n"
      "      \"inner\" : {\n"
      "         \"x\" : 90\n"
      "      },\n"
      "      \"rows\" : [\n"
      "         [ 1, 2 ],\n"
      "         {\n"
      "            \"k\" : \"v\"\n"
      "         },\n"
      "         {}\n"
      "      ]\n"
      "   },\n"
      "   \"nothing\" : null,\n"
      "   \"zeta\" : -3\n"
      "}\n";
  EXPECT_EQ(writeStyledJson(root), expected);
}

TEST(JsonWriterLayout, LongArraysOfScalarsGoOneElementPerLine) {
  // 25 elements: 25 * 3 >= 74, so one per line even though they are short.
  JsonNode many = jsonArray();
  // i % 10 keeps every element one digit wide, so the element count alone decides the layout.
  for (int i = 0; i < 25; ++i) many.append(jsonInt(i % 10));
  std::string expected = "[\n";
  for (int i = 0; i < 25; ++i) expected += "   " + std::to_string(i % 10) + (i < 24 ? ",\n" : "\n");
  expected += "]\n";
  EXPECT_EQ(writeStyledJson(many), expected);

  // Four 17-digit reals: 4 + 3 * 2 + 4 * 19 = 86 columns, over the margin.
  JsonNode wide = jsonObject();
  for (int i = 0; i < 4; ++i) wide["w"].append(jsonDouble(0.1));
  EXPECT_EQ(writeStyledJson(wide),
            "{\n   \"w\" : [\n      0.10000000000000001,\n      0.10000000000000001,\n"
            "      0.10000000000000001,\n      0.10000000000000001\n   ]\n}\n");

  // Three of them: 4 + 2 * 2 + 3 * 19 = 65 columns, one line.
  JsonNode narrow = jsonArray();
  for (int i = 0; i < 3; ++i) narrow.append(jsonDouble(0.1));
  EXPECT_EQ(writeStyledJson(narrow), "[ 0.10000000000000001, 0.10000000000000001, 0.10000000000000001 ]\n");
}

TEST(JsonWriterLayout, ScalarRootsAndTopLevelArrays) {
  // A scalar root is written alone, with its final newline, and 90.0 prints as "90".
  EXPECT_EQ(writeStyledJson(jsonDouble(90.0)), "90\n");
  EXPECT_EQ(writeStyledJson(jsonNull()), "null\n");
  EXPECT_EQ(writeStyledJson(jsonObject()), "{}\n");
  JsonNode nested = jsonArray();
  // An object inside a top-level array is always spread over several lines.
  nested.append(jsonObject())["a"] = jsonInt(1);
  EXPECT_EQ(writeStyledJson(nested), "[\n   {\n      \"a\" : 1\n   }\n]\n");
}

TEST(JsonWriterLayout, NonAsciiTextIsEscapedAsTheLibraryDoes) {
  JsonNode root = jsonObject();
  root["t"] = jsonString("\xC3\xA9\xF0\x9F\x98\x80");  // e-acute, then U+1F600
  EXPECT_EQ(writeStyledJson(root), "{\n   \"t\" : \"\\u00e9\\ud83d\\ude00\"\n}\n");
}

TEST(JsonWriterLayout, ParsedValuesCarryThroughWhole) {
  Json::Value parsed;
  // The parsed order is b, then a, but the output is sorted. 18446744073709551615, the largest
  // uint64, prints exactly rather than as a real.
  ASSERT_TRUE(parseJsonText("{\"b\": [1, -2, 3.5, \"x\", true, null], \"a\": {\"k\": 18446744073709551615}}", parsed));
  EXPECT_EQ(writeStyledJson(jsonFromValue(parsed)),
            "{\n   \"a\" : {\n      \"k\" : 18446744073709551615\n   },\n"
            "   \"b\" : [ 1, -2, 3.5, \"x\", true, null ]\n}\n");
}

// Keys that are not UTF-8 print as the library escapes them (broken bytes as
// U+FFFD); the print of a parsed document must parse back to a document that
// prints the same text.
TEST(JsonWriterLayout, KeysThatAreNotUtf8PrintTheSameAgain) {
  Json::Value parsed;
  ASSERT_TRUE(parseJsonText("{\"\xFE\": 1, \"\xFF\": 2, \"z\": 3, \"\xC3\xA9\": 4, \"\xE9t\": 5}", parsed));
  const std::string printed = writeStyledJson(jsonFromValue(parsed));
  Json::Value again;
  ASSERT_TRUE(parseJsonText(printed, again));
  // The first print may differ from the input; what must hold is that printing, parsing and
  // printing again gives the same text.
  EXPECT_EQ(writeStyledJson(jsonFromValue(again)), printed);
  // FE and FF both read back as U+FFFD: one key.
  EXPECT_EQ(again.size(), parsed.size() - 1);
}

}  // namespace
