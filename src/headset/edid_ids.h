// The EDID display identities of a headset configuration: the manufacturer
// id, held as the two bytes of an EDID block, and the product code.
#pragma once

#include "support/json_write.h"

#include <json/value.h>

#include <cstdint>
#include <string>

namespace tessel {

// A three-letter manufacturer id ("ABC"): each character upper-cased and
// reduced to its low 5 bits ('A' is 1), packed first letter highest into 15
// bits, and byte-swapped into EDID byte order. Any other length gives 0.
uint16_t edidVendorIdFromText(const std::string& text);
// The three letters of a stored id (code 1 is 'A').
std::string edidVendorIdToText(uint16_t id);

// The value of "direct_mode_edid_vid": a text read as three letters,
// anything else as an unsigned number (default 0).
uint16_t readEdidVendorId(const Json::Value& value);
// The text form when layoutUsesText and the three letters hold the whole
// value; the number otherwise (an id with bit 7 set has no letter form).
JsonNode edidVendorIdToJson(uint16_t id, bool layoutUsesText);

// The value of "direct_mode_edid_pid": a text of at most 4 characters read
// as hexadecimal (leading blanks and a "0x" prefix accepted, stopping at the
// first non-digit; no digit at all gives 0), a longer text 0, anything else
// an unsigned number (default 0).
uint32_t readEdidProductId(const Json::Value& value);
// The four upper-case hexadecimal digits when layoutUsesText and the code
// fits in them; the number otherwise.
JsonNode edidProductIdToJson(uint32_t id, bool layoutUsesText);

}  // namespace tessel
