/*
 * Stores OpenCV matrices in binary streams as three int32 words and the raw elements, and reads
 * them back. The matrix readers pass the header to ReadBody, which checks the sizes before it
 * allocates; Refuse marks the stream as failed, so later reads from it fail too. An empty matrix
 * has two forms: writeMatBinary writes one zero word and pairs with readMatBinary, whereas
 * WriteMatrix writes the full header and pairs with ReadMatrix.
 */
#include "3DFaceLib/MatrixFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Bundle matrices are a few MiB; anything far beyond is a damaged header.
constexpr int64_t kMaxMatrixBytes = int64_t(256) << 20;

bool ReadInt32(std::istream& in, int32_t& value) {
    char bytes[4];
    if (!in.read(bytes, sizeof(bytes))) return false;
    // Copies the bytes in the machine's own order, so the little-endian format holds on a
    // little-endian host.
    std::memcpy(&value, bytes, sizeof(value));
    return true;
}

void WriteInt32(std::ostream& out, int32_t value) {
    char bytes[4];
    std::memcpy(bytes, &value, sizeof(bytes));
    out.write(bytes, sizeof(bytes));
}

// Bytes between the read position and the end, or -1 when the stream cannot
// tell (then the data read itself finds a short file).
int64_t BytesLeft(std::istream& in) {
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1)) return -1;
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || !in) {
        // seekg does nothing while failbit is set, so the flag is cleared before the position is
        // restored.
        in.clear(in.rdstate() & ~std::ios::failbit);
        in.seekg(here);
        return -1;
    }
    return int64_t(end - here);
}

bool Refuse(std::istream& in) {
    in.setstate(std::ios::failbit);
    return false;
}

// Reads rows x cols elements of type into a new matrix and swaps it into
// target only when all of them arrived.
bool ReadBody(std::istream& in, int32_t rows, int32_t cols, int32_t type, cv::Mat& target) {
    if (rows < 0 || cols < 0 || type < 0 || type > 0xFFF) return Refuse(in);
    // A 3 x 4 matrix of type CV_32F takes 3 · 4 · 4 = 48 bytes.
    const int64_t bytes = int64_t(rows) * cols * int64_t(CV_ELEM_SIZE(type));
    if (bytes > kMaxMatrixBytes) return Refuse(in);
    const int64_t left = BytesLeft(in);
    if (left >= 0 && bytes > left) return Refuse(in);
    cv::Mat matrix(rows, cols, type);
    if (bytes > 0 && !in.read(reinterpret_cast<char*>(matrix.data), bytes)) return Refuse(in);
    // Replaces the header of target instead of writing into its old buffer, so other matrices that
    // share that buffer keep their data.
    target = matrix;
    return true;
}

bool ReadHeader(std::istream& in, int32_t& rows, int32_t& cols, int32_t& type) {
    return ReadInt32(in, rows) && ReadInt32(in, cols) && ReadInt32(in, type);
}

void WriteElements(std::ostream& out, const cv::Mat& matrix) {
    const size_t row_bytes = size_t(matrix.cols) * matrix.elemSize();
    // Goes row by row because a matrix cut from a larger one has gaps between its rows.
    for (int r = 0; r < matrix.rows && row_bytes > 0; ++r)
        out.write(reinterpret_cast<const char*>(matrix.ptr(r)), std::streamsize(row_bytes));
}

}  // namespace

bool ReadMatrix(std::istream* stream, cv::Mat& target) {
    if (!stream) return false;
    int32_t rows = 0, cols = 0, type = 0;
    if (!ReadHeader(*stream, rows, cols, type)) return Refuse(*stream);
    return ReadBody(*stream, rows, cols, type, target);
}

bool ReadMatrix(std::ifstream& stream, cv::Mat& target) {
    int32_t rows = 0, cols = 0, type = 0;
    const bool header = ReadHeader(stream, rows, cols, type);
    // A header that breaks off leaves the missing sizes at 0, which is what the message then
    // prints.
    if (header && rows > 0 && cols > 0 && ReadBody(stream, rows, cols, type, target)) return true;
    std::printf("bin size is error, r: %d, c: %d\n", int(rows), int(cols));
    return Refuse(stream);
}

cv::Mat ReadMat(std::istream* stream) {
    cv::Mat matrix;
    // A refused read and a stored empty matrix both return an empty one; the state of the stream
    // tells them apart.
    if (!ReadMatrix(stream, matrix)) {
        std::printf("Error reading matrix\n");
        return cv::Mat();
    }
    return matrix;
}

void WriteMatrix(std::ofstream& stream, const cv::Mat& matrix) {
    if (matrix.dims > 2) {
        stream.setstate(std::ios::failbit);
        return;
    }
    WriteInt32(stream, matrix.rows);
    WriteInt32(stream, matrix.cols);
    WriteInt32(stream, matrix.type() & 0xFFF);
    WriteElements(stream, matrix);
}

bool writeMatBinary(std::ofstream& stream, const cv::Mat& matrix) {
    if (!stream.is_open() || matrix.dims > 2) return false;
    if (matrix.empty() || matrix.dims == 0) {
        WriteInt32(stream, 0);
        return true;
    }
    WriteMatrix(stream, matrix);
    return true;
}

bool SaveMatBinary(const std::string& path, const cv::Mat& matrix) {
    std::ofstream stream(path, std::ios::out | std::ios::binary | std::ios::trunc);
    // The flush brings out write errors that the buffer would hide, such as a full disk.
    return writeMatBinary(stream, matrix) && stream.flush().good();
}

bool readMatBinary(std::ifstream& stream, cv::Mat& target) {
    if (!stream.is_open()) return false;
    int32_t rows = 0, cols = 0, type = 0;
    if (!ReadInt32(stream, rows)) return Refuse(stream);
    // writeMatBinary stores nothing after this word, so reading cols and type here would eat the
    // start of the next item.
    if (rows == 0) return true;
    if (!ReadInt32(stream, cols) || !ReadInt32(stream, type)) return Refuse(stream);
    return ReadBody(stream, rows, cols, type, target);
}

bool LoadMatBinary(const std::string& path, cv::Mat& target) {
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    return readMatBinary(stream, target);
}

void ReadNumber(std::istream* stream, int& value) {
    int32_t read = 0;
    if (stream && ReadInt32(*stream, read)) value = read;
}

void WriteNumber(std::ofstream& stream, const int& value) { WriteInt32(stream, value); }
