// The number conversion of the window's edits: what converts, to what, and what fails.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "SysUtils.h"

namespace {

// Each row holds the text, whether it converts, and the value expected when it does.
struct TCase {
  const char* name;
  std::string text;
  bool converts;
  std::int32_t value;
};

// Leading blanks are allowed, but tabs, trailing blanks and inner blanks are not. A sign is
// allowed only on decimals. Hex starts with $, x, X, 0x or 0X and is read as 32 bits, so
// "$FFFFFFFF" gives -1. Leading zeros do not count toward the eight digits: "$00000000FFFFFFFE"
// gives -2, while "$100000000" has nine significant digits and fails. Decimal bounds are exact, so
// "2147483648" fails.
const std::vector<TCase> kCases = {
    {"decimal", "2000", true, 2000},
    {"zero", "0", true, 0},
    {"minus zero", "-0", true, 0},
    {"leading spaces", "   300", true, 300},
    {"plus sign", "+300", true, 300},
    {"minus sign", "-5", true, -5},
    {"leading zeros", "0025", true, 25},
    {"largest", "2147483647", true, INT32_MAX},
    {"smallest", "-2147483648", true, INT32_MIN},
    {"largest with leading zeros", "000000002147483647", true, INT32_MAX},
    {"one above largest", "2147483648", false, 0},
    {"one below smallest", "-2147483649", false, 0},
    {"far out of range", "99999999999999999999", false, 0},
    {"dollar hex", "$64", true, 100},
    {"x hex", "x1F", true, 31},
    {"X hex", "X1f", true, 31},
    {"0x hex", "0x10", true, 16},
    {"0X hex", "0XfF", true, 255},
    {"hex after leading spaces", "  $10", true, 16},
    {"hex eight digits, top bit set, is negative", "$FFFFFFFF", true, -1},
    {"hex sign bit alone", "0x80000000", true, INT32_MIN},
    {"hex largest positive", "$7FFFFFFF", true, INT32_MAX},
    {"hex leading zeros are not significant", "$00000000FFFFFFFE", true, -2},
    {"hex nine significant digits", "$100000000", false, 0},
    {"hex with minus sign", "-$10", false, 0},
    {"hex with plus sign", "+0x10", false, 0},
    {"dollar alone", "$", false, 0},
    {"0x alone", "0x", false, 0},
    {"bad hex digit", "$1G", false, 0},
    {"empty", "", false, 0},
    {"spaces only", "   ", false, 0},
    {"plus alone", "+", false, 0},
    {"minus alone", "-", false, 0},
    {"space after sign", "- 5", false, 0},
    {"trailing space", "300 ", false, 0},
    {"trailing letter", "300a", false, 0},
    {"inner space", "3 00", false, 0},
    {"decimal point", "1.0", false, 0},
    {"tab is not a leading space", "\t300", false, 0},
    {"letters", "abc", false, 0},
};

TEST(StrToIntTest, ConvertsByTheRule) {
  for (const TCase& row : kCases) {
    SCOPED_TRACE(row.name);
    // The output is seeded with 12345, so a conversion that left it unwritten shows up against
    // row.value. It is checked only on success.
    std::int32_t value = 12345;
    EXPECT_EQ(TryStrToInt(row.text, value), row.converts) << '"' << row.text << '"';
    if (row.converts) {
      EXPECT_EQ(value, row.value);
      EXPECT_EQ(StrToInt(row.text), row.value);
    } else {
      // StrToInt must throw EConvertError in exactly the cases where TryStrToInt returns false.
      EXPECT_THROW(StrToInt(row.text), EConvertError);
    }
  }
}

}  // namespace
