// The table of the log's messages, and the one formatter and the one parser that walk it. The
// parser is called for every line of logs of gigabytes: the table is compiled once into pieces,
// entries are tried by their first character, no allocation happens, and the date part of the
// stamp is converted once per day.
#include "LogVocabulary.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// The table. Within a message's first character, the entries are tried in this order: the
// frequent lines first, each fallback after the entries it stands behind.
constexpr TLogPattern kPatterns[] = {
    {TLogMsg::Empty, ""},
    // The lines of every pass and every block.
    {TLogMsg::DataRead, "    Data read : FLastSync = {n}, sync^ = {n}, records to read = {n}"},
    {TLogMsg::ZeroCountOk, "      ZeroCount OK ({u})"},
    {TLogMsg::StartShift2,
     "      start shift (2): iCnt = {n}, i = {n}, data[i] = {n} curReqCntIdx = {n}"},
    {TLogMsg::StartShift1,
     "      start shift (1): iCnt = {n}, i = {n}, data[i] = {n} curReqCntIdx = {n}"},
    {TLogMsg::UpdateData, "=== Update data."},
    {TLogMsg::ZeroCountSaved, "      ZeroCount = {u}, data recorded to {name}"},
    {TLogMsg::ZeroCountNotSaved, "      ZeroCount = {u}, not saved (disk nearly full)"},
    {TLogMsg::ReadingOverrun, "      Reading overrun : FLastICnt = {n}, curReqCntIdx = {n}"},
    {TLogMsg::PartialDropped, "        Partial update dropped to {name}"},
    {TLogMsg::PartialNotSaved, "        Partial update of {u} samples not saved (disk nearly full)"},
    // A worker's life and its converter's starts.
    {TLogMsg::ThreadCreated, "*** THREAD CREATED."},
    {TLogMsg::DestroyingThread, "*** DESTROYING THREAD."},
    {TLogMsg::AdcRestart, "ADC RESTART"},
    {TLogMsg::AdcStartErrors, "=== ADCStart errors."},
    {TLogMsg::AdcStartException, "=== ADCStart exception."},
    {TLogMsg::AdcStopError, "=== ADCStop error."},
    {TLogMsg::AdcStopException, "=== ADCStop exception."},
    {TLogMsg::RingRefused, "=== Ring of {u} samples refused: 1 to 2147483647 can be read"},
    // Opening the device.
    {TLogMsg::CreateInstanceError, "=== CreateInstance(slot) error."},
    {TLogMsg::QueryInterfaceError, "=== pIUnknown.QueryInterface(IID_ILDEV, pLDev) error."},
    {TLogMsg::OpenLDeviceError, "=== pLDev.OpenLDevice error."},
    {TLogMsg::GetSlotParamError, "=== pLDev.GetSlotParam(sl) error."},
    {TLogMsg::BoardTypeError, "=== sl.BoardType <> E2010B"},
    {TLogMsg::LoadBiosError, "=== pLDev.LoadBios(e2010m) error."},
    {TLogMsg::ReadPlataDescrError, "=== pLDev.ReadPlataDescr(pd) error."},
    {TLogMsg::CannotOpenDevice, "=== Cannot open device."},
    // Samples lost.
    {TLogMsg::LostOverrun, "=== Samples lost: about {u} (the ring was overrun between two reads)"},
    {TLogMsg::LostSkipped,
     "=== Samples lost: about {u} (skipped up to the next marker after an overrun)"},
    {TLogMsg::LostStalledWrite,
     "=== Samples lost: about {u} (a file write held the worker up for {s1} s, longer than the "
     "ring lasts)"},
    {TLogMsg::LostHeldUp,
     "=== Samples lost: about {u} (the worker was held up for {s1} s, longer than the ring "
     "lasts)"},
    {TLogMsg::LostBeforeRestart,
     "=== Samples lost: about {u} (the worker was held up for {s1} s before a converter "
     "restart)"},
    {TLogMsg::LostBeforeStop,
     "=== Samples lost: about {u} (the worker was held up for {s1} s before the converter was "
     "stopped)"},
    {TLogMsg::LostOther, "=== Samples lost: about {text}", false},
    // The watch on the converter and on the machine.
    {TLogMsg::ConverterSilent, "=== Converter silent: no new samples for {s1} s"},
    {TLogMsg::WritingAgain, "=== Converter writing again after {s1} s"},
    {TLogMsg::SilenceRestart, "=== Restarting the converter after {s1} s of silence"},
    {TLogMsg::MachineSlept, "=== Machine asleep for {s1} s"},
    // A worker's end by itself.
    {TLogMsg::WorkerStopped, "=== Worker stopped by an error: {text}"},
    {TLogMsg::GaveUpSilent, "=== Worker stopped: the converter was silent for {s0} s"},
    {TLogMsg::GaveUpNotRestarted,
     "=== Worker stopped: the converter was silent for {s0} s and could not be restarted"},
    {TLogMsg::GaveUpOther, "=== Worker stopped: {text}", false},
    // The disk.
    {TLogMsg::DiskNearlyFull,
     "=== Disk nearly full: {text} free; blocks are checked and logged but not saved"},
    {TLogMsg::DiskRoomAgain, "=== Disk has room again: {text} free; blocks are saved again"},
    {TLogMsg::FlushBehind, "=== Disk behind: writes {s0} s from stable storage"},
    // Lines of the worker's whose values cannot be read.
    {TLogMsg::WriteOutsideRing,
     "=== Write position outside the ring: FLastSync = {n}, sync^ = {n}, ring size = {n}"},
    {TLogMsg::Malformed, "=== Write position outside the ring: {text}", false},
    {TLogMsg::Malformed, "    Data read : {text}", false},
    {TLogMsg::Malformed, "      start shift (1): {text}", false},
    {TLogMsg::Malformed, "      start shift (2): {text}", false},
    {TLogMsg::Malformed, "      Reading overrun : {text}", false},
};

