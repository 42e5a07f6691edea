// Parsing the ADCSIM_* variables. Numbers are parsed with from_chars, not strtod, so that the
// host program's locale (a decimal comma) cannot change their meaning.
#include "SimSettings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

// Decimal or hexadecimal ("0x1.8p-1") floating-point text, the whole of it, correctly
// rounded to T. Infinities, NaN and values outside T's range are refused.
template <class T>
bool ParseReal(std::string_view s, T& value) {
  bool negative = false;
  // from_chars takes neither a leading plus nor, in hex format, the 0x prefix, so one sign and the
  // prefix are stripped here and the sign applied afterwards; "-0x1.8p-1" thus reads as -0.75.
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  auto format = std::chars_format::general;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    format = std::chars_format::hex;
    s.remove_prefix(2);
  }
  // A second sign, as in "+-1" or "-0x-1", is refused; a bare "0x" fails the size check and goes
  // to the general format, where its x is left unparsed and refused below.
  if (s.empty() || s.front() == '-' || s.front() == '+') return false;
  T parsed{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed, format);
  // Text after the number, a value out of T's range (result_out_of_range) and the infinity or NaN
  // that from_chars accepts are all refused; value is set only on success.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(parsed)) return false;
  value = negative ? -parsed : parsed;
  return true;
}

template <class T>
bool ParseInt(std::string_view s, T& value) {
  // Only whole decimal text is accepted; for an unsigned T from_chars refuses a minus sign, and a
  // value beyond T's range, such as 2^64 for the seed, is refused as out of range.
  if (!s.empty() && s.front() == '+') return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

class TReader {
 public:
  TReader(const TSimLookup& lookup, std::string& error) : FLookup(lookup), FError(error) {}

  // The variable's text, or nullopt when it is unset or empty.
  std::optional<std::string_view> Text(const char* name) {
    const char* value = FLookup(name);
    if (!value || !*value) return std::nullopt;
    return std::string_view(value);
  }

  // Always returns false, so a caller can return its result; the message reads NAME: why (got
  // "value").
  bool Fail(const char* name, std::string_view value, const std::string& why) {
    FError = std::string(name) + ": " + why + " (got \"" + std::string(value) + "\")";
    return false;
  }

 private:
  const TSimLookup& FLookup;
  std::string& FError;
};

bool ReadProbability(TReader& in, const char* name, double& value) {
  const auto text = in.Text(name);
  if (!text) return true;
  // NaN never reaches the range check, since ParseReal refuses it; 0 and 1 themselves are
  // accepted.
  if (!ParseReal(*text, value) || value < 0.0 || value > 1.0)
    return in.Fail(name, *text, "expected a probability from 0 to 1");
  return true;
}

bool ReadCalibration(TReader& in, const char* name, float& value) {
  const auto text = in.Text(name);
  if (!text) return true;
  if (!ParseReal(*text, value))
    return in.Fail(name, *text, "expected a finite decimal or hexadecimal number in float range");
  return true;
}

bool ReadWindow(TReader& in, const char* name, std::optional<TSimWindow>& value,
                std::string* given = nullptr) {
  const auto text = in.Text(name);
  if (!text) return true;
  TSimWindow window;
  std::string why;
  // value and given change only when the whole text parses.
  if (!TSimWindow::Parse(*text, window, why)) return in.Fail(name, *text, why);
  value = window;
  if (given) *given = *text;
  return true;
}

}  // namespace

bool ReadSimSettings(const TSimLookup& lookup, TSimSettings& s, std::string& error) {
  // Every call starts from the defaults, so an unset or empty variable never keeps a value from an
  // earlier device; at the first malformed variable the function returns, leaving the later
  // settings at their defaults.
  s = TSimSettings{};
  TReader in(lookup, error);

  if (const auto text = in.Text("ADCSIM_RATE_KHZ")) {
    double rate = 0.0;
    // Written as !(rate > 0.0) so that zero and negative rates are both refused.
    if (!ParseReal(*text, rate) || !(rate > 0.0))
      return in.Fail("ADCSIM_RATE_KHZ", *text, "expected a positive number of kHz");
    s.RateKHz = rate;
  }
  if (!ReadCalibration(in, "ADCSIM_OFFSET", s.Offset)) return false;
  if (!ReadCalibration(in, "ADCSIM_SCALE", s.Scale)) return false;
  if (const auto text = in.Text("ADCSIM_SEED")) {
    if (!ParseInt(*text, s.Seed))
      return in.Fail("ADCSIM_SEED", *text, "expected an unsigned 64-bit decimal integer");
  }
  if (!ReadProbability(in, "ADCSIM_ZERO_RATE", s.ZeroRate)) return false;
  if (!ReadProbability(in, "ADCSIM_SHORT_RATE", s.ShortRate)) return false;
  if (!ReadProbability(in, "ADCSIM_LONG_RATE", s.LongRate)) return false;
  // Checked once all three are read, since each is a slice of one draw per block: 0.5, 0.3 and 0.3
  // add up to 1.1 and are refused.
  if (s.ZeroRate + s.ShortRate + s.LongRate > 1.0) {
    error =
        "ADCSIM_ZERO_RATE, ADCSIM_SHORT_RATE, ADCSIM_LONG_RATE: a block has at most one fault, "
        "so the three probabilities must not add up to more than 1";
    return false;
  }
  if (const auto text = in.Text("ADCSIM_MANIFEST")) s.Manifest = *text;
  if (const auto text = in.Text("ADCSIM_REPLAY")) s.Replay = *text;
  if (const auto text = in.Text("ADCSIM_RING")) {
    std::uint32_t ring = 0;
    // The upper bound keeps every ring index within the int32_t that the producer publishes.
    if (!ParseInt(*text, ring) || ring == 0 ||
        ring > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
      return in.Fail("ADCSIM_RING", *text, "expected a sample count from 1 to 2147483647");
    s.Ring = ring;
  }
  if (const auto text = in.Text("ADCSIM_FAIL")) {
    std::string why;
    if (!s.Failures.Parse(*text, why)) return in.Fail("ADCSIM_FAIL", *text, why);
    s.FailText = *text;
  }
  if (const auto text = in.Text("ADCSIM_NULL_SYNC")) {
    // Only the exact texts 0 and 1 are accepted; "true" or " 1" fail.
    if (*text != "0" && *text != "1") return in.Fail("ADCSIM_NULL_SYNC", *text, "expected 0 or 1");
    s.NullSync = *text == "1";
  }
  if (const auto text = in.Text("ADCSIM_BOARD_TYPE")) {
    if (!ParseInt(*text, s.BoardType))
      return in.Fail("ADCSIM_BOARD_TYPE", *text, "expected a 32-bit integer");
  }
  if (!ReadWindow(in, "ADCSIM_SILENT", s.Silent)) return false;
  if (!ReadWindow(in, "ADCSIM_UNPLUG", s.Unplug, &s.UnplugText)) return false;
  return true;
}
