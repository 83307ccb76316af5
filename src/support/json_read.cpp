/*
 * Parses JSON text and reads typed values from parsed documents without letting the library throw.
 * A lookup first finds a member or element as a pointer, which is null when the container is of
 * the wrong kind or lacks it. The jsonAs converters then ask the library whether the value
 * converts before calling its accessor. memberAs joins the two steps for named members, and the
 * element readers use 0 as their default.
 */
#include "support/json_read.h"

#include <json/reader.h>

#include <exception>

namespace tessel {

bool parseJsonText(const std::string& text, Json::Value& root) {
  // Cleared first, so root never keeps a value from an earlier document, however the parse ends.
  root = Json::Value();
  try {
    Json::Reader reader(Json::Features::all());
    if (reader.parse(text, root, false)) return true;
  } catch (const std::exception&) {
    // The reader throws when nesting exceeds its stack limit.
  }
  // Cleared again because a parse that fails or throws may leave part of the document in root.
  root = Json::Value();
  return false;
}

const Json::Value* jsonFindMember(const Json::Value& object, const char* key) {
  // find is only called on an object; the key must end with a NUL, since its length is counted up
  // to it.
  if (!object.isObject()) return nullptr;
  return object.find(key, key + std::char_traits<char>::length(key));
}

const Json::Value* jsonFindElement(const Json::Value& array, unsigned index) {
  // The type and the bound are checked first, so operator[] only returns an element the array
  // holds.
  if (!array.isArray() || index >= array.size()) return nullptr;
  return &array[index];
}

// The JSON library's own convertibility rules are exactly the conversion
// rules above; its accessors are only called once they say yes.
int32_t jsonAsInt(const Json::Value& value, int32_t defaultValue) {
  // isConvertibleTo checks the range as well: a real of 1e10 lies beyond int32, so it gives the
  // default.
  return value.isConvertibleTo(Json::intValue) ? value.asInt() : defaultValue;
}

uint32_t jsonAsUInt(const Json::Value& value, uint32_t defaultValue) {
  return value.isConvertibleTo(Json::uintValue) ? value.asUInt() : defaultValue;
}

uint16_t jsonAsUInt16(const Json::Value& value, uint16_t defaultValue) {
  // The value is read whole and then masked: 70000 is 65536 + 4464, so it reads as 4464.
  return value.isConvertibleTo(Json::uintValue) ? static_cast<uint16_t>(value.asUInt() & 0xFFFFu) : defaultValue;
}

double jsonAsDouble(const Json::Value& value, double defaultValue) {
  return value.isConvertibleTo(Json::realValue) ? value.asDouble() : defaultValue;
}

float jsonAsFloat(const Json::Value& value, float defaultValue) {
  return value.isConvertibleTo(Json::realValue) ? value.asFloat() : defaultValue;
}

bool jsonAsBool(const Json::Value& value, bool defaultValue) {
  return value.isConvertibleTo(Json::booleanValue) ? value.asBool() : defaultValue;
}

std::string jsonAsString(const Json::Value& value, const std::string& defaultValue) {
  return value.isConvertibleTo(Json::stringValue) ? value.asString() : defaultValue;
}

namespace {

// The member read by `as`, or defaultValue when the object has none.
template <typename T, typename As>
T memberAs(const Json::Value& object, const char* key, const T& defaultValue, As as) {
  // A member that is present but null still reaches the converter, so only an absent member goes
  // straight to the default.
  const Json::Value* member = jsonFindMember(object, key);
  return member ? as(*member, defaultValue) : defaultValue;
}

}  // namespace

int32_t jsonGetInt(const Json::Value& object, const char* key, int32_t defaultValue) {
  return memberAs(object, key, defaultValue, jsonAsInt);
}

uint32_t jsonGetUInt(const Json::Value& object, const char* key, uint32_t defaultValue) {
  return memberAs(object, key, defaultValue, jsonAsUInt);
}

uint16_t jsonGetUInt16(const Json::Value& object, const char* key, uint16_t defaultValue) {
  return memberAs(object, key, defaultValue, jsonAsUInt16);
}

double jsonGetDouble(const Json::Value& object, const char* key, double defaultValue) {
  return memberAs(object, key, defaultValue, jsonAsDouble);
}

float jsonGetFloat(const Json::Value& object, const char* key, float defaultValue) {
  return memberAs(object, key, defaultValue, jsonAsFloat);
}

bool jsonGetBool(const Json::Value& object, const char* key, bool defaultValue) {
  return memberAs(object, key, defaultValue, jsonAsBool);
}

std::string jsonGetString(const Json::Value& object, const char* key, const std::string& defaultValue) {
  return memberAs(object, key, defaultValue, jsonAsString);
}

int32_t jsonElementInt(const Json::Value& array, unsigned index) {
  // A missing element and an unconvertible one both give 0, so neither can be told apart from a
  // stored 0.
  const Json::Value* element = jsonFindElement(array, index);
  return element ? jsonAsInt(*element, 0) : 0;
}

double jsonElementDouble(const Json::Value& array, unsigned index) {
  const Json::Value* element = jsonFindElement(array, index);
  return element ? jsonAsDouble(*element, 0.0) : 0.0;
}

float jsonElementFloat(const Json::Value& array, unsigned index) {
  const Json::Value* element = jsonFindElement(array, index);
  return element ? jsonAsFloat(*element, 0.0f) : 0.0f;
}

}  // namespace tessel