// Up to the first 8 bytes of a text as a number, and the mask of those there are: most entries
// tried for a message differ from it within them, and one comparison tells.
struct TPrefix8 {
  std::uint64_t Bytes = 0, Mask = 0;
};
TPrefix8 Prefix8(std::string_view s) {
  TPrefix8 p;
  const std::size_t n = std::min<std::size_t>(s.size(), 8);
  std::memcpy(&p.Bytes, s.data(), n);
  p.Mask = n == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
  return p;
}

enum class TField : std::uint8_t { Literal, Integer, Count, Seconds1, Seconds0, Name, Text };

struct TPiece {
  TField Kind;
  std::string_view Literal;  // for Literal
};

// A pattern in pieces, literal texts and fields in turn; a pattern has a handful of each.
struct TCompiled {
  static constexpr std::size_t MaxPieces = 12;
  TLogMsg Msg;
  std::array<TPiece, MaxPieces> Pieces;
  std::size_t Count = 0;
  std::string_view Head;  // the literal before the first field: the whole text without one
  TPrefix8 Head8;         // its first bytes
};

TCompiled Compile(TLogMsg msg, std::string_view pattern) {
  TCompiled c{msg, {}, 0, {}, {}};
  auto push = [&c](TPiece piece) {
    if (c.Count == TCompiled::MaxPieces) throw std::logic_error("a log pattern of too many pieces");
    c.Pieces[c.Count++] = piece;
  };
  std::size_t at = 0;
  while (at < pattern.size()) {
    const std::size_t open = pattern.find('{', at);
    if (open != at) {
      const std::size_t end = open == std::string_view::npos ? pattern.size() : open;
      push({TField::Literal, pattern.substr(at, end - at)});
      at = end;
      continue;
    }
    const std::size_t close = pattern.find('}', open);
    const std::string_view name = pattern.substr(open + 1, close - open - 1);
    TField kind = TField::Text;
    if (name == "n") kind = TField::Integer;
    if (name == "u") kind = TField::Count;
    if (name == "s1") kind = TField::Seconds1;
    if (name == "s0") kind = TField::Seconds0;
    if (name == "name") kind = TField::Name;
    push({kind, {}});
    at = close + 1;
  }
  if (c.Count > 0 && c.Pieces[0].Kind == TField::Literal) c.Head = c.Pieces[0].Literal;
  c.Head8 = Prefix8(c.Head);
  return c;
}

