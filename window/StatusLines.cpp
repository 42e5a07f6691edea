// The status area as console text.
#include "StatusLines.h"

#include <algorithm>
#include <cstdio>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const TStatusLine* FindStatus(const TStatusLook& look, TStatusRole role) {
  for (const TStatusLine& line : look)
    if (line.Role == role) return &line;
  return nullptr;
}

TStatusLook LookAtStatus(const TForm& form) {
  int below = 0;  // the lowest edge of a button
  // Only labels whose top is at or below the lowest button edge are status lines; with no buttons,
  // below stays 0 and every label with a non-negative top counts.
  for (const auto& c : form.Controls())
    if (c->Kind() == TControlKind::Button) below = std::max(below, c->Top + c->Height);
  std::vector<const TLabel*> labels;
  for (const auto& c : form.Controls())
    if (c->Kind() == TControlKind::Label && c->Top >= below)
      labels.push_back(static_cast<const TLabel*>(c.get()));
  // Reading order, top to bottom, then left to right; labels at one spot keep their form order.
  std::stable_sort(labels.begin(), labels.end(), [](const TLabel* a, const TLabel* b) {
    return a->Top != b->Top ? a->Top < b->Top : a->Left < b->Left;
  });
  TStatusLook look;
  for (const TLabel* l : labels) {
    std::string text = l->Caption();
    // Empty captions are left out, and the label's Tag is taken as its role.
    if (!text.empty()) look.push_back({static_cast<TStatusRole>(l->Tag), std::move(text), l->Warning()});
  }
  return look;
}

std::string JoinStatus(const TStatusLook& look) {
  std::string joined;
  for (const TStatusLine& line : look) {
    if (!joined.empty()) joined += " | ";
    joined += line.Text;
  }
  return joined;
}

std::string WithoutClocks(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // Any eight characters shaped hh:mm:ss are dropped, so a State line whose only change is a
    // running clock, as in "Running 00:01:02", gives no event.
    const bool clock = i + 8 <= text.size() && IsDigit(text[i]) && IsDigit(text[i + 1]) &&
                       text[i + 2] == ':' && IsDigit(text[i + 3]) && IsDigit(text[i + 4]) &&
                       text[i + 5] == ':' && IsDigit(text[i + 6]) && IsDigit(text[i + 7]);
    if (clock) {
      i += 8;
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

std::vector<std::string> StatusEvents(const TStatusLook& before, const TStatusLook& now) {
  std::vector<std::string> events;
  for (const TStatusLine& line : now) {
    const TStatusLine* old = FindStatus(before, line.Role);
    const std::string was = old ? old->Text : "";
    // A role absent before counts as empty and not warning; a line that vanished gives no event.
    // Roles other than State, LastSaved and Hook report only a change of the warning flag.
    bool changed = (old ? old->Warning : false) != line.Warning;
    if (line.Role == TStatusRole::State)
      changed = changed || WithoutClocks(was) != WithoutClocks(line.Text);
    if (line.Role == TStatusRole::LastSaved || line.Role == TStatusRole::Hook)
      changed = changed || was != line.Text;
    if (changed) events.push_back(line.Text);
  }
  return events;
}

std::string StampText(const TLocalTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                t.Minute, t.Second);
  return text;
}

std::string FitColumns(const std::string& text, int columns) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character begins at every byte that is not a UTF-8 continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count == columns) return text.substr(0, i);
    ++count;
  }
  return text;
}

std::string TTerminalView::Draw(const std::vector<std::string>& above, const TStatusLook& look,
                                int columns) {
  std::string out;
  // Back to the block's first line, and everything from there on erased.
  if (FDrawn > 0) out += "\r\x1b[" + std::to_string(FDrawn) + "A\x1b[J";
  for (const std::string& line : above) out += line + "\n";
  for (const TStatusLine& line : look) {
    // One column short of the width, at least one.
    const std::string text = FitColumns(line.Text, std::max(columns - 1, 1));
    out += line.Warning ? "\x1b[31m" + text + "\x1b[0m\n" : text + "\n";
  }
  FDrawn = static_cast<int>(look.size());
  return out;
}
