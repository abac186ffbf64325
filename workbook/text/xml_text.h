// Small text helpers for writing XML by hand: escaping, the spreadsheet's
// "_xHHHH_" escapes for characters XML cannot carry, and number output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qy::workbook {

// Appends text for element content (& < > escaped).
void AppendEscapedText(std::string& out, std::string_view text);
// Appends text for a double-quoted attribute value (also " and tab/newlines,
// which attribute normalisation would otherwise turn into spaces). Other
// control characters, which XML 1.0 cannot hold at all, are left out.
void AppendEscapedAttribute(std::string& out, std::string_view text);

// Cell and shared-string text: control characters XML 1.0 cannot hold, and a
// carriage return (which line-end normalisation would lose), are written as
// _xHHHH_; a literal "_xHHHH_" in the text is protected as _x005F_xHHHH_.
void AppendCellText(std::string& out, std::string_view text);
// Appends the _xHHHH_ escape of one character of the basic plane.
void AppendCharacterEscape(std::string& out, std::uint32_t character);
// The reverse of the _xHHHH_ escape, for text read from a package.
std::string DecodeCellText(std::string_view text);
// True when the text needs xml:space="preserve" to keep its outer whitespace.
bool NeedsSpacePreserve(std::string_view text);

void AppendUnsigned(std::string& out, std::uint64_t value);
// Shortest text that reads back as the same double ("45292", "0.1", "1e+20").
void AppendDouble(std::string& out, double value);
// Parses an xsd:double as written in a package; false when it is not one.
bool ParseDouble(std::string_view text, double& value);
// Parses a non-negative decimal integer; false on anything else or overflow.
bool ParseUnsigned(std::string_view text, std::uint32_t& value);

}  // namespace qy::workbook
