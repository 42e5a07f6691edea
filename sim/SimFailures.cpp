// Parsing ADCSIM_FAIL and matching its items against calls.
#include "SimFailures.h"

#include <array>
#include <charconv>
#include <stdexcept>

namespace {

// Indexed by TSimOp's value, so the order must match the enumeration; Parse maps a name back to
// its operation by its position here.
constexpr std::array<const char*, kSimOpCount> kOpNames = {
    "CreateInstance",       "QueryInterface",     "AddRef",          "Release",
    "GetSlotParam",         "OpenLDevice",        "ShutdownLDevice", "BindStreamBuffer",
    "AllocateStreamBuffer", "ApplyAdcParameters", "PrepareStart",    "StartAcquisition",
    "StopAcquisition",      "LoadBios",           "AsyncRequest",    "ReadPlataDescr",
};

// The default failure code of QueryInterface.
constexpr std::int32_t kNoInterface = static_cast<std::int32_t>(0x80004002u);  // E_NOINTERFACE

// Only spaces and tabs are trimmed.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A whole decimal or 0x-hexadecimal integer, optionally negative, within [lo, hi].
bool ParseInteger(std::string_view s, long long lo, long long hi, long long& value) {
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  int base = 10;
  // Requires more than two characters, so "0x" alone is read as decimal and then fails at the 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Rejects a second sign, as in "--5" or "0x-5".
  if (s.empty() || s.front() == '-' || s.front() == '+') return false;
  unsigned long long magnitude = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  // Caps the magnitude at 2^63 so that negation can still reach LLONG_MIN.
  if (magnitude > 0x8000000000000000ull) return false;
  value = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
  // Rejects a large positive value before the signed comparison: "0x8000000000000000" would
  // otherwise wrap to a negative value and could pass lo.
  if (!negative && magnitude > static_cast<unsigned long long>(hi)) return false;
  return value >= lo && value <= hi;
}

}  // namespace

const char* SimOpName(TSimOp op) { return kOpNames[static_cast<std::size_t>(op)]; }

std::int32_t SimDefaultFailureCode(TSimOp op) {
  switch (op) {
    case TSimOp::QueryInterface:
      return kNoInterface;
    case TSimOp::OpenLDevice:
      return -1;
    default:
      return 1;
  }
}

bool SimCodeMeansSuccess(TSimOp op, std::int32_t code) {
  switch (op) {
    case TSimOp::QueryInterface:
      return code >= 0;
    case TSimOp::OpenLDevice:
      return code != -1;
    case TSimOp::AddRef:
    case TSimOp::Release:
    case TSimOp::CreateInstance:
      return false;
    default:
      return code == 0;
  }
}

bool TSimFailures::Parse(std::string_view text, std::string& error) {
  FItems.clear();
  if (Trim(text).empty()) return true;
  while (true) {
    // Items are separated by commas; the last item runs to the end of the text.
    const std::size_t comma = text.find(',');
    const std::string_view item = Trim(text.substr(0, comma));
    const std::string quoted = "\"" + std::string(item) + "\"";
    // Catches "A,,B" and a trailing comma.
    if (item.empty()) {
      error = "empty item";
      return false;
    }
    const std::size_t colon = item.find(':');
    std::string_view head = item.substr(0, colon);
    TItem parsed{};
    const std::size_t hash = head.find('#');
    if (hash != std::string_view::npos) {
      long long call = 0;
      // The call number starts at 1, because 0 is reserved to mean every call.
      if (!ParseInteger(head.substr(hash + 1), 1, 0xFFFFFFFFll, call)) {
        error = "bad call number in " + quoted;
        return false;
      }
      parsed.Call = static_cast<std::uint32_t>(call);
      head = head.substr(0, hash);
    }
    std::size_t op = 0;
    while (op < kSimOpCount && head != kOpNames[op]) ++op;
    if (op == kSimOpCount) {
      error = "unknown operation in " + quoted;
      return false;
    }
    parsed.Op = static_cast<TSimOp>(op);
    // The default code is set first and is kept when there is no ':' suffix.
    parsed.Failure.Code = SimDefaultFailureCode(parsed.Op);
    if (colon != std::string_view::npos) {
      const std::string_view how = item.substr(colon + 1);
      long long code = 0;
      // The text after ':' is not trimmed, so "AddRef: throw" is rejected.
      if (how == "throw") {
        parsed.Failure.Throw = true;
      } else if (parsed.Op == TSimOp::CreateInstance) {
        error = "CreateInstance fails with null or :throw, not a code, in " + quoted;
        return false;
      } else if (ParseInteger(how, -0x80000000ll, 0xFFFFFFFFll, code)) {
        // Codes above 0x7FFFFFFF are HRESULT-style bit patterns, such as 0x80004005.
        parsed.Failure.Code = static_cast<std::int32_t>(static_cast<std::uint32_t>(code));
      } else {
        error = "expected throw or an integer code after ':' in " + quoted;
        return false;
      }
    }
    FItems.push_back(parsed);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

std::optional<TSimFailure> TSimFailures::Match(TSimOp op, std::uint32_t call) const {
  for (const TItem& item : FItems)
    if (item.Op == op && (item.Call == 0 || item.Call == call)) return item.Failure;
  return std::nullopt;
}

void SimThrowInjected(TSimOp op) {
  // The message names the operation that was made to throw.
  throw std::runtime_error(std::string("adcsim: injected failure of ") + SimOpName(op));
}
