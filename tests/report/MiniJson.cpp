// Recursive descent over RFC 8259 JSON; strings must be valid UTF-8.
#include "MiniJson.h"

#include <cstdlib>

namespace {

// The reader moves one cursor i through the text. Each method starts at i and leaves it just past
// what it read. Any error throws std::runtime_error with the offset.
class TReader {
 public:
  // Only a reference to the text is kept, so the text must outlive the reader. Parse builds and
  // uses the reader within one expression.
  explicit TReader(const std::string& text) : s(text) {}

  // The whole text must be one value with only blanks after it, so "1 2" fails at the 2.
  TJson Document() {
    TJson v = Value();
    Blank();
    if (i != s.size()) Fail("text after the value");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(i));
  }
  // Only the four JSON blanks are skipped.
  void Blank() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  // Take skips blanks first, so callers do not need to.
  bool Take(char c) {
    Blank();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }
  // The literal is matched letter by letter from i, so "tru" fails with "bad literal".
  void Word(const char* w) {
    for (; *w; ++w, ++i)
      if (i >= s.size() || s[i] != *w) Fail("bad literal");
  }

  TJson Value() {
    Blank();
    if (i >= s.size()) Fail("unexpected end");
    TJson v;
    const char c = s[i];
    if (c == '{') {
      ++i;
      v.Kind = TJson::Object;
      // An empty container is checked right after its bracket. In "[1,]" the ']' reaches Number
      // and fails with "digit expected".
      if (Take('}')) return v;
      do {
        Blank();
        const std::string key = String();
        Expect(':');
        // When a key appears twice, the later value replaces the earlier one.
        v.Fields[key] = Value();
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      ++i;
      v.Kind = TJson::Array;
      if (Take(']')) return v;
      do v.Items.push_back(Value());
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      v.Kind = TJson::String;
      v.Str = String();
    } else if (c == 't') {
      Word("true");
      v.Kind = TJson::Bool;
      v.B = true;
    } else if (c == 'f') {
      Word("false");
      v.Kind = TJson::Bool;
    } else if (c == 'n') {
      Word("null");
    } else {
      v.Kind = TJson::Number;
      v.Num = Number();
    }
    return v;
  }

  double Number() {
    const std::size_t start = i;
    if (i < s.size() && s[i] == '-') ++i;
    auto digits = [&] {
      const std::size_t d = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      if (i == d) Fail("digit expected");
    };
    // A leading 0 is read alone, so in "012" the number ends after the 0 and the rest fails as
    // text after the value.
    if (i < s.size() && s[i] == '0')
      ++i;
    else
      digits();
    if (i < s.size() && s[i] == '.') {
      ++i;
      digits();
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      digits();
    }
    // The slice has already been checked for JSON shape, and strtod converts exactly that slice.
    return std::strtod(s.substr(start, i - start).c_str(), nullptr);
  }

  // This writes a code point below 0x10000 as 1 to 3 bytes. For example, 0xE9 becomes C3 A9.
  void Utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string String() {
    if (i >= s.size() || s[i] != '"') Fail("string expected");
    ++i;
    std::string out;
    while (true) {
      if (i >= s.size()) Fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == '"') {
        ++i;
        return out;
      }
      // Raw bytes below 0x20 must appear escaped inside a string.
      if (c < 0x20) Fail("control character in a string");
      if (c == '\\') {
        if (++i >= s.size()) Fail("unterminated escape");
        const char e = s[i++];
        switch (e) {
          case '"':
          case '\\':
          case '/':
            out += e;
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            if (i + 4 > s.size()) Fail("short \\u escape");
            const unsigned cp = static_cast<unsigned>(std::stoul(s.substr(i, 4), nullptr, 16));
            i += 4;
            Utf8(out, cp);
            break;
          }
          default:
            Fail("bad escape");
        }
        continue;
      }
      // A UTF-8 sequence, checked for its shape.
      std::size_t n = c < 0x80             ? 1
                      : (c & 0xE0) == 0xC0 ? 2
                      : (c & 0xF0) == 0xE0 ? 3
                      : (c & 0xF8) == 0xF0 ? 4
                                           : 0;
      // The lead byte sets the length: 0xxxxxxx is 1 byte, 110xxxxx 2, 1110xxxx 3 and 11110xxx 4.
      // A continuation byte or anything above F7 as a lead fails.
      if (n == 0 || i + n > s.size()) Fail("not UTF-8");
      // Every following byte must have the form 10xxxxxx. Only the shape is checked, not the value
      // it encodes.
      for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) Fail("not UTF-8");
      out.append(s, i, n);
      i += n;
    }
  }

  const std::string& s;
  std::size_t i = 0;
};

}  // namespace

TJson TJson::Parse(const std::string& text) { return TReader(text).Document(); }

// Both a non-object and an absent key throw "no key".
const TJson& TJson::operator[](const std::string& key) const {
  auto it = Fields.find(key);
  if (Kind != Object || it == Fields.end()) throw std::runtime_error("JSON: no key " + key);
  return it->second;
}

// Both a non-array and an index past the end throw.
const TJson& TJson::operator[](std::size_t i) const {
  if (Kind != Array || i >= Items.size())
    throw std::runtime_error("JSON: no item " + std::to_string(i));
  return Items[i];
}
