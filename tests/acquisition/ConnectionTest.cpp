// DeviceOpen and DeviceClose against the scripted device: every failure path, its one log line,
// the calls that follow and the references given back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "DeviceThread.h"
#include "DeviceThreadProbe.h"
#include "FakeDevice.h"
#include "TestSupport.h"

namespace {

using Ops = std::vector<std::string>;

// Tests that need a device in a known state build their own TFakeRig per case, so that calls and
// references from one case never reach the next.
class ConnectionTest : public ::testing::Test {
 protected:
  TTestHost host;
  TFakeRig rig;
  TFakeDevice& fake = rig.Fake;
  TDeviceThread*& worker = rig.Worker;
};

// The calls of a successful open, in order. The final Release gives back one reference, while the
// ILDEV reference is kept until DeviceClose.
const Ops kOpened = {"CreateInstance(0)", "QueryInterface", "OpenLDevice",  "GetSlotParam",
                     "LoadBios",          "ReadPlataDescr", "AsyncRequest", "Release"};

// script sets up the fake before the open. raises expects an exception, so no result is read. log
// holds the expected event lines and ops the expected calls in order.
struct OpenCase {
  const char* name;
  std::function<void(TFakeDevice&)> script;
  bool raises;
  bool result;
  std::vector<std::string> log;
  Ops ops;
};

TEST_F(ConnectionTest, OpenPathsLogOneLineAndGiveEveryReferenceBack) {
  // From OpenLDevice onwards, a later failure adds ShutdownLDevice before the two Releases; a
  // failing OpenLDevice only releases. A raise takes the same cleanup as a reported failure but
  // writes no line. A positive QueryInterface answer, OpenLDevice -2 and a failed AsyncRequest all
  // still open.
  const std::vector<OpenCase> cases = {
      {"success", [](TFakeDevice&) {}, false, true, {}, kOpened},
      {"CreateInstance null",
       [](TFakeDevice& f) { f.FailCreate = true; },
       false,
       false,
       {"=== CreateInstance(slot) error."},
       {"CreateInstance(0)"}},
      {"QueryInterface negative",
       [](TFakeDevice& f) { f.Answer("QueryInterface", -2147467262); },
       false,
       false,
       {"=== pIUnknown.QueryInterface(IID_ILDEV, pLDev) error."},
       {"CreateInstance(0)", "QueryInterface", "Release"}},
      {"QueryInterface positive counts as success",
       [](TFakeDevice& f) { f.Answer("QueryInterface", 1); },
       false,
       true,
       {},
       kOpened},
      {"OpenLDevice -1 only releases",
       [](TFakeDevice& f) { f.Answer("OpenLDevice", -1); },
       false,
       false,
       {"=== pLDev.OpenLDevice error."},
       {"CreateInstance(0)", "QueryInterface", "OpenLDevice", "Release", "Release"}},
      {"OpenLDevice -2 counts as success",
       [](TFakeDevice& f) { f.Answer("OpenLDevice", -2); },
       false,
       true,
       {},
       kOpened},
      {"GetSlotParam fails",
       [](TFakeDevice& f) { f.Answer("GetSlotParam", 1); },
       false,
       false,
       {"=== pLDev.GetSlotParam(sl) error."},
       {"CreateInstance(0)", "QueryInterface", "OpenLDevice", "GetSlotParam", "ShutdownLDevice",
        "Release", "Release"}},
      {"another board",
       [](TFakeDevice& f) { f.BoardType = 40; },
       false,
       false,
       {"=== sl.BoardType <> E2010B"},
       {"CreateInstance(0)", "QueryInterface", "OpenLDevice", "GetSlotParam", "ShutdownLDevice",
        "Release", "Release"}},
      {"LoadBios fails",
       [](TFakeDevice& f) { f.Answer("LoadBios", 1); },
       false,
       false,
       {"=== pLDev.LoadBios(e2010m) error."},
       {"CreateInstance(0)", "QueryInterface", "OpenLDevice", "GetSlotParam", "LoadBios",
        "ShutdownLDevice", "Release", "Release"}},
      {"ReadPlataDescr fails",
       [](TFakeDevice& f) { f.Answer("ReadPlataDescr", 7); },
       false,
       false,
       {"=== pLDev.ReadPlataDescr(pd) error."},
       {"CreateInstance(0)", "QueryInterface", "OpenLDevice", "GetSlotParam", "LoadBios",
        "ReadPlataDescr", "ShutdownLDevice", "Release", "Release"}},
      {"AsyncRequest failing goes unnoticed",
       [](TFakeDevice& f) { f.Answer("AsyncRequest", 1); },
       false,
       true,
       {},
       kOpened},
      {"QueryInterface raises",
       [](TFakeDevice& f) { f.Raise("QueryInterface"); },
       true,
       false,
       {},
       {"CreateInstance(0)", "QueryInterface", "Release"}},
      {"OpenLDevice raises",
       [](TFakeDevice& f) { f.Raise("OpenLDevice"); },
       true,
       false,
       {},
       {"CreateInstance(0)", "QueryInterface", "OpenLDevice", "Release", "Release"}},
      {"GetSlotParam raises",
       [](TFakeDevice& f) { f.Raise("GetSlotParam"); },
       true,
       false,
       {},
       {"CreateInstance(0)", "QueryInterface", "OpenLDevice", "GetSlotParam", "ShutdownLDevice",
        "Release", "Release"}},
      {"ReadPlataDescr raises",
       [](TFakeDevice& f) { f.Raise("ReadPlataDescr"); },
       true,
       false,
       {},
       {"CreateInstance(0)", "QueryInterface", "OpenLDevice", "GetSlotParam", "LoadBios",
        "ReadPlataDescr", "ShutdownLDevice", "Release", "Release"}},
      {"AsyncRequest raises",
       [](TFakeDevice& f) { f.Raise("AsyncRequest"); },
       true,
       false,
       {},
       {"CreateInstance(0)", "QueryInterface", "OpenLDevice", "GetSlotParam", "LoadBios",
        "ReadPlataDescr", "AsyncRequest", "ShutdownLDevice", "Release", "Release"}},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRig rig;
    TFakeDevice& f = rig.Fake;
    c.script(f);
    TDeviceThread*& w = rig.Worker;
    bool result = false;
    // A raising open leaves result false, so the result and FOpened checks below still hold with
    // false expected.
    if (c.raises) {
      EXPECT_THROW(w->DeviceOpen(), std::runtime_error);
    } else {
      result = w->DeviceOpen();
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Probe(w).FOpened, c.result);
    EXPECT_EQ(f.Ops(), c.ops);
    // After a failed open the fake holds no reference at all: every one taken was given back on
    // the way out.
    const int refsHeld = c.result ? 1 : 0;  // the open ILDEV, until DeviceClose
    EXPECT_EQ(f.Refs(), refsHeld);
    EXPECT_EQ(Probe(w).pLDev != nullptr, c.result);
    EXPECT_EQ(rig.Events(), c.log);
    // Destroying the worker releases the held reference after a success too, so every case ends at
    // zero.
    FreeAndNil(w);
    EXPECT_EQ(f.Refs(), 0);
  }
}

TEST_F(ConnectionTest, OpenSetsCalibrationAndTheOpeningRequest) {
  // Bytes the library owns must survive: nothing but the listed words is written.
  std::memset(&Probe(worker).FAsyncPar, 0xCD, sizeof Probe(worker).FAsyncPar);
  // The fake's calibration, which the open copies into the worker.
  fake.Offset = -1.25f;
  fake.Scale = 3.5f;
  ASSERT_TRUE(worker->DeviceOpen());
  EXPECT_EQ(Probe(worker).FOffset, -1.25f);
  EXPECT_EQ(Probe(worker).FScale, 3.5f);
  // A raw word is read as (raw + Offset) * Scale and made whole: (5 + -1.25) * 3.5 = 13.125, which
  // gives 13.
  EXPECT_EQ(worker->ConvertSample(5), 13);  // (5 - 1.25) * 3.5 = 13.125

  // Only the int32 at byte 0 (4) and the one at byte 1056 (1) may differ; every other byte must
  // keep the 0xCD fill.
  std::string expected(sizeof(TAsyncRequest), '\xCD');
  const std::int32_t four = 4, one = 1;
  std::memcpy(expected.data() + 0, &four, 4);
  std::memcpy(expected.data() + 1056, &one, 4);
  // In kOpened, index 6 is AsyncRequest and index 4 is LoadBios, whose text argument is checked.
  ASSERT_EQ(fake.Calls[6].Op, "AsyncRequest");
  EXPECT_EQ(fake.Calls[6].Bytes, expected);
  EXPECT_EQ(fake.Calls[4].Text, "e2010m");
}

// An open worker returns true again without a single device call.
TEST_F(ConnectionTest, OpenTwiceCallsNothing) {
  ASSERT_TRUE(worker->DeviceOpen());
  const auto calls = fake.Calls.size();
  EXPECT_TRUE(worker->DeviceOpen());
  EXPECT_EQ(fake.Calls.size(), calls);
}

struct CloseCase {
  const char* name;
  std::function<void(TFakeDevice&)> script;
  bool result;
};

// Close always issues ShutdownLDevice and then Release and clears FOpened and pLDev. A failure or
// raise in either step only turns the result false and logs no line.
TEST_F(ConnectionTest, CloseAlwaysReleasesWhateverShutdownDoes) {
  const std::vector<CloseCase> cases = {
      {"clean", [](TFakeDevice&) {}, true},
      {"shutdown reports a failure", [](TFakeDevice& f) { f.Answer("ShutdownLDevice", 1); }, false},
      {"shutdown raises", [](TFakeDevice& f) { f.Raise("ShutdownLDevice"); }, false},
      {"release raises", [](TFakeDevice& f) { f.Raise("Release", 2); }, false},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRig rig;
    TFakeDevice& f = rig.Fake;
    TDeviceThread*& w = rig.Worker;
    ASSERT_TRUE(w->DeviceOpen());
    // The script is applied after the open, so the scripted failure hits the close and not the
    // open.
    c.script(f);
    f.Calls.clear();
    EXPECT_EQ(w->DeviceClose(), c.result);
    EXPECT_EQ(f.Ops(), (Ops{"ShutdownLDevice", "Release"}));
    EXPECT_FALSE(Probe(w).FOpened);
    EXPECT_EQ(Probe(w).pLDev, nullptr);
    EXPECT_EQ(rig.Events().size(), 0u);  // logs nothing
    f.Calls.clear();
    // Once closed, a second close is a no-op that succeeds.
    EXPECT_TRUE(w->DeviceClose());  // closed: nothing to do
    EXPECT_TRUE(f.Calls.empty());
  }
}

// Never opened: close succeeds without touching the device.
TEST_F(ConnectionTest, CloseWithoutConnectionCallsNothing) {
  EXPECT_TRUE(worker->DeviceClose());
  EXPECT_TRUE(fake.Calls.empty());
}

}  // namespace
