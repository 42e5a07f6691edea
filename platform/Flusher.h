// TFlusher: puts what the program writes on stable storage, on a thread of its own ("flusher"),
// so that the thread that wrote it never waits for the disk.
//
// - A block or drop file is handed over by WriteNewFile once it is written and closed, and
//   flushed at once: its data (fdatasync of a descriptor kept for it; on Windows FlushFileBuffers
//   of a handle opened by its name, which keeps no reader out), then on Linux its folder (fsync),
//   which holds its new name.
// - A log (TLogFile) opened with a flusher gives it a second handle on the file, opened with the
//   log's own: a flush on the writer's handle would make the writer's next write wait for it on
//   Windows. The log's lines are flushed every LogPeriod while it is written to, at once when its
//   writer asks (TLogFile::FlushSoon) and after it is closed; then the flusher closes its handle.
//
// Each round takes everything handed over so far: the files first, then their folders, then the
// logs, so that a log line naming a file never reaches stable storage before the file. Every
// flush goes through the file layer's fault seam (FileIO.h: TFileCall::FlushData, FlushFolder),
// on the flusher's thread. A flush that fails is counted and not tried again: the system has
// reported the loss once, and a second try would only find the pages clean.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class TFlusher {
 public:
  using TClock = std::chrono::steady_clock;
  using TNow = TClock::time_point (*)();
  // A log being written is flushed this often, so that a line is on stable storage within about
  // a second of its write while the disk keeps up.
  static constexpr std::chrono::milliseconds LogPeriod{500};
  // Writes that have waited longer than this are told of (the status area, once in the log).
  static constexpr std::chrono::seconds BehindLimit{10};

  // Starts the thread; it sleeps until something is handed over. now: the clock that the ages of
  // writes are measured on; a test may step it.
  explicit TFlusher(TNow now = &TClock::now);
  // Does not wait: what was handed over is still flushed by the thread, which ends afterwards on
  // its own. WaitUntilFlushed waits for it, with a limit. Every log opened with this flusher must
  // have been closed first.
  ~TFlusher();
  TFlusher(const TFlusher&) = delete;
  TFlusher& operator=(const TFlusher&) = delete;

  // Flushes every log's lines at once and waits until everything handed over so far is on stable
  // storage, or until timeout has passed. True when it is.
  bool WaitUntilFlushed(std::chrono::milliseconds timeout);
  // How long the oldest write not yet on stable storage has waited: a file handed over, a log
  // line, a flush under way. Zero when everything is flushed. Any thread.
  TClock::duration Behind() const;
  // When Behind has passed BehindLimit: true and how far behind, once, for a single line in the
  // log; true again only after Behind has come down to LogPeriod * 2 or less in between, the
  // flusher having caught up.
  bool TakeBehindNotice(TClock::duration& behind);

  // What the thread has done so far, for tests and benchmarks.
  struct TCounts {
    std::uint64_t Files = 0;    // data of block and drop files flushed
    std::uint64_t Folders = 0;  // folders flushed (Linux)
    std::uint64_t Logs = 0;     // flushes of logs
    std::uint64_t Failed = 0;   // of all of them, flushes the system refused
  };
  TCounts Counts() const;

  // ---- For the file layer (FileIO.cpp) only.
  struct TState;
  // The flusher's side of one log: its handle, and the time of its oldest write not yet taken by
  // a flush.
  struct TLog {
    std::string FileName;
    std::intptr_t Handle = 0;  // the system's handle, opened for the flusher
    // Steady clock in nanoseconds; 0 when every write has been taken by a flush. Set by the
    // writer, taken (back to 0) by the flusher when a flush begins.
    std::atomic<std::int64_t> DirtySince{0};
    std::shared_ptr<TState> State;
    TNow Now = &TClock::now;
    bool Urgent = false;  // under the state's lock: flush at the next round, not at its period
    bool Closed = false;  // under the state's lock: the writer has closed; flush, then close

    // The writer has just written: marks the log dirty unless it already is. Cheap: a load, and
    // a clock reading once per flush.
    void Written() {
      if (DirtySince.load() != 0) return;
      std::int64_t none = 0;
      DirtySince.compare_exchange_strong(none, Ns(Now()));
    }
  };
  // A file written and closed, with what FileFlush::FlushNewFile takes of it (handed over).
  void AddFile(const std::string& fileName, std::intptr_t handle);
  // A log opened with its flusher's handle (handed over).
  std::shared_ptr<TLog> AddLog(const std::string& fileName, std::intptr_t handle);
  static void Soon(TLog& log);
  static void Closed(TLog& log);

  static std::int64_t Ns(TClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  }

 private:
  std::shared_ptr<TState> FState;
};
