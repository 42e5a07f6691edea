// The window's status area as text, for a console: the labels below the form's buttons, what a
// change of them says happened, and their shape in a log and on a terminal. Plain functions of the
// labels' captions and colours, so that the program without a window has the status area as its
// one source of truth, and the rules are tested apart from it.
#pragma once

#include <string>
#include <vector>

#include "Forms.h"
#include "SysUtils.h"

// Which line of the status area a label is, for what a change of it says: the form marks its
// labels with it (TControl::Tag).
enum class TStatusRole {
  Unmarked,
  State,
  Blocks,
  LastSaved,
  Starts,
  Samples,
  Silences,
  Watched,
  Disk,
  Library,
  Hook
};

struct TStatusLine {
  TStatusRole Role = TStatusRole::Unmarked;
  std::string Text;
  bool Warning = false;
};
using TStatusLook = std::vector<TStatusLine>;

// The status area at this moment: the form's labels that lie below its lowest button, top to
// bottom, then left to right, with their captions and warning colours; empty ones are left out.
TStatusLook LookAtStatus(const TForm& form);

// "Running 05:00:00 | Blocks: ... | Disk: ...": the lines joined, for one line of a log.
std::string JoinStatus(const TStatusLook& look);

// The line of that role, or none.
const TStatusLine* FindStatus(const TStatusLook& look, TStatusRole role);

// What the status area now shows that it did not show before, one line each, in the area's order:
// the new text of the state line once it differs other than in its clock figures (a silence began
// or ended, a worker stopped or could not be made, a try failed, the run is back to running); the
// new text of the last saved block's line and of the event hooks' line (a failure of their
// program); the new text of any line whose warning colour came or went (the disk nearly full, and
// back). A line is matched with the line of its role before.
std::vector<std::string> StatusEvents(const TStatusLook& before, const TStatusLook& now);

// The text without its clock figures ("01:23:45"), which change every second.
std::string WithoutClocks(const std::string& text);

// "2026-12-16 01:00:00", the time stamp of a console line.
std::string StampText(const TLocalTime& t);

// The text cut to at most columns characters (UTF-8 sequences counted as one), so that a
// terminal's line never wraps.
std::string FitColumns(const std::string& text, int columns);

// The status area on a terminal: its lines redrawn in place, lines of events printed above them
// (and scrolling away with the terminal). The text Draw returns takes the place of the block it
// drew the last time, provided nothing else was written in between.
class TTerminalView {
 public:
  // Lines cut to one column less than the terminal has; warnings drawn in red.
  std::string Draw(const std::vector<std::string>& above, const TStatusLook& look, int columns);

 private:
  int FDrawn = 0;  // lines of the block now on the screen
};
