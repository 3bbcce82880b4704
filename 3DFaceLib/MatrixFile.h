#ifndef NIMBO_3DFACELIB_MATRIXFILE_H_
#define NIMBO_3DFACELIB_MATRIXFILE_H_

#include <fstream>
#include <istream>
#include <string>

#include <opencv2/core.hpp>

// Binary matrix files of the 3D face model bundle: int32 rows, int32 cols,
// int32 OpenCV type code (depth and channels, 0 … 0xFFF), then the elements
// row by row, all little-endian. The LoadMatBinary / SaveMatBinary family
// also knows a lone int32 0 as the empty matrix.
//
// Every reader refuses an incomplete header, a negative size, an undefined
// type code, and data that is longer than what is left in the stream or
// larger than 256 MiB. A refused read leaves the target unchanged and puts
// the stream into the failed state.

// Reads one matrix into target. Returns true when target was replaced.
bool ReadMatrix(std::istream* stream, cv::Mat& target);
// As above, but rows or cols below 1 are refused too; every refusal prints
// "bin size is error, r: <rows>, c: <cols>" to standard output.
bool ReadMatrix(std::ifstream& stream, cv::Mat& target);
// One matrix; empty after printing "Error reading matrix" when refused.
cv::Mat ReadMat(std::istream* stream);
// Header and elements of a 2-D matrix (header only when empty). A matrix of
// more than two dimensions cannot be stored: the stream is failed instead.
void WriteMatrix(std::ofstream& stream, const cv::Mat& matrix);
// false when the stream has no open file or the matrix has more than two
// dimensions; an empty matrix is written as the single int32 0.
bool writeMatBinary(std::ofstream& stream, const cv::Mat& matrix);
// Creates or truncates path and writes the matrix through writeMatBinary.
bool SaveMatBinary(const std::string& path, const cv::Mat& matrix);
// false when the stream has no open file or the read is refused; true and
// target untouched for the empty-matrix word.
bool readMatBinary(std::ifstream& stream, cv::Mat& target);
bool LoadMatBinary(const std::string& path, cv::Mat& target);
// One raw int32 in or out; a short read fails the stream and keeps value.
void ReadNumber(std::istream* stream, int& value);
void WriteNumber(std::ofstream& stream, const int& value);

#endif  // NIMBO_3DFACELIB_MATRIXFILE_H_
