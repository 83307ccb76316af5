// Further lookups over parsed JSON documents, in the manner of json_read.h.
#pragma once

#include <json/value.h>

namespace tessel {

// The member named key when object is an object holding it; otherwise a
// null value (which every typed lookup reads as missing members).
const Json::Value& jsonMemberOrNull(const Json::Value& object, const char* key);

// The element at index when array is an array holding it; otherwise null.
const Json::Value& jsonElementOrNull(const Json::Value& array, unsigned index);

}  // namespace tessel
