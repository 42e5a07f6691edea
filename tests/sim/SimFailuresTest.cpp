// Failure injection through ADCSIM_FAIL: each operation fails with the code its caller
// recognises, a given code or an exception, at every call or only the N-th, several at once;
// a failure does the operation's work only when its code means success to the caller.
#include <gtest/gtest.h>

#include <stdexcept>

#include "SimHarness.h"
#include "TestSupport.h"

namespace {

// Each test here ends with a leak check, and FEnv holds settings for tests that need them in place
// before a device is made.
class SimFailures : public ::testing::Test {
 protected:
  // Runs after every test, so a device object left alive by any row, or by an ASSERT that returned
  // early, still fails the test.
  void TearDown() override { EXPECT_EQ(SimAlive(), 0) << "a device object was leaked"; }
  TSimEnv FEnv;
};

// Gives a call's result as decimal text, or "throw" when the call raises std::runtime_error. This
// lets the HRESULT and reference-count results of every operation be joined into one string and
// compared with a table row. Any other exception still escapes and fails the test.
template <class TCall>
std::string Outcome(TCall call) {
  try {
    // std::to_string follows the result's type, so a signed HRESULT prints negative: 0x80004005
    // becomes -2147467259, as the ShutdownLDevice row expects.
    return std::to_string(call());
  } catch (const std::runtime_error&) {
    return "throw";
  }
}

// The worker's calls from open to close, with two converter starts, each result in order:
//   QueryInterface OpenLDevice GetSlotParam LoadBios ReadPlataDescr AsyncRequest
//   | AllocateStreamBuffer ApplyAdcParameters BindStreamBuffer PrepareStart StartAcquisition
//     StopAcquisition (twice) | ShutdownLDevice Release Release
std::string RunWorkerCalls(std::string& manifestNotes, const std::string& manifest) {
  IUnknown* unknown = SimCreate();
  // When CreateInstance gives null, the whole outcome is just "null".
  if (!unknown) return "null";
  std::string out;
  auto add = [&](const std::string& r) { out += (out.empty() ? "" : " ") + r; };
  void* object = nullptr;
  // object starts as nullptr, so when QueryInterface fails or throws without setting it, the rest
  // is skipped. The only reference is released, and the outcome is that single result.
  add(Outcome([&] { return unknown->QueryInterface(IID_ILDEV, &object); }));
  ILDEV* dev = static_cast<ILDEV*>(object);
  if (!dev) {
    unknown->Release();
    return out;
  }
  // Zeroed structures; the parameters ask for 1000 kHz and a block length of 100, the same rate
  // TSimRun::Start uses by default.
  TSlotParam sl{};
  TPlataDescr pd{};
  TAsyncRequest request{};
  TAdcParams ap{};
  ap.RateKHz = 1000.0;
  ap.BlockLength = 100;
  add(Outcome([&] { return dev->OpenLDevice(); }));
  add(Outcome([&] { return dev->GetSlotParam(&sl); }));
  add(Outcome([&] { return dev->LoadBios("e2010m"); }));
  add(Outcome([&] { return dev->ReadPlataDescr(&pd); }));
  add(Outcome([&] { return dev->AsyncRequest(&request); }));
  // Two rounds of start and stop, so a failure asked for at a call's second use (#2) can be seen
  // to hit only the second round.
  for (int round = 0; round < 2; ++round) {
    // The "|" tokens split the outcome into open, first round, second round and close, the groups
    // the table rows are written in.
    add("|");
    // Reset each round because AllocateStreamBuffer and BindStreamBuffer get it by pointer and may
    // change it.
    std::uint32_t size = 4096;
    std::int16_t* data = nullptr;
    std::int32_t* sync = nullptr;
    add(Outcome([&] { return dev->AllocateStreamBuffer(&size, 1); }));
    add(Outcome([&] { return dev->ApplyAdcParameters(&ap); }));
    add(Outcome([&] { return dev->BindStreamBuffer(&ap, &size, &data, &sync, 1); }));
    add(Outcome([&] { return dev->PrepareStart(); }));
    add(Outcome([&] { return dev->StartAcquisition(); }));
    add(Outcome([&] { return dev->StopAcquisition(); }));
  }
  add("|");
  // Closing order: ShutdownLDevice, then the IUnknown reference from SimCreate, then the ILDEV one
  // from QueryInterface. Undisturbed, the two Releases give 1 and then 0, and the object is freed.
  add(Outcome([&] { return dev->ShutdownLDevice(); }));
  add(Outcome([&] { return unknown->Release(); }));
  add(Outcome([&] { return dev->Release(); }));
  // Keeps, in order, only the first word of notes beginning "start " or "stop ". One run that
  // started and stopped reads "start;stop;", and a start that did nothing leaves no trace.
  for (const std::string& note : TManifest::Read(manifest).Notes)
    if (note.rfind("start ", 0) == 0 || note.rfind("stop ", 0) == 0)
      manifestNotes += note.substr(0, note.find(' ')) + ";";
  return out;
}

TEST_F(SimFailures, EachOperationFailsAsAskedAndAFailureDoesNothing) {
  struct TRow {
    const char* name;
    const char* fail;
    const char* results;
    const char* starts;  // start and stop notes of the manifest: which starts really ran
  };
  // Undisturbed, OpenLDevice and the first Release give 1, and every other call gives 0.
  const char* const ok = "0 1 0 0 0 0 | 0 0 0 0 0 0 | 0 0 0 0 0 0 | 0 1 0";
  const char* const bothRan = "start;stop;start;stop;";
  // fail is the ADCSIM_FAIL value: an operation alone, with :code or :throw, with #N for its N-th
  // call only, and items separated by commas. After OpenLDevice's -1, every later device call
  // except the stops and ShutdownLDevice gives 1, and nothing starts. In the last row,
  // StartAcquisition's first call matches both of its items and throws, because #1:throw comes
  // first. Its second call gives 4, and neither start ran.
  const TRow rows[] = {
      {"no failure", "", ok, bothRan},
      {"OpenLDevice: -1, nothing is open", "OpenLDevice",
       "0 -1 1 1 1 1 | 1 1 1 1 1 0 | 1 1 1 1 1 0 | 0 1 0", ""},
      {"OpenLDevice, any code but -1 opens", "OpenLDevice:-5",
       "0 -5 0 0 0 0 | 0 0 0 0 0 0 | 0 0 0 0 0 0 | 0 1 0", bothRan},
      {"GetSlotParam", "GetSlotParam", "0 1 1 0 0 0 | 0 0 0 0 0 0 | 0 0 0 0 0 0 | 0 1 0", bothRan},
      {"LoadBios: no firmware, no start", "LoadBios",
       "0 1 0 1 0 0 | 0 0 0 0 1 0 | 0 0 0 0 1 0 | 0 1 0", ""},
      {"ReadPlataDescr with a code", "ReadPlataDescr:7",
       "0 1 0 0 7 0 | 0 0 0 0 0 0 | 0 0 0 0 0 0 | 0 1 0", bothRan},
      {"AsyncRequest throws", "AsyncRequest:throw",
       "0 1 0 0 0 throw | 0 0 0 0 0 0 | 0 0 0 0 0 0 | 0 1 0", bothRan},
      {"AllocateStreamBuffer: no ring, nothing binds or starts", "AllocateStreamBuffer",
       "0 1 0 0 0 0 | 1 0 1 0 1 0 | 1 0 1 0 1 0 | 0 1 0", ""},
      {"ApplyAdcParameters throws at its second call", "ApplyAdcParameters#2:throw",
       "0 1 0 0 0 0 | 0 0 0 0 0 0 | 0 throw 0 0 0 0 | 0 1 0", bothRan},
      {"BindStreamBuffer", "BindStreamBuffer", "0 1 0 0 0 0 | 0 0 1 0 0 0 | 0 0 1 0 0 0 | 0 1 0",
       bothRan},
      {"PrepareStart with a negative code", "PrepareStart:-3",
       "0 1 0 0 0 0 | 0 0 0 -3 0 0 | 0 0 0 -3 0 0 | 0 1 0", bothRan},
      {"StartAcquisition: nothing starts", "StartAcquisition",
       "0 1 0 0 0 0 | 0 0 0 0 1 0 | 0 0 0 0 1 0 | 0 1 0", ""},
      {"StartAcquisition at its second call only", "StartAcquisition#2",
       "0 1 0 0 0 0 | 0 0 0 0 0 0 | 0 0 0 0 1 0 | 0 1 0", "start;stop;"},
      {"StopAcquisition throws: the producer runs on until the next allocation",
       "StopAcquisition:throw", "0 1 0 0 0 0 | 0 0 0 0 0 throw | 0 0 0 0 0 throw | 0 1 0",
       "start;stop;start;stop;"},
      {"ShutdownLDevice with a code", "ShutdownLDevice:0x80004005",
       "0 1 0 0 0 0 | 0 0 0 0 0 0 | 0 0 0 0 0 0 | -2147467259 1 0", bothRan},
      {"several at once; the first matching item wins",
       "GetSlotParam:9, StartAcquisition#1:throw,StartAcquisition:4",
       "0 1 9 0 0 0 | 0 0 0 0 throw 0 | 0 0 0 0 4 0 | 0 1 0", ""},
  };
  // Each row gets its own folder, manifest path and TSimEnv, so no manifest notes are shared
  // between rows.
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir dir;
    const std::string manifest = dir.Path() + "/manifest.txt";
    TSimEnv env;
    env.Set("ADCSIM_FAIL", row.fail).Set("ADCSIM_MANIFEST", manifest);
    std::string starts;
    EXPECT_EQ(RunWorkerCalls(starts, manifest), row.results);
    EXPECT_EQ(starts, row.starts);
    // Checked per row so that SCOPED_TRACE names the row that left an object alive.
    EXPECT_EQ(SimAlive(), 0);
  }
}

