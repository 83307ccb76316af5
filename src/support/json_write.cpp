/*
 * Builds JSON documents as JsonNode trees and prints them in a styled layout. Nodes come from the
 * factory functions, or from a parsed Json::Value through jsonFromValue, which rewrites object
 * keys into the form they will read back as. operator[] and append turn a null node into an object
 * or an array as it is filled. writeStyledJson walks the tree with a fresh StyledPrinter, which
 * writes leaves through scalarText: strings use the library's own escaping, and reals use their
 * stored count of significant digits.
 */
#include "support/json_write.h"

#include "support/json_read.h"

#include <json/writer.h>

#include <cmath>
#include <cstdio>

namespace tessel {

JsonNode& JsonNode::operator[](const std::string& key) {
  // Only a null node changes kind here; a node of any other kind keeps its kind.
  if (kind == Null) kind = Object;
  return members[key];
}

JsonNode& JsonNode::append(JsonNode element) {
  if (kind == Null) kind = Array;
  elements.push_back(std::move(element));
  return elements.back();
}

JsonNode jsonNull() { return JsonNode(); }

JsonNode jsonBool(bool value) {
  JsonNode node;
  node.kind = JsonNode::Bool;
  node.boolValue = value;
  return node;
}

JsonNode jsonInt(int64_t value) {
  JsonNode node;
  node.kind = JsonNode::Int;
  node.intValue = value;
  return node;
}

JsonNode jsonUInt(uint64_t value) {
  JsonNode node;
  node.kind = JsonNode::UInt;
  node.uintValue = value;
  return node;
}

static JsonNode jsonReal(double value, int significantDigits) {
  JsonNode node;
  node.kind = JsonNode::Real;
  node.realValue = value;
  node.significantDigits = significantDigits;
  return node;
}

// Nine significant digits are enough for every float to read back as the same float, and seventeen
// are enough for every double.
JsonNode jsonFloat(float value) { return jsonReal(static_cast<double>(value), 9); }

JsonNode jsonDouble(double value) { return jsonReal(value, 17); }

JsonNode jsonString(const std::string& value) {
  JsonNode node;
  node.kind = JsonNode::String;
  node.stringValue = value;
  return node;
}

JsonNode jsonArray() {
  JsonNode node;
  node.kind = JsonNode::Array;
  return node;
}

JsonNode jsonObject() {
  JsonNode node;
  node.kind = JsonNode::Object;
  return node;
}

JsonNode jsonFloatArray(const float* values, size_t count) {
  JsonNode node = jsonArray();
  for (size_t i = 0; i < count; ++i) node.elements.push_back(jsonFloat(values[i]));
  return node;
}

JsonNode jsonDoubleArray(const double* values, size_t count) {
  JsonNode node = jsonArray();
  for (size_t i = 0; i < count; ++i) node.elements.push_back(jsonDouble(values[i]));
  return node;
}

namespace {

std::string quoteString(const std::string& text) {
  // The JSON library's own escaping, so texts come out exactly as it writes them.
  static const Json::StreamWriterBuilder builder = [] {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["emitUTF8"] = false;
    return b;
  }();
  return Json::writeString(builder, Json::Value(text));
}

// True for text that is well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
    } else {
      // Reached for stray continuation bytes 80 to BF, for C0 and C1, which could only start
      // overlong two-byte forms, and for F5 to FF, which would go past U+10FFFF.
      return false;
    }
    // A sequence cut off by the end of the text is refused before any byte past the end is read.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation adds six bits: C3 A9 gives 0x03 then 0x29, and (0x03 << 6) | 0x29 =
      // 0xE9.
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates pass the byte checks and are caught only by their value: E0 80
    // 80 decodes to 0, which is below 0x800.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

// The bytes a key reads back as once written. Text that is not UTF-8 is
// escaped by the library's own decoding (broken sequences as U+FFFD), so
// such a key comes back as other bytes, which may sort elsewhere or equal
// another key; taking that form at once makes every later print the same.
std::string keyAsReadBack(const std::string& key) {
  // The quoted key is wrapped in an array and parsed back, which gives the bytes a reader of the
  // written document will get; if that parse fails, the key is kept as it is.
  if (isUtf8(key)) return key;
  Json::Value array;
  if (!parseJsonText("[" + quoteString(key) + "]", array)) return key;
  const Json::Value* element = jsonFindElement(array, 0);
  return element ? jsonAsString(*element, key) : key;
}

}  // namespace

JsonNode jsonFromValue(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      return jsonNull();
    case Json::intValue:
      return jsonInt(value.asInt64());
    case Json::uintValue:
      return jsonUInt(value.asUInt64());
    case Json::realValue:
      return jsonDouble(value.asDouble());
    case Json::stringValue:
      return jsonString(value.asString());
    case Json::booleanValue:
      return jsonBool(value.asBool());
    case Json::arrayValue: {
      JsonNode node = jsonArray();
      node.elements.reserve(value.size());
      for (Json::ArrayIndex i = 0; i < value.size(); ++i) node.elements.push_back(jsonFromValue(value[i]));
      return node;
    }
    case Json::objectValue: {
      JsonNode node = jsonObject();
      // Keys that read back alike land on one member, and the one iterated last wins.
      for (auto it = value.begin(); it != value.end(); ++it) node.members[keyAsReadBack(it.name())] = jsonFromValue(*it);
      return node;
    }
  }
  return jsonNull();
}

