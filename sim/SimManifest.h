// The ground truth of the injected faults: a text file with one line per fault, which a test
// reads while or after the stream runs to check what a reader of the stream must report.
//
// Format (lines end with LF; each line is flushed to the file as soon as it is written, so a
// reader that reads while the stream runs may find the last line still without its LF, and
// must leave such a line for a later read):
//   # ...                                   comment: device header, start, stop and other notes
//   <block> <kind> <position> <length>      one injected fault
// <block> is the 0-based sequence number of the block among all blocks that one device object
// has generated since its CreateInstance, counted across stops and restarts. Block b opens with
// the marker word 8192 + (b mod 24576), or the next marker word up (wrapping from 32767 to
// 8192) whose decoded value does not calibrate to 0. <position> is a word index within the
// block as generated, the marker being word 0. Kinds:
//   zero  <length> consecutive words from <position> on calibrate to exactly 0; no other word
//         of the block does, so the block's zero count is <length>.
//   short the block lost <length> words at <position>: it has blocklength - <length> words.
//   long  <length> extra words were inserted at <position>: blocklength + <length> words.
// Each device appends: its section begins with "# adcsim device <n> ..." and its settings.
// "# start block=<b> word=<w> ring=<i>" marks StartAcquisition: the next word written, at ring
// index <i>, is word <w> of block <b>; "# stop ..." likewise once the producer has stopped
// (StopAcquisition, AllocateStreamBuffer, ShutdownLDevice, the last Release, the unplugging). A
// replay notes "# start replay word=<w> of <n> ring=<i>", and "# end replay ..." once its last
// word is published. A fault line is in the file before any word of its block is published.
// ADCSIM_SILENT: "# silent block=<b> word=<w> ring=<i>" once the producer has written its last
// word before the silence: the write index stays at <i> until "# writing again block=<b>
// word=<w> ring=<i>", which is written before the next word (word <w> of block <b>, at ring
// index <i>) is. Both are notes of one run of the producer: a run started inside the silence
// notes "silent" as it begins, and a run stopped inside it has no "writing again".
// ADCSIM_UNPLUG: "# unplugged" when the window begins, or when the object is made inside it,
// followed by "# stop ..." if the producer was running, where the stream stood at the window's
// start; "# plugged back" when the window ends, after which this object still fails and only a
// new one works. Every object that meets the window writes these notes of its own. The header
// lists "silent=<AT>[+<FOR>]" and "unplug=<AT>[+<FOR>]" when they are set.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class TSimManifest {
 public:
  // Opens path for appending, creating it. Returns null and sets error when it cannot.
  static TSimManifest* Open(const std::string& path, std::string& error);
  ~TSimManifest();
  TSimManifest(const TSimManifest&) = delete;
  TSimManifest& operator=(const TSimManifest&) = delete;

  void Fault(std::uint64_t block, const char* kind, std::uint64_t position, std::uint64_t length);
  void Note(const std::string& text);  // written as "# " + text

 private:
  explicit TSimManifest(std::FILE* file) : FFile(file) {}
  void Line(const std::string& line);
  std::FILE* FFile;  // stdio locks it per call; each line is one write
};
