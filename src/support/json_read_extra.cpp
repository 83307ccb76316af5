/*
 * Lookups that return references, with one shared static null value standing in when nothing is
 * found.
 */
#include "support/json_read_extra.h"

#include "support/json_read.h"

namespace tessel {

namespace {

const Json::Value& nullValue() {
  // Built once and kept for the program's life, so references to it never dangle.
  static const Json::Value null;
  return null;
}

}  // namespace

const Json::Value& jsonMemberOrNull(const Json::Value& object, const char* key) {
  const Json::Value* member = jsonFindMember(object, key);
  return member ? *member : nullValue();
}

const Json::Value& jsonElementOrNull(const Json::Value& array, unsigned index) {
  const Json::Value* element = jsonFindElement(array, index);
  return element ? *element : nullValue();
}

}  // namespace tessel