// The compiled table, and for every first character of a message the entries that begin with
// it (an entry whose text begins with a field would be tried for every message: none does).
struct TTable {
  std::vector<TCompiled> Entries;
  std::vector<std::size_t> ByFirst[256];
  TTable() {
    for (const TLogPattern& p : kPatterns) Entries.push_back(Compile(p.Msg, p.Pattern));
    for (std::size_t i = 0; i < Entries.size(); ++i)
      if (!Entries[i].Head.empty())
        ByFirst[static_cast<unsigned char>(Entries[i].Head[0])].push_back(i);
  }
};

const TTable& Table() {
  static const TTable table;
  return table;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWith(std::string_view s, std::size_t at, std::string_view head) {
  return s.size() - at >= head.size() && std::memcmp(s.data() + at, head.data(), head.size()) == 0;
}

// Digits "0".."9" only, at least one, at most 18 (no overflow); false otherwise.
bool ParseCount(std::string_view s, std::int64_t& value) {
  if (s.empty() || s.size() > 18) return false;
  std::int64_t v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// The extent of a number field at at: an optional '-' (signed fields), then digits up to the
// first character that is none.
std::size_t NumberEnd(std::string_view s, std::size_t at, bool sign) {
  std::size_t i = at;
  if (sign && i < s.size() && s[i] == '-') ++i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i;
}

// The extent of a seconds field: digits, and a point and digits after them.
std::size_t SecondsEnd(std::string_view s, std::size_t at) {
  std::size_t i = NumberEnd(s, at, false);
  if (i < s.size() && s[i] == '.') i = NumberEnd(s, i + 1, false);
  return i;
}

// A count at at: 1 to 18 digits; moves at past them. The line is read once, digit by digit.
bool ReadCount(std::string_view s, std::size_t& at, std::int64_t& value) {
  const char* const first = s.data() + at;
  const char* const end = s.data() + s.size();
  const char* const limit = end - first > 18 ? first + 18 : end;
  const char* p = first;
  std::int64_t v = 0;
  while (p < limit && static_cast<unsigned char>(*p - '0') < 10) v = v * 10 + (*p++ - '0');
  if (p == first || (p < end && static_cast<unsigned char>(*p - '0') < 10)) return false;
  value = v;
  at += static_cast<std::size_t>(p - first);
  return true;
}

bool ReadNumber(TField kind, std::string_view s, std::size_t& at, std::int64_t& value) {
  switch (kind) {
    case TField::Integer: {
      const bool negative = at < s.size() && s[at] == '-';
      std::size_t i = at + (negative ? 1 : 0);
      if (!ReadCount(s, i, value)) return false;
      if (negative) value = -value;
      at = i;
      return true;
    }
    case TField::Count:
      return ReadCount(s, at, value);
    default: {
      const std::size_t end = SecondsEnd(s, at);
      if (!ParseSeconds(s.substr(at, end - at), value)) return false;
      at = end;
      return true;
    }
  }
}

// Whether message, whose head is entry c's, is entry c; fills event.
bool Match(const TCompiled& c, std::string_view message, TLogEvent& event) {
  std::size_t k = c.Head.empty() ? 0 : 1;
  std::size_t at = c.Head.size();
  std::size_t number = 0;
  for (; k < c.Count; ++k) {
    const TPiece& p = c.Pieces[k];
    switch (p.Kind) {
      case TField::Literal:
        if (!StartsWith(message, at, p.Literal)) return false;
        at += p.Literal.size();
        break;
      case TField::Name:
      case TField::Text: {
        // The rest of the line, or up to the literal that ends it.
        std::size_t end = message.size();
        if (k + 1 < c.Count) {
          const std::string_view tail = c.Pieces[k + 1].Literal;
          if (message.size() - at < tail.size() ||
              message.substr(message.size() - tail.size()) != tail)
            return false;
          end = message.size() - tail.size();
        }
        event.Text = message.substr(at, end - at);
        if (p.Kind == TField::Name && LastPathComponent(event.Text).empty()) return false;
        at = end;
        break;
      }
      default:
        if (!ReadNumber(p.Kind, message, at, event.Num[number++])) return false;
        break;
    }
  }
  return at == message.size();
}

void AppendSeconds(std::string& out, std::int64_t ms, int decimals) {
  const bool negative = ms < 0;
  const std::uint64_t a = negative ? static_cast<std::uint64_t>(-ms) : static_cast<std::uint64_t>(ms);
  if (negative) out += '-';
  if (decimals == 0) {
    out += std::to_string((a + 500) / 1000);
    return;
  }
  const std::uint64_t tenths = (a + 50) / 100;
  out += std::to_string(tenths / 10);
  out += '.';
  out += static_cast<char>('0' + tenths % 10);
}

int Two(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// "yyyy-mm-dd hh?mm?ss.zzz" followed by the gap. The day's start is cached: a log holds
// millions of lines of the same day.
bool ParseStamp(std::string_view line, TTimeMs& t) {
  using namespace LogText;
  if (line.size() < LogStampLength + LogStampGap.size()) return false;
  const char* p = line.data();
  static constexpr int kDigitAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22};
  for (int i : kDigitAt)
    if (!IsDigit(p[i])) return false;
  const char sep = p[13];
  if (p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[16] != sep || p[19] != '.' || sep == ' ' ||
      IsDigit(sep) || static_cast<unsigned char>(sep) < 0x21 ||
      static_cast<unsigned char>(sep) > 0x7e)
    return false;
  if (std::memcmp(p + LogStampLength, LogStampGap.data(), LogStampGap.size()) != 0) return false;

  thread_local char cachedDate[10] = {};
  thread_local TTimeMs cachedDayStart = -1;
  if (cachedDayStart < 0 || std::memcmp(cachedDate, p, 10) != 0) {
    const int year = Two(p) * 100 + Two(p + 2);
    TTimeMs dayStart;
    if (!TimeOf(year, Two(p + 5), Two(p + 8), 0, 0, 0, 0, dayStart)) return false;
    std::memcpy(cachedDate, p, 10);
    cachedDayStart = dayStart;
  }
  const int hour = Two(p + 11), minute = Two(p + 14), second = Two(p + 17);
  const int milli = (p[20] - '0') * 100 + Two(p + 21);
  if (hour > 23 || minute > 59 || second > 59) return false;
  t = cachedDayStart + hour * MsPerHour + minute * MsPerMinute + second * MsPerSecond + milli;
  return true;
}

}  // namespace

std::span<const TLogPattern> LogPatterns() { return kPatterns; }

void AppendMessage(std::string& out, const TLogEvent& event) {
  for (const TCompiled& c : Table().Entries) {
    if (c.Msg != event.Msg) continue;
    std::size_t number = 0;
    for (std::size_t k = 0; k < c.Count; ++k) {
      const TPiece& p = c.Pieces[k];
      switch (p.Kind) {
        case TField::Literal:
          out += p.Literal;
          break;
        case TField::Name:
        case TField::Text:
          out += event.Text;
          break;
        case TField::Seconds1:
        case TField::Seconds0:
          AppendSeconds(out, event.Num[number++], p.Kind == TField::Seconds1 ? 1 : 0);
          break;
        default:
          out += std::to_string(event.Num[number++]);
          break;
      }
    }
    return;
  }
}

std::string FormatMessage(const TLogEvent& event) {
  std::string out;
  out.reserve(96);
  AppendMessage(out, event);
  return out;
}

TLogEvent ParseMessage(std::string_view message) {
  TLogEvent event;
  if (message.empty()) {
    event.Msg = TLogMsg::Empty;
    return event;
  }
  const TTable& table = Table();
  const TPrefix8 first = Prefix8(message);
  for (std::size_t i : table.ByFirst[static_cast<unsigned char>(message[0])]) {
    const TCompiled& c = table.Entries[i];
    if ((first.Bytes & c.Head8.Mask) != c.Head8.Bytes || !StartsWith(message, 0, c.Head)) continue;
    TLogEvent e{c.Msg, {}, {}};
    if (!Match(c, message, e)) continue;
    if (e.Msg == TLogMsg::LostOther) {
      // The count, when the tail at least begins with one.
      std::size_t digits = 0;
      while (digits < e.Text.size() && IsDigit(e.Text[digits])) ++digits;
      if (!ParseCount(e.Text.substr(0, digits), e.Num[0])) e.Num[0] = -1;
    }
    if (e.Msg == TLogMsg::GaveUpOther) e.Num[0] = -1;
    if (e.Msg == TLogMsg::Malformed) e.Text = {};
    return e;
  }
  return event;
}

TLogLine ParseLogLine(std::string_view line) {
  TLogLine r;
  r.Event.Msg = TLogMsg::NotTheLogs;
  if (!ParseStamp(line, r.Time)) return r;
  r.Message = line.substr(LogText::LogStampLength + LogText::LogStampGap.size());
  r.Event = ParseMessage(r.Message);
  return r;
}

bool ParseSeconds(std::string_view text, std::int64_t& ms) {
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  std::int64_t seconds = 0;
  if (!ParseCount(whole, seconds) || whole.size() > 12) return false;
  std::int64_t fraction = 0;
  if (dot != std::string_view::npos) {
    const std::string_view decimals = text.substr(dot + 1);
    if (decimals.empty() || decimals.size() > 3 || !ParseCount(decimals, fraction)) return false;
    for (std::size_t i = decimals.size(); i < 3; ++i) fraction *= 10;
  }
  ms = seconds * 1000 + fraction;
  return true;
}

// Rounded as the fixed-point text of the value is (to the nearest, halves of the exact binary
// value to even), so that a duration comes out as it always did in the log.
std::int64_t TenthsMs(double seconds) {
  char text[64];
  const auto [end, ec] =
      std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 1);
  std::int64_t ms = 0;
  if (ec != std::errc() || !ParseSeconds(std::string_view(text, end - text), ms)) return 0;
  return ms;
}

// Halves away from zero, as the whole seconds of the worker's reasons always were.
std::int64_t WholeSecondsMs(double seconds) {
  return std::isfinite(seconds) ? std::llround(seconds) * 1000 : 0;
}

std::string_view LastPathComponent(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string_view NamedInError(std::string_view m) {
  static constexpr std::string_view kFile = "file \"";
  const std::size_t at = m.find(kFile);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + kFile.size();
  std::size_t to = m.find("\": ", from);
  if (to == std::string_view::npos) to = m.rfind('"');
  if (to == std::string_view::npos || to < from) return {};
  return LastPathComponent(m.substr(from, to - from));
}

TLostWhy LostWhyOf(TLogMsg m) {
  switch (m) {
    case TLogMsg::LostOverrun:
      return TLostWhy::Overrun;
    case TLogMsg::LostStalledWrite:
      return TLostWhy::StalledWrite;
    case TLogMsg::LostSkipped:
      return TLostWhy::Skipped;
    case TLogMsg::LostHeldUp:
      return TLostWhy::HeldUp;
    case TLogMsg::LostBeforeRestart:
    case TLogMsg::LostBeforeStop:
      return TLostWhy::Unread;
    default:
      return TLostWhy::Other;
  }
}
