/*
 * Checks the typed JSON lookups over parsed text: how each field type converts each kind of value,
 * when the caller's default is returned instead, reading array elements by index, and parsing with
 * comments and failures. Every case starts from text through parsedJson, so the values are real
 * parser output rather than values built by hand.
 */
#include "support/json_read.h"
#include "test_support/json_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessel;
using tessel_test::parsedJson;

namespace {

// Each row: a JSON value text, and what it reads as in each field type with
// the defaults 7, 7u, 7u (uint16), 7.5, true and "d".
struct ConversionRow {
  const char* json;
  int32_t asInt;
  uint32_t asUInt;
  uint16_t asUInt16;
  double asDouble;
  bool asBool;
  const char* asString;
};

TEST(JsonTypedLookup, ConversionRules) {
  // null gives 0, false or "" rather than the default. "-5" gives the default 7 for unsigned
  // types. Reals are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. 3000000000 is too big for
  // int32, yet as uint16 it wraps to 3000000000 mod 65536 = 0x5E00; 65537 wraps to 1. 5e9 exceeds
  // uint32 and gives the default. A quoted "12" is not turned into a number. Reals read as strings
  // carry 17 significant digits. Arrays and objects give the default everywhere.
  const ConversionRow rows[] = {
      {"null", 0, 0, 0, 0.0, false, ""},
      {"42", 42, 42, 42, 42.0, true, "42"},
      {"-5", -5, 7, 7, -5.0, true, "-5"},
      {"0", 0, 0, 0, 0.0, false, "0"},
      {"2.9", 2, 2, 2, 2.9, true, "2.8999999999999999"},
      {"-2.9", -2, 7, 7, -2.9, true, "-2.8999999999999999"},
      {"3000000000", 7, 3000000000u, 0x5E00, 3e9, true, "3000000000"},
      {"2147483648.5", 7, 2147483648u, 0, 2147483648.5, true, "2147483648.5"},
      {"5000000000.0", 7, 7, 7, 5e9, true, "5000000000.0"},
      {"65537", 65537, 65537, 1, 65537.0, true, "65537"},
      {"true", 1, 1, 1, 1.0, true, "true"},
      {"false", 0, 0, 0, 0.0, false, "false"},
      {"\"12\"", 7, 7, 7, 7.5, true, "12"},
      {"[1]", 7, 7, 7, 7.5, true, "d"},
      {"{\"a\":1}", 7, 7, 7, 7.5, true, "d"},
  };
  for (const ConversionRow& row : rows) {
    const Json::Value object = parsedJson(std::string("{\"v\": ") + row.json + "}");
    SCOPED_TRACE(row.json);
    EXPECT_EQ(jsonGetInt(object, "v", 7), row.asInt);
    EXPECT_EQ(jsonGetUInt(object, "v", 7u), row.asUInt);
    EXPECT_EQ(jsonGetUInt16(object, "v", 7u), row.asUInt16);
    EXPECT_DOUBLE_EQ(jsonGetDouble(object, "v", 7.5), row.asDouble);
    // The expected float is the row's double narrowed, so float and double lookups share one rule.
    EXPECT_FLOAT_EQ(jsonGetFloat(object, "v", 7.5f), static_cast<float>(row.asDouble));
    EXPECT_EQ(jsonGetBool(object, "v", true), row.asBool);
    EXPECT_EQ(jsonGetString(object, "v", "d"), row.asString);
  }
}

TEST(JsonTypedLookup, MissingMembersAndNonObjectsGiveTheDefault) {
  const Json::Value object = parsedJson("{\"v\": 1}");
  EXPECT_EQ(jsonGetInt(object, "missing", 7), 7);
  EXPECT_EQ(jsonGetString(object, "missing", "d"), "d");
  // Looking up a member of an array or a scalar must not throw.
  for (const char* text : {"[1, 2]", "3", "\"s\"", "null"}) {
    const Json::Value notAnObject = parsedJson(text);
    EXPECT_EQ(jsonGetInt(notAnObject, "v", 7), 7) << text;
    EXPECT_EQ(jsonFindMember(notAnObject, "v"), nullptr) << text;
  }
}

TEST(JsonTypedLookup, ElementsByIndexDefaultToZero) {
  // The string, the null and the nested array all read as 0, as does index 5, which is past the
  // end.
  const Json::Value array = parsedJson("[1.5, \"x\", null, [2], 4]");
  EXPECT_DOUBLE_EQ(jsonElementDouble(array, 0), 1.5);
  // 1.5 read as an int is cut to 1.
  EXPECT_EQ(jsonElementInt(array, 0), 1);
  EXPECT_DOUBLE_EQ(jsonElementDouble(array, 1), 0.0);
  EXPECT_DOUBLE_EQ(jsonElementDouble(array, 2), 0.0);
  EXPECT_DOUBLE_EQ(jsonElementDouble(array, 3), 0.0);
  EXPECT_FLOAT_EQ(jsonElementFloat(array, 4), 4.0f);
  EXPECT_DOUBLE_EQ(jsonElementDouble(array, 5), 0.0);
  // Indexing something that is not an array gives 0 rather than throwing.
  EXPECT_DOUBLE_EQ(jsonElementDouble(parsedJson("{\"a\": 1}"), 0), 0.0);
  EXPECT_EQ(jsonElementInt(parsedJson("12"), 0), 0);
}

TEST(JsonParsing, CommentsAllowedAndFailuresReported) {
  Json::Value root;
  EXPECT_TRUE(parseJsonText("// heading\n{ \"a\" : 1 /* inline */ }\n", root));
  EXPECT_EQ(jsonGetInt(root, "a", 0), 1);
  for (const char* bad : {"", "{", "{\"a\": }", "[1, 2", "nonsense"}) {
    // A failed parse leaves root null, even though the call before it filled root with {"a":1}.
    EXPECT_FALSE(parseJsonText(bad, root)) << bad;
    EXPECT_TRUE(root.isNull());
  }
  // Nesting beyond the parser's stack limit is a parse failure, not an exception.
  EXPECT_FALSE(parseJsonText(std::string(5000, '[') + std::string(5000, ']'), root));
}

}  // namespace
