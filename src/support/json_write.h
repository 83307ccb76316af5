// Writing JSON documents in the tool's styled layout.
//
// A document is built as a `JsonNode` tree and printed by `writeStyledJson`
// with the layout of the JSON library's styled writer: three-blank
// indentation, "key" : value, object members in ascending byte order of
// their keys, short arrays of scalars on one line as [ 1, 2 ], longer or
// nested ones one element per line, the library's string escaping.
//
// Every real carries its precision: `jsonFloat` values (held in single
// precision) print with %g at 9 significant digits, `jsonDouble` values at
// 17. No ".0" is appended, a locale's decimal comma becomes a point, a
// negative zero prints as 0 (the reader would take "-0" for the integer 0),
// and non-finite values print as null, 1e+9999 and -1e+9999.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tessel {

struct JsonNode {
  enum Kind { Null, Bool, Int, UInt, Real, String, Array, Object };

  Kind kind = Null;
  bool boolValue = false;
  int64_t intValue = 0;
  uint64_t uintValue = 0;
  double realValue = 0.0;
  int significantDigits = 17;  // for Real: 9 (single precision) or 17 (double)
  std::string stringValue;
  std::vector<JsonNode> elements;          // Array
  std::map<std::string, JsonNode> members;  // Object; std::map keeps byte order

  // Object member access; turns a null node into an object.
  JsonNode& operator[](const std::string& key);
  // Appends to an array; turns a null node into an array.
  JsonNode& append(JsonNode element);
};

JsonNode jsonNull();
JsonNode jsonBool(bool value);
JsonNode jsonInt(int64_t value);
JsonNode jsonUInt(uint64_t value);
JsonNode jsonFloat(float value);    // 9 significant digits
JsonNode jsonDouble(double value);  // 17 significant digits
JsonNode jsonString(const std::string& value);
JsonNode jsonArray();   // empty array
JsonNode jsonObject();  // empty object

// Arrays of reals in one call.
JsonNode jsonFloatArray(const float* values, size_t count);
JsonNode jsonDoubleArray(const double* values, size_t count);

// A parsed JSON value carried through whole (reals at 17 digits). A key that
// is not UTF-8 is taken in the form it reads back as once written, so that
// printing, parsing and printing again gives the same text.
JsonNode jsonFromValue(const Json::Value& value);

// The %g text of a real at the given number of significant digits, with the
// rules above.
std::string formatJsonReal(double value, int significantDigits);

// The document in the styled layout, ending with a line feed.
std::string writeStyledJson(const JsonNode& root);

}  // namespace tessel
