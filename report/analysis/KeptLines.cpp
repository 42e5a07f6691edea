// The table of kept lines, and the cause kept with a device that could not be opened.
#include "KeptLines.h"

#include <array>

#include "Text.h"

namespace {

using TList = std::vector<TKeptLine> TKeptLines::*;

// Each kind of message the page lists, and its list. A group of the vocabulary (all the Lost...
// messages) is one entry.
struct TKind {
  bool (*Is)(TLogMsg);
  TList List;
};
template <TLogMsg M>
bool Is(TLogMsg m) {
  return m == M;
}
constexpr TKind kKinds[] = {
    {IsSamplesLost, &TKeptLines::SamplesLostList},
    {IsWorkerGaveUp, &TKeptLines::WatchList},
    {Is<TLogMsg::ConverterSilent>, &TKeptLines::WatchList},
    {Is<TLogMsg::WritingAgain>, &TKeptLines::WatchList},
    {Is<TLogMsg::SilenceRestart>, &TKeptLines::WatchList},
    {Is<TLogMsg::MachineSlept>, &TKeptLines::WatchList},
    {Is<TLogMsg::WorkerStopped>, &TKeptLines::WorkerErrorList},
    {Is<TLogMsg::CannotOpenDevice>, &TKeptLines::DeviceOpenFailureList},
    {Is<TLogMsg::RingRefused>, &TKeptLines::RingRefusedList},
    {Is<TLogMsg::DiskNearlyFull>, &TKeptLines::DiskList},
    {Is<TLogMsg::DiskRoomAgain>, &TKeptLines::DiskList},
};

// The table by message, for one look-up a line.
const std::array<TList, 256>& ListByMessage() {
  static const std::array<TList, 256> lists = [] {
    std::array<TList, 256> by{};
    for (std::size_t m = 0; m < by.size(); ++m)
      for (const TKind& kind : kKinds)
        if (kind.Is(static_cast<TLogMsg>(m))) {
          by[m] = kind.List;
          break;
        }
    return by;
  }();
  return lists;
}

}  // namespace

void TLineKeeper::Keep(std::vector<TKeptLine>& list, const TLogLine& line, std::string_view cause) {
  if (list.size() < TKeptLines::KeepLines)
    list.push_back({line.Time, Printable(line.Message), Printable(cause)});
}

void TLineKeeper::Event(const TLogLine& line) {
  const TLogMsg msg = line.Event.Msg;
  if (IsDeviceError(msg)) {
    FLastDeviceError.assign(line.Message);
    return;
  }
  if (msg == TLogMsg::ThreadCreated) FLastDeviceError.clear();
  const TList list = ListByMessage()[static_cast<std::size_t>(msg)];
  if (!list) return;
  Keep(FLines.*list, line, msg == TLogMsg::CannotOpenDevice ? FLastDeviceError : "");
  if (msg == TLogMsg::CannotOpenDevice) FLastDeviceError.clear();
}

void TLineKeeper::WriteFailed(const TLogLine& line) { Keep(FLines.WriteFailedList, line); }
