// JSON texts written out in tests, read into values.
#pragma once

#include "support/json_read.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel_test {

// The value the text holds; a text that does not parse fails the test and
// gives a null value.
inline Json::Value parsedJson(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(tessel::parseJsonText(text, value)) << text;
  return value;
}

}  // namespace tessel_test
