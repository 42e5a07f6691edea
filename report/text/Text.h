// Text helpers of every stage of the report: whatever bytes a folder holds (binary junk in the
// log, names that are not UTF-8) come out as valid, escaped UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The bytes as readable UTF-8: valid UTF-8 is kept, control characters and bytes that are not
// UTF-8 become \xNN; longer than maxChars characters, the text is cut and ends in "...".
std::string Printable(std::string_view bytes, std::size_t maxChars = 160);

// For HTML text and attribute values: & < > " ' escaped. Expects valid UTF-8 (see Printable).
std::string Html(std::string_view text);
void AppendHtml(std::string& out, std::string_view text);

// A JSON string literal, quotes included. Bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

// 1234567 as "1,234,567" for the page.
std::string Grouped(std::uint64_t n);

// part of whole as "99.2%", rounded down to a tenth (a share short of all never shows 100.0%);
// "-" when whole is not positive.
std::string Percent(std::int64_t part, std::int64_t whole);
