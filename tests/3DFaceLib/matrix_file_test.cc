/*
 * Checks the binary matrix format through its readers and writers: three 32-bit words for rows,
 * columns and type, followed by the element bytes row by row. Matrices are written to scratch
 * files, compared as bytes and read back through several entry points. Damaged, oversized or
 * zero-sized inputs must be refused without touching the target, so those tests fill it with a
 * small known matrix first.
 */
#include "3DFaceLib/MatrixFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "support/expression_net.h"
#include "support/scratch_dir.h"

namespace {

using nimbo_test::ReadFileBytes;
using nimbo_test::ScratchDir;

// The words are copied in the machine's byte order, and nothing is checked, so tests can build
// headers that no real matrix would produce.
std::string Header(int32_t rows, int32_t cols, int32_t type) {
    std::string bytes(12, '\0');
    std::memcpy(&bytes[0], &rows, 4);
    std::memcpy(&bytes[4], &cols, 4);
    std::memcpy(&bytes[8], &type, 4);
    return bytes;
}

// Size and type are compared first, because cv::norm throws on matrices that differ in either.
bool Equal(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

cv::Mat Marker() { return (cv::Mat_<float>(1, 2) << 7.f, 9.f); }

TEST(MatrixFileTest, WrittenMatrixReadsBackThroughEveryReader) {
    ScratchDir dir;
    const cv::Mat matrix = (cv::Mat_<float>(2, 3) << 1.5f, -2.f, 3.f, 4.f, 5.25f, -6.f);
    {
        // The inner scope closes the stream, so the bytes are flushed before they are read back.
        std::ofstream out(dir.File("m.bin"), std::ios::binary);
        WriteMatrix(out, matrix);
    }
    const std::string bytes = ReadFileBytes(dir.File("m.bin"));
    // 12 header bytes plus 2·3 floats of 4 bytes each.
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(bytes.substr(0, 12), Header(2, 3, CV_32F));

    std::istringstream stream(bytes);
    cv::Mat a;
    EXPECT_TRUE(ReadMatrix(&stream, a));
    EXPECT_TRUE(Equal(a, matrix));
    std::ifstream file(dir.File("m.bin"), std::ios::binary);
    cv::Mat b;
    EXPECT_TRUE(ReadMatrix(file, b));
    EXPECT_TRUE(Equal(b, matrix));
    std::istringstream again(bytes);
    EXPECT_TRUE(Equal(ReadMat(&again), matrix));

    // A region of a larger matrix is written row by row.
    const cv::Mat big = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
    // The region's rows are 2 bytes wide but start 3 bytes apart; copied as one block it would
    // come out as 2, 3, 4, 5.
    ASSERT_TRUE(SaveMatBinary(dir.File("roi.bin"), big(cv::Rect(1, 0, 2, 2))));
    cv::Mat roi;
    ASSERT_TRUE(LoadMatBinary(dir.File("roi.bin"), roi));
    EXPECT_TRUE(Equal(roi, (cv::Mat_<uchar>(2, 2) << 2, 3, 5, 6)));
}

TEST(MatrixFileTest, EmptyMatrixIsOneZeroWordThatKeepsTheTarget) {
    ScratchDir dir;
    ASSERT_TRUE(SaveMatBinary(dir.File("empty.bin"), cv::Mat()));
    // No columns, type or data follow, so a reader must stop after this word, and it reports
    // success.
    EXPECT_EQ(ReadFileBytes(dir.File("empty.bin")), std::string(4, '\0'));
    cv::Mat target = Marker();
    EXPECT_TRUE(LoadMatBinary(dir.File("empty.bin"), target));
    EXPECT_TRUE(Equal(target, Marker()));

    EXPECT_FALSE(LoadMatBinary(dir.File("missing.bin"), target));
    EXPECT_FALSE(SaveMatBinary(dir.File("no/such/dir.bin"), Marker()));
    std::ofstream closed;
    EXPECT_FALSE(writeMatBinary(closed, Marker()));
}

TEST(MatrixFileTest, FileStreamFormRefusesEmptySizesWithItsMessage) {
    ScratchDir dir;
    const std::string path = dir.Write("zero.bin", Header(0, 3, CV_32F));
    std::ifstream file(path, std::ios::binary);
    cv::Mat target = Marker();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ReadMatrix(file, target));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "bin size is error, r: 0, c: 3\n");
    EXPECT_TRUE(Equal(target, Marker()));
    // All 12 header bytes could be read, so the reader itself has to put the stream into the
    // failed state.
    EXPECT_TRUE(file.fail());
}

