// The ADCSIM_* settings: malformed values make CreateInstance fail with a message naming the
// setting; well-formed calibration text is taken as the nearest float.
#include <gtest/gtest.h>

#include "SimHarness.h"
#include "TestSupport.h"

namespace {

// Every test ends with a leak check; FDir holds the files and paths the rows point at.
class SimSettings : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(SimAlive(), 0) << "a device object was leaked"; }
  TSimEnv FEnv;
  TTempDir FDir;
};

TEST_F(SimSettings, AMalformedValueFailsCreateInstanceNamingTheSetting) {
  struct TRow {
    const char* name;
    const char* variable;
    std::string value;
    const char* named;            // what the message must name; the variable when null
    const char* other = nullptr;  // a second variable and value set for the row
    const char* otherValue = nullptr;
  };
  // A file path under folders that do not exist, so the manifest cannot be created there.
  const std::string missingFolder = FDir.Path() + "/no/such/folder/manifest.txt";
  const std::string oddFile = FDir.Path() + "/odd.dat";
  // Three bytes: a replay file whose length is odd.
  WriteFileBytes(oddFile, "abc");
  // In the two rows with a second setting, each value alone is well formed but the pair is not.
  // Zero and short rates of 0.6 each add up to 1.2, with the short rate to be named. A zero rate
  // beside scale 4 must name the zero rate.
  const TRow rows[] = {
      {"rate zero", "ADCSIM_RATE_KHZ", "0", nullptr},
      {"rate negative", "ADCSIM_RATE_KHZ", "-1000", nullptr},
      {"rate with unit", "ADCSIM_RATE_KHZ", "1000kHz", nullptr},
      {"rate out of range", "ADCSIM_RATE_KHZ", "1e400", nullptr},
      {"offset with a decimal comma", "ADCSIM_OFFSET", "0,5", nullptr},
      {"offset with a leading blank", "ADCSIM_OFFSET", " 0.5", nullptr},
      {"offset not a number", "ADCSIM_OFFSET", "nan", nullptr},
      {"offset beyond float", "ADCSIM_OFFSET", "1e39", nullptr},
      {"scale infinite", "ADCSIM_SCALE", "inf", nullptr},
      {"scale bare hex prefix", "ADCSIM_SCALE", "0x", nullptr},
      {"seed negative", "ADCSIM_SEED", "-1", nullptr},
      {"seed fractional", "ADCSIM_SEED", "1.5", nullptr},
      {"zero rate above 1", "ADCSIM_ZERO_RATE", "1.5", nullptr},
      {"short rate negative", "ADCSIM_SHORT_RATE", "-0.1", nullptr},
      {"long rate not a number", "ADCSIM_LONG_RATE", "often", nullptr},
      {"rates adding up to more than 1", "ADCSIM_ZERO_RATE", "0.6", "ADCSIM_SHORT_RATE",
       "ADCSIM_SHORT_RATE", "0.6"},
      {"zero runs when nothing calibrates to 0", "ADCSIM_ZERO_RATE", "0.1", nullptr, "ADCSIM_SCALE",
       "4"},
      {"manifest in a missing folder", "ADCSIM_MANIFEST", missingFolder, nullptr},
      {"replay file missing", "ADCSIM_REPLAY", FDir.Path() + "/missing.dat", nullptr},
      {"replay file of an odd length", "ADCSIM_REPLAY", oddFile, nullptr},
      {"ring of zero", "ADCSIM_RING", "0", nullptr},
      {"ring beyond a 32-bit index", "ADCSIM_RING", "2147483648", nullptr},
      {"ring negative", "ADCSIM_RING", "-5", nullptr},
      {"unknown operation", "ADCSIM_FAIL", "StartAcquisitions", nullptr},
      {"call number zero", "ADCSIM_FAIL", "Release#0", nullptr},
      {"neither throw nor code", "ADCSIM_FAIL", "StopAcquisition:maybe", nullptr},
      {"a code for CreateInstance", "ADCSIM_FAIL", "CreateInstance:5", nullptr},
      {"trailing comma", "ADCSIM_FAIL", "LoadBios,", nullptr},
      {"null sync neither 0 nor 1", "ADCSIM_NULL_SYNC", "yes", nullptr},
      {"board type beyond 32 bits", "ADCSIM_BOARD_TYPE", "4294967335", nullptr},
      {"silence with a unit", "ADCSIM_SILENT", "100ms", nullptr},
      {"silence of no length", "ADCSIM_SILENT", "100+0", nullptr},
      {"silence with a plus but no length", "ADCSIM_SILENT", "100+", nullptr},
      {"silence at a negative time", "ADCSIM_SILENT", "-100", nullptr},
      {"unplug with a blank", "ADCSIM_UNPLUG", "100 +200", nullptr},
      {"unplug at a fractional time", "ADCSIM_UNPLUG", "0.5", nullptr},
      {"unplug beyond 32 bits", "ADCSIM_UNPLUG", "4294967296", nullptr},
      {"unplug with two lengths", "ADCSIM_UNPLUG", "1+2+3", nullptr},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TSimEnv env;
    env.Set(row.variable, row.value);
    if (row.other) env.Set(row.other, row.otherValue);
    // The library's message goes to standard error, and gtest's internal capture collects it
    // around this one call.
    testing::internal::CaptureStderr();
    IUnknown* unknown = SimCreate();
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(unknown, nullptr);
    // Released should a row wrongly succeed, so that the leak check still holds.
    if (unknown) unknown->Release();
    // The message must contain the setting's name, or named when given; on failure, the message
    // itself is printed.
    EXPECT_NE(message.find(row.named ? row.named : row.variable), std::string::npos) << message;
  }
}

