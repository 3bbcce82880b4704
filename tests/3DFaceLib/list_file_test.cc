/*
 * Checks the text-list readers by writing small files to a scratch directory and comparing the
 * parsed values. The samples mix regular lines with odd ones, which fixes what is dropped, what
 * ends the reading and what turns into 0. A missing file throws in the contour reader and gives
 * empty results in the pair, index and config readers.
 */
#include "3DFaceLib/ListFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "support/scratch_dir.h"

namespace {

using nimbo_test::ScratchDir;

TEST(ListFileTest, PairListSkipsCommentsAndLinesWithoutTheSeparator) {
    ScratchDir dir;
    const std::string path = dir.Write("pairs.txt", "3,7\n#3,7\n3 7\n3, 7\n12,x\n1#,2\n99999999999,-4\n");
    std::vector<int> first = {5}, second = {6};
    getPairFromTxt(path, first, second, ",");
    // A # anywhere drops the line, text without a number reads as 0, and a value too large for int
    // becomes INT_MAX.
    EXPECT_EQ(first, (std::vector<int>{3, 3, 12, INT_MAX}));
    EXPECT_EQ(second, (std::vector<int>{7, 7, 0, -4}));

    getPairFromTxt(dir.File("missing.txt"), first, second, ",");
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(second.empty());
}

TEST(ListFileTest, IndexListGivesOneIntegerPerLine) {
    ScratchDir dir;
    EXPECT_EQ(getIdxFromTxt(dir.Write("idx.txt", "4\n\n-2\nx\r\n17")), (std::vector<int>{4, 0, -2, 0, 17}));
    EXPECT_TRUE(getIdxFromTxt(dir.File("missing.txt")).empty());
}

TEST(ListFileTest, ContourRowsSplitAtEveryBlankUntilTheClosingBrace) {
    ScratchDir dir;
    const auto rows = read_contour_landmarks(dir.Write("c.txt", "header\n{\n1 2  3 \n\n4\n}\n5 6\n"));
    // The second of two blanks and the trailing one each give an empty token, read as 0.
    EXPECT_EQ(rows, (std::vector<std::vector<int>>{{1, 2, 0, 3, 0}, {0}, {4}}));
    EXPECT_TRUE(read_contour_landmarks(dir.Write("e.txt", "a\nb\n}\n1 2\n")).empty());
    // The first two lines are skipped whatever they hold, and the end of the file also ends the
    // rows.
    EXPECT_EQ(read_contour_landmarks(dir.Write("open.txt", "a\nb\n7 8")), (std::vector<std::vector<int>>{{7, 8}}));
    try {
        read_contour_landmarks(dir.File("missing.txt"));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not open landmark file: " + dir.File("missing.txt"));
    }
}

TEST(ListFileTest, CommaPointsEndAtTheFirstEmptyLine) {
    ScratchDir dir;
    const auto points = read_landmarks_with_comma(dir.Write("p.txt", "1.5,2.5,\n-3,4\n7\n5;6\n\n8,9\n"));
    EXPECT_EQ(points, (std::vector<cv::Point2f>{{1.5f, 2.5f}, {-3.f, 4.f}, {5.f, 6.f}}));
}

TEST(ListFileTest, ConfigFloatsSkipEmptyTokens) {
    ScratchDir dir;
    EXPECT_EQ(read_config(dir.Write("f.txt", "0.5 1\n\n2\n  x 3e1\t \n")), (std::vector<float>{0.5f, 1.f, 2.f, 0.f, 30.f}));
    EXPECT_TRUE(read_config(dir.File("missing.txt")).empty());
}

}  // namespace
