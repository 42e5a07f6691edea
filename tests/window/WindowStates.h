// The window's four states, control by control, and every transition between them: one table
// that the headless test drives through the controls' own methods and the QTest through real
// widgets. Also counts of the log's lifecycle lines, by which a transition's effect shows.
#pragma once

#include <string>
#include <vector>

#include "TestSupport.h"

// What the operator sees of every control, and whether a worker exists.
struct TWindowState {
  std::string Name;
  bool edtFolder, edtTimerInterval, edtMinZeroCnt, btnStartTrd, btnStopTrd, btnRestartADC;
  bool btnAutoRestADC;
  std::string btnAutoRestADCCaption;
  bool btnRestartTrd;
  bool btnAutoRestTrd;
  std::string btnAutoRestTrdCaption;
  bool lblTimerInterval, lblMinZeroCnt;
  bool tmrMain;
  bool Worker;
};

// clang-format off
//                             Folder Interval MinZero Start  Stop   RstADC AutoADC                 RstTrd AutoTrd                 lblI  lblM  timer  worker
inline const TWindowState kIdle{"Idle",
                               true,  true,    true,   true,  false, false, false, "Auto Rst ADC",  false, false, "Auto Rst Trd",  true, true, false, false};
inline const TWindowState kRunning{"Running",
                               true,  false,   false,  false, true,  true,  true,  "Auto Rst ADC",  true,  true,  "Auto Rst Trd",  true, true, false, true};
inline const TWindowState kAutoADC{"Auto ADC",
                               true,  false,   false,  false, false, false, true,  "Stop Auto Rst", false, false, "Auto Rst Trd",  true, true, true,  true};
inline const TWindowState kAutoTrd{"Auto Trd",
                               true,  false,   false,  false, false, false, false, "Auto Rst ADC",  false, true,  "Stop Auto Rst", true, true, true,  true};
// clang-format on

// The fields in which actual differs from expected, one per line; empty when they agree.
inline std::string StateDiff(const TWindowState& actual, const TWindowState& expected) {
  std::string diff;
  auto flag = [&](const char* name, bool a, bool e) {
    if (a != e)
      diff +=
          std::string(name) + ": " + (a ? "on" : "off") + ", expected " + (e ? "on" : "off") + "\n";
  };
  auto text = [&](const char* name, const std::string& a, const std::string& e) {
    if (a != e) diff += std::string(name) + ": \"" + a + "\", expected \"" + e + "\"\n";
  };
  flag("edtFolder", actual.edtFolder, expected.edtFolder);
  flag("edtTimerInterval", actual.edtTimerInterval, expected.edtTimerInterval);
  flag("edtMinZeroCnt", actual.edtMinZeroCnt, expected.edtMinZeroCnt);
  flag("btnStartTrd", actual.btnStartTrd, expected.btnStartTrd);
  flag("btnStopTrd", actual.btnStopTrd, expected.btnStopTrd);
  flag("btnRestartADC", actual.btnRestartADC, expected.btnRestartADC);
  flag("btnAutoRestADC", actual.btnAutoRestADC, expected.btnAutoRestADC);
  text("btnAutoRestADC caption", actual.btnAutoRestADCCaption, expected.btnAutoRestADCCaption);
  flag("btnRestartTrd", actual.btnRestartTrd, expected.btnRestartTrd);
  flag("btnAutoRestTrd", actual.btnAutoRestTrd, expected.btnAutoRestTrd);
  text("btnAutoRestTrd caption", actual.btnAutoRestTrdCaption, expected.btnAutoRestTrdCaption);
  flag("lblTimerInterval", actual.lblTimerInterval, expected.lblTimerInterval);
  flag("lblMinZeroCnt", actual.lblMinZeroCnt, expected.lblMinZeroCnt);
  flag("tmrMain", actual.tmrMain, expected.tmrMain);
  flag("worker", actual.Worker, expected.Worker);
  return diff;
}