// Every reader refuses a damaged header or short data, keeps its target and
// fails its stream.
TEST(MatrixFileTest, DamagedFilesAreRefusedByEveryReader) {
    // 24 bytes are exactly the data of a 2×3 float matrix, so the cases with a changed sign or
    // type fail on the header alone.
    const std::string floats(24, '\x01');
    // Type 0x1000 sets a bit above those for depth and channels. The last case claims 2^40
    // elements of 32 bytes, 32 TiB, so the size must be compared with the stream before memory is
    // taken.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"incomplete header", Header(2, 3, CV_32F).substr(0, 10)},
        {"negative rows", Header(-2, 3, CV_32F) + floats},
        {"negative cols", Header(2, -3, CV_32F) + floats},
        {"undefined type", Header(2, 3, 0x1000) + floats},
        {"negative type", Header(2, 3, -1) + floats},
        {"short data", Header(2, 3, CV_32F) + floats.substr(0, 20)},
        {"size beyond the file", Header(1 << 20, 1 << 20, CV_64FC4) + floats},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream stream(c.bytes);
        cv::Mat target = Marker();
        EXPECT_FALSE(ReadMatrix(&stream, target));
        EXPECT_TRUE(stream.fail());
        EXPECT_TRUE(Equal(target, Marker()));

        const std::string path = dir.Write("bad.bin", c.bytes);
        std::ifstream file(path, std::ios::binary);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ReadMatrix(file, target));
        // The numbers after the prefix vary with the case, so only the start is compared; rfind
        // from position 0 matches there or not at all.
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("bin size is error, r: ", 0), 0u);
        EXPECT_TRUE(Equal(target, Marker()));

        std::istringstream again(c.bytes);
        testing::internal::CaptureStdout();
        // This form returns the matrix itself, so an empty one stands for failure.
        EXPECT_TRUE(ReadMat(&again).empty());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error reading matrix\n");

        std::ifstream binary(path, std::ios::binary);
        EXPECT_FALSE(readMatBinary(binary, target));
        EXPECT_TRUE(Equal(target, Marker()));
    }
}

TEST(MatrixFileTest, MatricesAbove256MiBAreRefusedEvenWhenTheFileHoldsThem) {
    ScratchDir dir;
    const std::string path = dir.Write("huge.bin", Header(8193, 8192, CV_32F));
    // The data is 256 MiB plus one row of 32 KiB. The file has the full length its header claims,
    // so only the upper limit can refuse it.
    const uintmax_t size = 12 + uintmax_t(8193) * 8192 * 4;
    std::error_code error;
    std::filesystem::resize_file(path, size, error);  // sparse: nothing is written
    if (error) GTEST_SKIP() << "cannot make a sparse file here";
    std::ifstream file(path, std::ios::binary);
    cv::Mat target = Marker();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ReadMatrix(file, target));
    // Ends the capture started above; the text is not compared.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Equal(target, Marker()));
}

TEST(MatrixFileTest, NumbersAreRawWords) {
    ScratchDir dir;
    {
        std::ofstream out(dir.File("n.bin"), std::ios::binary);
        WriteNumber(out, -42);
    }
    std::ifstream in(dir.File("n.bin"), std::ios::binary);
    int value = 0;
    ReadNumber(&in, value);
    EXPECT_EQ(value, -42);
    // The value alone does not show the failure; a caller has to look at the stream.
    ReadNumber(&in, value);  // end of file: unchanged
    EXPECT_EQ(value, -42);
    EXPECT_TRUE(in.fail());
}

}  // namespace
