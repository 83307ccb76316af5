/*
 * Reads the ISP block of a configuration: the driver, the USB ids, and each stream string parsed
 * into three small numbers and a four-character code.
 */
#include "headset/tracking_records.h"
#include "support/json_read.h"

#include <cstdio>

namespace tessel {

IspStream parseIspStream(const std::string& text) {
  unsigned short a = 0, b = 0, c = 0;
  char code[4] = {0, 0, 0, 0};
  // Expects "a,b,'CCCC',c", e.g. "1,2,'ABCD',3". Parsing stops at the first mismatch, and fields
  // not reached stay 0. %4c stores exactly four characters with no terminator, which is why code
  // needs no fifth byte.
  std::sscanf(text.c_str(), "%hu,%hu,'%4c',%hu", &a, &b, code, &c);
  IspStream stream;
  // Numbers above 255 keep only their low byte.
  stream.a = static_cast<uint8_t>(a);
  stream.b = static_cast<uint8_t>(b);
  // The first character goes in the highest byte, so "ABCD" gives 0x41424344.
  stream.fourcc = (uint32_t(static_cast<unsigned char>(code[0])) << 24) |
                  (uint32_t(static_cast<unsigned char>(code[1])) << 16) |
                  (uint32_t(static_cast<unsigned char>(code[2])) << 8) | uint32_t(static_cast<unsigned char>(code[3]));
  stream.c = static_cast<uint8_t>(c);
  return stream;
}

IspInfo readIspInfo(const Json::Value& object) {
  IspInfo info;
  info.driver = jsonGetString(object, "driver", "");
  info.usbVID = jsonGetUInt(object, "usbVID", 0);
  info.usbPID = jsonGetUInt(object, "usbPID", 0);
  const Json::Value* streams = jsonFindMember(object, "streams");
  // A missing or non-array "streams" gives no streams. A non-string element is parsed from the
  // fallback text.
  if (streams && streams->isArray()) {
    for (const Json::Value& stream : *streams) info.streams.push_back(parseIspStream(jsonAsString(stream, "")));
  }
  return info;
}

}  // namespace tessel