enum class TWindowEvent {
  ClickStart,
  ClickStop,
  ClickRestartADC,
  ClickRestartTrd,
  ClickAutoRestADC,
  ClickAutoRestTrd,
  Tick,
  Close,
};

// What a transition must have done, as the thread log shows it.
enum class TEffect {
  None,
  WorkerCreated,
  WorkerDestroyed,
  AdcRestart,      // one more "ADC RESTART" by the same worker
  WorkerReplaced,  // the old worker destroyed, a new one created
};

struct TTransition {
  std::string Name;
  const TWindowState* From;
  TWindowEvent Event;
  const TWindowState* To;  // null: the window is gone
  TEffect Effect;
};

inline const std::vector<TTransition> kTransitions = {
    {"Idle, Start", &kIdle, TWindowEvent::ClickStart, &kRunning, TEffect::WorkerCreated},
    {"Running, Stop", &kRunning, TWindowEvent::ClickStop, &kIdle, TEffect::WorkerDestroyed},
    {"Running, Restart ADC", &kRunning, TWindowEvent::ClickRestartADC, &kRunning,
     TEffect::AdcRestart},
    {"Running, Restart Trd", &kRunning, TWindowEvent::ClickRestartTrd, &kRunning,
     TEffect::WorkerReplaced},
    {"Running, Auto Rst ADC on", &kRunning, TWindowEvent::ClickAutoRestADC, &kAutoADC,
     TEffect::None},
    {"Auto ADC, Stop Auto Rst", &kAutoADC, TWindowEvent::ClickAutoRestADC, &kRunning,
     TEffect::None},
    {"Running, Auto Rst Trd on", &kRunning, TWindowEvent::ClickAutoRestTrd, &kAutoTrd,
     TEffect::None},
    {"Auto Trd, Stop Auto Rst", &kAutoTrd, TWindowEvent::ClickAutoRestTrd, &kRunning,
     TEffect::None},
    {"Auto ADC, tick", &kAutoADC, TWindowEvent::Tick, &kAutoADC, TEffect::AdcRestart},
    {"Auto Trd, tick", &kAutoTrd, TWindowEvent::Tick, &kAutoTrd, TEffect::WorkerReplaced},
    {"Idle, close", &kIdle, TWindowEvent::Close, nullptr, TEffect::None},
    {"Running, close", &kRunning, TWindowEvent::Close, nullptr, TEffect::WorkerDestroyed},
    {"Auto ADC, close", &kAutoADC, TWindowEvent::Close, nullptr, TEffect::WorkerDestroyed},
    {"Auto Trd, close", &kAutoTrd, TWindowEvent::Close, nullptr, TEffect::WorkerDestroyed},
};

// The clicks that lead from Idle to state.
inline std::vector<TWindowEvent> PathFromIdle(const TWindowState* state) {
  if (state == &kRunning) return {TWindowEvent::ClickStart};
  if (state == &kAutoADC) return {TWindowEvent::ClickStart, TWindowEvent::ClickAutoRestADC};
  if (state == &kAutoTrd) return {TWindowEvent::ClickStart, TWindowEvent::ClickAutoRestTrd};
  return {};
}

// The lifecycle lines of a thread log.
struct TLogCounts {
  int Created = 0, Destroyed = 0, AdcRestarts = 0;
  bool EndsWithDestructor = false;  // the last lines are "", "*** DESTROYING THREAD.", ""
};

inline TLogCounts CountLog(const std::string& path) {
  TLogCounts n;
  const std::vector<std::string> m = ReadLiveLogMessages(path);  // the worker may be writing
  for (const std::string& line : m) {
    n.Created += line == "*** THREAD CREATED.";
    n.Destroyed += line == "*** DESTROYING THREAD.";
    n.AdcRestarts += line == "ADC RESTART";
  }
  const std::size_t k = m.size();
  n.EndsWithDestructor =
      k >= 3 && m[k - 3].empty() && m[k - 2] == "*** DESTROYING THREAD." && m[k - 1].empty();
  return n;
}
