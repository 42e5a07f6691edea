// Text helpers: UTF-8 validation, escaping, number grouping.
#include "Text.h"

#include <algorithm>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at s[i], or 0 if there is none.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  // Reads bytes as unsigned so the masks and comparisons below do not depend on whether char is
  // signed.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  std::uint32_t cp;
  // The lead byte gives the length: 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4. A stray
  // continuation byte (10xxxxxx) or 0xF8..0xFF is no lead, so the function returns 0.
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is invalid.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are not valid.
  static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  // least[n] is the smallest code point that needs n bytes. The bytes C0 80 decode to 0, which is
  // below 0x80, so that overlong form is rejected.
  if (cp < least[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return n;
}

void AppendHex(std::string& out, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  out += buf;
}

}  // namespace

// Counts characters, not bytes: an escaped byte and a multi-byte character each count as one.
// "..." is added only when bytes remain after maxChars characters, so maxChars 0 with any input
// gives just "...".
std::string Printable(std::string_view bytes, std::size_t maxChars) {
  std::string out;
  std::size_t chars = 0;
  out.reserve(std::min(bytes.size(), maxChars) + 8);
  for (std::size_t i = 0; i < bytes.size();) {
    if (chars == maxChars) {
      out += "...";
      break;
    }
    // Plain ASCII in one go.
    std::size_t run = 0;
    // A byte of 0x80 or above fails this test whether char is signed (it is negative) or unsigned
    // (it is not below 0x7F), so only printable ASCII takes the fast path.
    while (i + run < bytes.size() && chars + run < maxChars && bytes[i + run] >= 0x20 &&
           bytes[i + run] < 0x7F)
      ++run;
    if (run > 0) {
      out.append(bytes.substr(i, run));
      i += run;
      chars += run;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const std::size_t n = Utf8Length(bytes, i);
    // Utf8Length returns 1 for control bytes too, so they are escaped here as well. An invalid
    // byte is escaped and only it is skipped, so the next byte can still start a valid sequence.
    if (n == 0 || c < 0x20 || c == 0x7F) {
      AppendHex(out, c);
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
    ++chars;
  }
  return out;
}

// Works byte by byte. Bytes of multi-byte UTF-8 are all 0x80 or above, so they never match a case
// and pass through unchanged.
void AppendHtml(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

std::string Html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  AppendHtml(out, text);
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t n = Utf8Length(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  out += '"';
  return out;
}

// Puts a comma before digit i when the count of digits from i to the end is a multiple of three.
// For "1234567" that is before i=1 (6 left) and i=4 (3 left), giving "1,234,567".
std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Percent(std::int64_t part, std::int64_t whole) {
  if (whole <= 0) return "-";
  // Milliseconds of hunts: part * 1000 stays far inside 64 bits.
  const std::int64_t tenths = std::max<std::int64_t>(0, part * 1000 / whole);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}
