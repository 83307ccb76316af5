// Reading JSON documents: parsing and a typed lookup in which every value is
// read with a default.
//
// Conversion rules, shared by every reader of the tool:
// - a member that is missing, or whose value cannot be converted to the
//   field's type, gives the default;
// - a member present with the value null gives zero, false or the empty text;
// - integers and reals convert into each other within the field's range
//   (reals are truncated toward zero); a negative number is not convertible
//   to an unsigned field;
// - booleans read as 1 and 0 where numbers are expected, and numbers read as
//   true when non-zero;
// - a number (or boolean) read where a text is expected gives its text;
// - narrow fields (uint16) take the low bits of the value read;
// - array elements read by index give 0 when missing or not convertible.
//
// Nothing here throws: the JSON library's accessors are only called on
// values whose type has been checked.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace tessel {

// Parses text with comments allowed. False (and root null) when the text does
// not parse, is empty, or is too deeply nested.
bool parseJsonText(const std::string& text, Json::Value& root);

// The member named key when value is an object holding it; otherwise null.
const Json::Value* jsonFindMember(const Json::Value& object, const char* key);

// The element at index when value is an array holding it; otherwise null.
const Json::Value* jsonFindElement(const Json::Value& array, unsigned index);

// Conversion of one value, with the default used when it is not convertible.
int32_t jsonAsInt(const Json::Value& value, int32_t defaultValue);
uint32_t jsonAsUInt(const Json::Value& value, uint32_t defaultValue);
uint16_t jsonAsUInt16(const Json::Value& value, uint16_t defaultValue);
double jsonAsDouble(const Json::Value& value, double defaultValue);
float jsonAsFloat(const Json::Value& value, float defaultValue);
bool jsonAsBool(const Json::Value& value, bool defaultValue);
std::string jsonAsString(const Json::Value& value, const std::string& defaultValue);

// Member lookups: the default when the member is missing or not convertible.
int32_t jsonGetInt(const Json::Value& object, const char* key, int32_t defaultValue);
uint32_t jsonGetUInt(const Json::Value& object, const char* key, uint32_t defaultValue);
uint16_t jsonGetUInt16(const Json::Value& object, const char* key, uint16_t defaultValue);
double jsonGetDouble(const Json::Value& object, const char* key, double defaultValue);
float jsonGetFloat(const Json::Value& object, const char* key, float defaultValue);
bool jsonGetBool(const Json::Value& object, const char* key, bool defaultValue);
std::string jsonGetString(const Json::Value& object, const char* key, const std::string& defaultValue);

// Element lookups by index: 0 when missing or not convertible.
int32_t jsonElementInt(const Json::Value& array, unsigned index);
double jsonElementDouble(const Json::Value& array, unsigned index);
float jsonElementFloat(const Json::Value& array, unsigned index);

}  // namespace tessel