// The calibration comes back through ReadPlataDescr, which TSimRun copies into Offset and Scale.
// Exact float comparisons require each text to be rounded once, straight to float.
TEST_F(SimSettings, CalibrationTextIsReportedAsTheNearestFloat) {
  struct TRow {
    const char* name;
    const char* offset;
    const char* scale;
    float expectedOffset;
    float expectedScale;
  };
  // The scale text lies just above 1 + 2^-24 = 1.000000059604644775390625, the halfway point, so
  // it rounds up to 0x1.000002p+0. Read first as a double, it would land on the halfway point
  // itself and then tie to 1. The empty row shows the defaults, 0.75 and 0x1.004p+0.
  const TRow rows[] = {
      {"hexadecimal", "0x1.8p-1", "-0x1.004p+0", 0.75f, -0x1.004p+0f},
      {"decimal not exact in binary", "0.1", "1.001", 0.1f, 1.001f},
      {"exponent and sign", "-2.5e-1", "+3E2", -0.25f, 300.0f},
      // Halfway between the floats 1 and 1 + 2^-23: ties to the even one, 1.
      {"halfway rounds to even", "0x1.000001p+0", "1.00000005960464477539062500001", 1.0f,
       0x1.000002p+0f},
      {"empty text keeps the default", "", "", 0.75f, 0x1.004p+0f},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TSimEnv env;
    env.Set("ADCSIM_OFFSET", row.offset).Set("ADCSIM_SCALE", row.scale);
    TSimRun run;
    EXPECT_EQ(run.Offset, row.expectedOffset);
    EXPECT_EQ(run.Scale, row.expectedScale);
  }
}

// The header is the first manifest note, and only its end is compared. With no window set it ends
// in scale=; windows follow as silent= and unplug=, leading zeros dropped, as 007+08 becomes 7+8.
TEST_F(SimSettings, TheWindowsAreListedInTheDeviceHeaderNote) {
  struct TRow {
    const char* name;
    const char* silent;
    const char* unplug;
    const char* listed;  // the end of the header note
  };
  // Unplug windows that begin long after the test, each its own value.
  const TRow rows[] = {
      {"neither", "", "", "scale=0x1.004p+0"},
      {"silence for a while", "100+250", "", "scale=0x1.004p+0 silent=100+250"},
      {"unplugged for good", "", "600000", "scale=0x1.004p+0 unplug=600000"},
      {"both, with leading zeros", "007+08", "0600001+5", "silent=7+8 unplug=600001+5"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir dir;
    const std::string manifest = dir.Path() + "/manifest.txt";
    TSimEnv env;
    env.Set("ADCSIM_SILENT", row.silent).Set("ADCSIM_UNPLUG", row.unplug);
    env.Set("ADCSIM_MANIFEST", manifest);
    IUnknown* unknown = SimCreate();
    ASSERT_NE(unknown, nullptr);
    unknown->Release();
    const auto notes = TManifest::Read(manifest).Notes;
    ASSERT_FALSE(notes.empty());
    const std::string& header = notes.front();
    const std::string listed = row.listed;
    // Guards the substr below: with a shorter header, its start would wrap to a huge size_t and
    // throw std::out_of_range.
    ASSERT_GE(header.size(), listed.size());
    EXPECT_EQ(header.substr(header.size() - listed.size()), listed) << header;
  }
}

}  // namespace