std::string formatJsonReal(double value, int significantDigits) {
  // NaN has no JSON number form, so it is written as null; infinities become a literal too large
  // for any double.
  if (std::isnan(value)) return "null";
  if (std::isinf(value)) return value > 0 ? "1e+9999" : "-1e+9999";
  // The reader takes "-0" for the integer 0, so a negative zero is written
  // as the 0 it will read back as.
  if (value == 0.0) return "0";
  char buffer[64];
  // %g drops trailing zeros and uses exponent form for large or small magnitudes, so 3.0 comes out
  // as 3, and the float 0.1 with nine digits comes out as 0.100000001.
  std::snprintf(buffer, sizeof(buffer), "%.*g", significantDigits, value);
  std::string text(buffer);
  for (char& c : text) {
    // snprintf follows the C locale's decimal point, so under a locale that uses a comma, the
    // number is put back into JSON's form.
    if (c == ',') c = '.';
  }
  return text;
}

namespace {

// The Array and Object cases are reached only for empty containers; non-empty ones are laid out by
// StyledPrinter.
std::string scalarText(const JsonNode& node) {
  switch (node.kind) {
    case JsonNode::Null:
      return "null";
    case JsonNode::Bool:
      return node.boolValue ? "true" : "false";
    case JsonNode::Int:
      return std::to_string(node.intValue);
    case JsonNode::UInt:
      return std::to_string(node.uintValue);
    case JsonNode::Real:
      return formatJsonReal(node.realValue, node.significantDigits);
    case JsonNode::String:
      return quoteString(node.stringValue);
    case JsonNode::Array:
      return "[]";
    case JsonNode::Object:
      return "{}";
  }
  return "null";
}

bool isEmptyContainer(const JsonNode& node) {
  return (node.kind == JsonNode::Array && node.elements.empty()) ||
         (node.kind == JsonNode::Object && node.members.empty());
}

// The styled layout: arrays of scalars whose one-line form stays under the
// right margin are written on one line.
class StyledPrinter {
 public:
  std::string print(const JsonNode& root) {
    // Cleared on each call, so one printer can print more than one document.
    document_.clear();
    indent_.clear();
    writeValue(root);
    document_ += '\n';
    return std::move(document_);
  }

 private:
  static constexpr size_t kRightMargin = 74;
  static constexpr size_t kIndentSize = 3;

  std::string document_;
  std::string indent_;

  void writeIndent() {
    // An empty document gets no leading newline, so the root starts at column 0.
    if (!document_.empty()) {
      const char last = document_.back();
      // A trailing space means the value continues the current line, as after a key's " : " or
      // after an array element's indentation, so an object opens on the line that introduces it.
      if (last == ' ') return;  // already indented
      if (last != '\n') document_ += '\n';
    }
    document_ += indent_;
  }

  void writeWithIndent(const std::string& text) {
    writeIndent();
    document_ += text;
  }

  void indent() { indent_.append(kIndentSize, ' '); }
  void unindent() { indent_.resize(indent_.size() - kIndentSize); }

  void writeValue(const JsonNode& node) {
    if (node.kind == JsonNode::Array) {
      writeArray(node);
    } else if (node.kind == JsonNode::Object && !node.members.empty()) {
      writeWithIndent("{");
      indent();
      size_t remaining = node.members.size();
      for (const auto& member : node.members) {
        writeWithIndent(quoteString(member.first));
        document_ += " : ";
        writeValue(member.second);
        if (--remaining > 0) document_ += ',';
      }
      unindent();
      writeWithIndent("}");
    } else {
      document_ += scalarText(node);
    }
  }

  void writeArray(const JsonNode& node) {
    const size_t size = node.elements.size();
    if (size == 0) {
      document_ += "[]";
      return;
    }
    std::vector<std::string> oneLine;
    // When every element is a scalar but the line is too long, oneLine still holds their texts,
    // and each text is written on a line of its own below.
    if (fitsOnOneLine(node, oneLine)) {
      document_ += "[ ";
      for (size_t i = 0; i < size; ++i) {
        if (i > 0) document_ += ", ";
        document_ += oneLine[i];
      }
      document_ += " ]";
      return;
    }
    writeWithIndent("[");
    indent();
    for (size_t i = 0; i < size; ++i) {
      // oneLine is empty when fitsOnOneLine stopped early, on a non-empty nested container or on a
      // long array; each element is then laid out by writeValue.
      if (!oneLine.empty()) {
        writeWithIndent(oneLine[i]);
      } else {
        writeIndent();
        writeValue(node.elements[i]);
      }
      if (i + 1 < size) document_ += ',';
    }
    unindent();
    writeWithIndent("]");
  }

  // Fills texts with the elements' one-line forms when every element is a
  // scalar or an empty container; true when the whole line fits.
  static bool fitsOnOneLine(const JsonNode& node, std::vector<std::string>& texts) {
    const size_t size = node.elements.size();
    // Arrays of 25 or more elements never go on one line: 25 * 3 = 75 is not under 74, and their
    // texts are not even built.
    if (size * 3 >= kRightMargin) return false;
    for (const JsonNode& element : node.elements) {
      if ((element.kind == JsonNode::Array || element.kind == JsonNode::Object) && !isEmptyContainer(element))
        return false;
    }
    // Four characters for "[ " and " ]", plus two for each ", ": [ 1, 22 ] counts 4 + 2 + 1 + 2 =
    // 9.
    size_t lineLength = 4 + (size - 1) * 2;
    texts.reserve(size);
    for (const JsonNode& element : node.elements) {
      texts.push_back(scalarText(element));
      lineLength += texts.back().size();
    }
    // Only the array's own text is measured, not the indentation or key before it.
    return lineLength < kRightMargin;
  }
};

}  // namespace

std::string writeStyledJson(const JsonNode& root) { return StyledPrinter().print(root); }

}  // namespace tessel
