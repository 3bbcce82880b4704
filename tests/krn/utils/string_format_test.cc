/*
 * Pins the exact text produced for reports: numbers, type names, dimensions and a bordered table.
 * The expectations are literal strings, so a change in precision, padding or separators shows up
 * here. Sorting layers by their first value is covered as well, including layers whose value is
 * missing or not a number.
 */
#include "krn/utils/string_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace krni {
namespace {

TEST(StringFormatTest, Numbers) {
    EXPECT_EQ(DoubleToString(2.5), "2.500");
    EXPECT_EQ(DoubleToString(-0.125), "-0.125");
    // Only an exact zero, of either sign, is blanked. 0.0004 is kept although it prints as 0.000.
    EXPECT_EQ(DoubleToStringFilter(0.0), "");
    EXPECT_EQ(DoubleToStringFilter(-0.0), "");
    EXPECT_EQ(DoubleToStringFilter(0.0004), "0.000");
    EXPECT_NE(DoubleToStringFilter(std::nan("")), "");

    // Floats show six significant digits with trailing zeros kept, so 1 gets five decimals and 0.5
    // gets six.
    EXPECT_EQ(ToString<float>(1.0f), "1.00000");
    EXPECT_EQ(ToString<float>(0.5f), "0.500000");
    EXPECT_EQ(ToString<float>(1e-5f), "1.00000e-05");
    EXPECT_EQ(ToString(42), "42");
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(IntToString(0), "0");
}

TEST(StringFormatTest, NamesAndBytes) {
    const struct {
        int type;
        const char* name;
    } cases[] = {
        {0, "N8UC3"},
        {1, "N8UC4"},
        {16, "NGRAY"},
        {17, "NNV21"},
        {18, "NNV12"},
        {32, "NCHW_FLOAT"},
        {33, "NC_INT32"},
        {512, "RESERVED_BFP16_TEST"},
        {513, "RESERVED_FP16_TEST"},
        {514, "RESERVED_INT8_TEST"},
        {2, "INVALID Mat Type"},
        {-1, "INVALID Mat Type"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatTypeToString(static_cast<MatType>(c.type)), c.name) << c.type;
    }

    EXPECT_EQ(DimsToString({1, 3, 224, 224}), "[1, 3, 224, 224]");
    EXPECT_EQ(DimsToString({-1}), "[-1]");
    EXPECT_EQ(DimsToString({}), "[]");

    const unsigned char bytes[] = {'a', 0, 'b'};
    // The expected string is built with an explicit length because the zero byte in the middle
    // would otherwise end it after "a".
    EXPECT_EQ(UcharToString(bytes, 3), std::string("a\0b", 3));
    EXPECT_EQ(UcharToString(bytes, 0), "");
    EXPECT_EQ(UcharToString(nullptr, 3), "");

    std::ostringstream out;
    FormatRow(out, 5) << "ab";
    out << "|"
        << "c";  // the width applies to one output only
    EXPECT_EQ(out.str(), "   ab|c");
}

TEST(StringFormatTest, SortMapByValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Order is descending by the first value only. NaN compares false with everything, which would
    // break the ordering a sort needs, so it is placed after all numbers, and a layer without
    // values comes last.
    auto sorted =
        SortMapByValue({{"conv", {3.0f, 1.0f}}, {"empty", {}}, {"nan", {nan}}, {"pool", {7.5f}}, {"relu", {-1.0f}}});
    ASSERT_EQ(sorted.size(), 5u);
    EXPECT_EQ(sorted[0].first, "pool");
    EXPECT_EQ(sorted[1].first, "conv");
    EXPECT_EQ(sorted[1].second, (std::vector<float>{3.0f, 1.0f}));
    EXPECT_EQ(sorted[2].first, "relu");
    EXPECT_EQ(sorted[3].first, "nan");
    EXPECT_EQ(sorted[4].first, "empty");
    EXPECT_TRUE(SortMapByValue({}).empty());
}

TEST(StringFormatTest, Table) {
    // Each column is as wide as its longest cell plus 3, and one closing bar is added: (4 + 3) +
    // (4 + 3) + 1 = 15 dashes. Cells are right-aligned. The title is centred and has no trailing
    // spaces.
    EXPECT_EQ(StringFormatter::Table("T", {"name", "time"}, {{"conv", "1.5"}}),
              "---------------\n"
              "      T\n"
              "---------------\n"
              "| name | time |\n"
              "---------------\n"
              "| conv |  1.5 |\n"
              "---------------\n");

    // Short rows show blank cells, extra cells are not shown, long cells widen the column.
    EXPECT_EQ(StringFormatter::Table("Layers", {"a", "b"}, {{"long"}, {"x", "y", "hidden"}}),
              "------------\n"
              "   Layers\n"
              "------------\n"
              "|    a | b |\n"
              "------------\n"
              "| long |   |\n"
              "|    x | y |\n"
              "------------\n");

    // Without headers there are no columns, so the title and the rows are dropped too.
    EXPECT_EQ(StringFormatter::Table("T", {}, {{"a"}}), "");
}

}  // namespace
}  // namespace krni