TEST_F(SimFailures, ReleaseCanFailAndThenKeepsItsReference) {
  struct TRow {
    const char* name;
    const char* fail;
    const char* second;  // the result of the second Release
  };
  const TRow rows[] = {
      {"default code", "Release#2", "1"},
      {"given code", "Release#2:42", "42"},
      {"throws", "Release#2:throw", "throw"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TSimEnv env;
    env.Set("ADCSIM_FAIL", row.fail);
    IUnknown* unknown = SimCreate();
    ASSERT_NE(unknown, nullptr);
    // A second reference, so the failing second Release has one to keep and the object stays
    // counted by SimAlive.
    EXPECT_EQ(unknown->AddRef(), 2u);
    // Release#2 counts Release calls only, so this first Release is call 1 and succeeds.
    EXPECT_EQ(Outcome([&] { return unknown->Release(); }), "1");
    EXPECT_EQ(Outcome([&] { return unknown->Release(); }), row.second);
    EXPECT_EQ(SimAlive(), 1) << "the failed Release freed nothing";
    // The kept reference is dropped here so that TearDown finds nothing alive.
    EXPECT_EQ(Outcome([&] { return unknown->Release(); }), "0");
  }
}

TEST_F(SimFailures, QueryInterfaceFailsNegativeOrSucceedsWithAGivenPositiveCode) {
  struct TRow {
    const char* name;
    const char* fail;
    const char* result;
    bool gotInterface;
  };
  const TRow rows[] = {
      {"default: E_NOINTERFACE", "QueryInterface", "-2147467262", false},
      {"given negative code", "QueryInterface:-7", "-7", false},
      {"positive code is success", "QueryInterface:1", "1", true},
      {"throws", "QueryInterface:throw", "throw", false},
      {"other calls are unaffected", "QueryInterface#2", "0", true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TSimEnv env;
    env.Set("ADCSIM_FAIL", row.fail);
    IUnknown* unknown = SimCreate();
    ASSERT_NE(unknown, nullptr);
    // The pointer starts out pointing at itself, so the test can tell a QueryInterface that wrote
    // null on failure from one that left it untouched. After a throw, no value is checked.
    void* object = &object;
    EXPECT_EQ(Outcome([&] { return unknown->QueryInterface(IID_ILDEV, &object); }), row.result);
    if (row.gotInterface) {
      ASSERT_NE(object, nullptr);
      ASSERT_NE(object, static_cast<void*>(&object));
      // The interface holds its own reference, so releasing it leaves 1: the IUnknown's, which the
      // row's last Release frees.
      EXPECT_EQ(static_cast<ILDEV*>(object)->Release(), 1u);
    } else if (std::string(row.result) != "throw") {
      EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(unknown->Release(), 0u);
  }
}

TEST_F(SimFailures, CreateInstanceGivesNullOrThrowsAtTheCallAskedFor) {
  struct TRow {
    const char* name;
    const char* fail;
    const char* calls;  // outcome of three calls: "ok", "null" or "throw"
  };
  // The last row repeats #2 under a different setting text, and its second call fails again. The
  // call count starts over with the new value rather than going on from the row before.
  const TRow rows[] = {
      {"every call", "CreateInstance", "null null null"},
      {"throws", "CreateInstance:throw", "throw throw throw"},
      {"second call only", "CreateInstance#2", "ok null ok"},
      {"counted anew when the setting changes", "CreateInstance#2,AsyncRequest", "ok null ok"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TSimEnv env;
    env.Set("ADCSIM_FAIL", row.fail);
    std::string calls;
    for (int i = 0; i < 3; ++i) {
      std::string outcome;
      try {
        // SimCreate either returns null or raises, as the row asks. A successful object is
        // released at once so the count of live objects stays 0.
        IUnknown* unknown = SimCreate();
        outcome = unknown ? "ok" : "null";
        if (unknown) unknown->Release();
      } catch (const std::runtime_error&) {
        outcome = "throw";
      }
      calls += (calls.empty() ? "" : " ") + outcome;
    }
    EXPECT_EQ(calls, row.calls);
  }
}

TEST_F(SimFailures, NullSyncStillBindsTheRingAndStreams) {
  // Set on the fixture's TSimEnv before TSimRun is made, so the device created in its constructor
  // sees it.
  FEnv.Set("ADCSIM_NULL_SYNC", "1");
  TSimRun run;
  std::uint32_t size = 4096;
  TAdcParams ap{};
  ap.RateKHz = 1000.0;
  ap.BlockLength = 100;
  std::int16_t* data = nullptr;
  std::int32_t dummy = 0;
  // sync points at a local first, so the check below shows BindStreamBuffer overwrote it with null
  // rather than leaving it as it was.
  std::int32_t* sync = &dummy;
  ASSERT_EQ(run.Dev->AllocateStreamBuffer(&size, 1), 0);
  ASSERT_EQ(run.Dev->ApplyAdcParameters(&ap), 0);
  EXPECT_EQ(run.Dev->BindStreamBuffer(&ap, &size, &data, &sync, 1), 0);
  EXPECT_EQ(sync, nullptr);
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(run.Dev->StartAcquisition(), 0);
  // The first ring word becoming a marker shows the producer writes the bound ring even with no
  // sync pointer. The run's destructor stops and releases the device.
  ASSERT_TRUE(WaitUntil([&] { return IsMarker(data[0]); })) << "the ring fills all the same";
}

}  // namespace
