// Tallies by period.
#include "Tallies.h"

TTimeMs PeriodStart(TTimeMs t, TTimeMs period) {
  TTimeMs q = t / period;
  // Division truncates toward zero, so a negative remainder steps q down: t = -1 with period 1000
  // gives q = 0, remainder -1, then q = -1 and a start of -1000.
  if (t % period < 0) --q;
  return q * period;
}

void TTallier::Event(TLogMsg msg, TTimeMs t) {
  if (IsBlockChecked(msg)) {
    const TTimeMs minute = PeriodStart(t, MsPerMinute);
    // The cached pointer stays valid because std::map never moves its nodes when others are
    // inserted; !FMinuteCount covers the first block.
    if (minute != FMinute || !FMinuteCount) {
      FMinute = minute;
      FMinuteCount = &FTallies.CheckedPerMinute[minute];
    }
    ++*FMinuteCount;
  } else if (msg == TLogMsg::ThreadCreated) {
    ++FTallies.WorkerStartsPerSecond[PeriodStart(t, MsPerSecond)];
  } else if (msg == TLogMsg::AdcRestart) {
    ++FTallies.ConverterStartsPerSecond[PeriodStart(t, MsPerSecond)];
  }
}

void TTallier::FileWritten(bool drop, TTimeMs t) {
  ++(drop ? FTallies.DroppedPerSecond : FTallies.SavedPerSecond)[PeriodStart(t, MsPerSecond)];
}
