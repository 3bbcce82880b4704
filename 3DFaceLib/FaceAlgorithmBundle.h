#ifndef NIMBO_3DFACELIB_FACEALGORITHMBUNDLE_H_
#define NIMBO_3DFACELIB_FACEALGORITHMBUNDLE_H_

#include <ios>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

class FaceAlgorithm;

// Reading and checking steps shared by the bundle loaders of FaceAlgorithm.
// Every refusal writes one line on standard error naming the file, tagged
// with the loader's operation.
namespace VQFace3DBundle {

constexpr unsigned kBinaryInput = unsigned(std::ios::in | std::ios::binary);

// Reads a matrix through f.getiStream (which throws ErrorType 6 when the file
// cannot be opened). false when the reader refuses it or it is not a non-empty
// single-channel float matrix.
bool ReadStreamMatrix(FaceAlgorithm& f, const std::string& path, cv::Mat& target, const char* operation);
// Reads a matrix from a file opened for binary input. false when the file
// does not open, or the reader refuses it for anything but a size below
// 1 x 1: then the reader's size message is printed and target keeps what the
// loader prepared.
bool ReadFileMatrix(const std::string& path, cv::Mat& target, const char* operation);
// Vertex count of a 3N x 1 float shape, or −1.
int ShapeVertexCount(const cv::Mat& shape, const std::string& file, const char* operation);
// m is a float matrix of rows rows and, when cols ≥ 0, cols columns.
bool HasShape(const cv::Mat& m, int rows, int cols, const std::string& file, const char* operation);
// Every entry lies in [0, vertex_count).
bool VerticesInside(const std::vector<int>& vertices, int vertex_count, const std::string& file,
                    const char* operation);
// Every row is non-empty and inside [0, vertex_count).
bool RowsInside(const std::vector<std::vector<int>>& rows, int vertex_count, const std::string& file,
                const char* operation);

// Whitespace-separated numbers up to limit, the end of the file or the first
// item that is not a number; opened (when given) says whether the file opened.
std::vector<int> ReadIntegers(const std::string& path, size_t limit, bool* opened);
std::vector<float> ReadFloats(const std::string& path);
// The second number of each complete pair.
std::vector<int> SecondOfPairs(const std::vector<int>& numbers);

// Rows 3v … 3v+2 of src for each listed vertex, stacked (vertices checked).
cv::Mat GatherVertexRows(const cv::Mat& src, const std::vector<int>& vertices);
// columns ← count zero columns of rows rows.
void PrepareZeroColumns(std::vector<cv::Mat>& columns, int count, int rows);
// Adds dy and dz to the y and z of every vertex of a shape column.
void ShiftVertices(cv::Mat& shape, float dy, float dz);

}  // namespace VQFace3DBundle

#endif  // NIMBO_3DFACELIB_FACEALGORITHMBUNDLE_H_
