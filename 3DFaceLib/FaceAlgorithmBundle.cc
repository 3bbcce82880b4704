/*
 * Loads the model data files of FaceAlgorithm and checks them before their indices and sizes are
 * used. The free helpers read a matrix or a number list, test type, size and vertex range, and
 * report a refusal with a log line and false, so a loader can chain them and stop at the first
 * one. The member functions open streams, through stream_factory when it is set, and test file
 * presence and digests. UnzipBundle rebuilds mirrored columns from half-stored data, UnzipBlendMat
 * spreads compact clip columns over the same slots, and InitRenderConfig fills the render lists.
 */
#include "3DFaceLib/FaceAlgorithmBundle.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>

#include "3DFaceLib/BundleDigests.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/FaceAlgorithmTables.h"
#include "3DFaceLib/ListFile.h"
#include "3DFaceLib/MatrixFile.h"
#include "3DFaceLib/VQFace3DLog.h"

namespace VQFace3DBundle {

bool ReadStreamMatrix(FaceAlgorithm& f, const std::string& path, cv::Mat& target, const char* operation) {
    std::unique_ptr<std::istream> stream = f.getiStream(path, kBinaryInput);
    cv::Mat read;
    // Reading goes to a local matrix, so a refusal leaves target untouched. type() includes the
    // channel count, so comparing with CV_32F also refuses multi-channel float data.
    if (!ReadMatrix(stream.get(), read) || read.empty() || read.type() != CV_32F) {
        VQ3DMM_LOG(operation, "%s is not a single-channel float matrix\n", path.c_str());
        return false;
    }
    target = read;
    return true;
}

bool ReadFileMatrix(const std::string& path, cv::Mat& target, const char* operation) {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        VQ3DMM_LOG(operation, "%s is not exist\n", path.c_str());
        return false;
    }
    char header[8];
    int32_t rows = 0, cols = 0;
    // The first 8 bytes are peeked as two 4-byte integers, rows then columns, because a refused
    // read alone does not tell an empty matrix from a damaged one. have_size keeps the two values
    // from being used when the file is shorter than that.
    const bool have_size = bool(file.read(header, sizeof(header)));
    std::memcpy(&rows, header, 4);
    std::memcpy(&cols, header + 4, 4);
    // A short read sets the fail bit, and seekg does nothing while it is set, so the state is
    // cleared before rewinding for the real reader.
    file.clear();
    file.seekg(0);
    cv::Mat read;
    if (ReadMatrix(file, read)) {
        if (read.type() == CV_32F) {
            target = read;
            return true;
        }
    } else if (have_size && (rows < 1 || cols < 1)) {
        return true;  // an empty stand-in: the prepared matrix serves
    }
    VQ3DMM_LOG(operation, "%s is not a single-channel float matrix\n", path.c_str());
    return false;
}

int ShapeVertexCount(const cv::Mat& shape, const std::string& file, const char* operation) {
    // 9 rows give 3 vertices; 10 rows, or a second column, give -1. Callers must test for -1
    // before using the result as a size.
    if (shape.type() != CV_32F || shape.cols != 1 || shape.rows < 3 || shape.rows % 3 != 0) {
        VQ3DMM_LOG(operation, "%s is not a shape column of 3N rows\n", file.c_str());
        return -1;
    }
    return shape.rows / 3;
}

bool HasShape(const cv::Mat& m, int rows, int cols, const std::string& file, const char* operation) {
    // A matrix of another type is refused through the same message, so equal sizes in the log
    // point to the type.
    if (m.type() == CV_32F && m.rows == rows && (cols < 0 || m.cols == cols)) return true;
    VQ3DMM_LOG(operation, "%s is %d x %d, expected %d rows and %d columns\n", file.c_str(), m.rows, m.cols, rows,
               cols);
    return false;
}

bool VerticesInside(const std::vector<int>& vertices, int vertex_count, const std::string& file,
                    const char* operation) {
    // An empty list passes; callers that need at least one vertex must check that themselves, as
    // RowsInside does for its rows.
    for (int v : vertices) {
        if (v < 0 || v >= vertex_count) {
            VQ3DMM_LOG(operation, "%s names vertex %d outside the mesh of %d\n", file.c_str(), v, vertex_count);
            return false;
        }
    }
    return true;
}

bool RowsInside(const std::vector<std::vector<int>>& rows, int vertex_count, const std::string& file,
                const char* operation) {
    for (const std::vector<int>& row : rows) {
        if (row.empty()) {
            VQ3DMM_LOG(operation, "%s has an empty row\n", file.c_str());
            return false;
        }
        if (!VerticesInside(row, vertex_count, file, operation)) return false;
    }
    return true;
}

// The limit is tested before extraction, so a limit of 0 reads nothing and no item past the limit
// is consumed. Text such as "3 4.7 5" yields 3 and 4, then stops at ".7". An unopened file also
// yields an empty list, and opened is what tells the two cases apart.
std::vector<int> ReadIntegers(const std::string& path, size_t limit, bool* opened) {
    std::ifstream in(path);
    if (opened) *opened = in.is_open();
    std::vector<int> out;
    int value = 0;
    while (out.size() < limit && in >> value) out.push_back(value);
    return out;
}

std::vector<float> ReadFloats(const std::string& path) {
    std::ifstream in(path);
    std::vector<float> out;
    float value = 0.f;
    while (in >> value) out.push_back(value);
    return out;
}

std::vector<int> SecondOfPairs(const std::vector<int>& numbers) {
    std::vector<int> out;
    // Starting at 1 and stepping by 2 drops an unpaired last number: {4, 9, 6, 1, 8} gives {9, 1}.
    for (size_t i = 1; i < numbers.size(); i += 2) out.push_back(numbers[i]);
    return out;
}

cv::Mat GatherVertexRows(const cv::Mat& src, const std::vector<int>& vertices) {
    cv::Mat out = cv::Mat::zeros(3 * int(vertices.size()), src.cols, CV_32F);
    for (size_t k = 0; k < vertices.size(); ++k) {
        const int v = vertices[k];
        // The product is formed in 64 bits because it can overflow an int: vertex 715827882 needs
        // row 2147483648. This check throws instead of logging, so loaders should validate their
        // lists first.
        if (v < 0 || 3 * int64_t(v) + 2 >= src.rows) throw std::out_of_range("vertex outside the matrix");
        // Output order follows the list, not the vertex number, and repeated vertices are copied
        // again: {7, 2} puts rows 21 to 23 of src in rows 0 to 2 and rows 6 to 8 in rows 3 to 5.
        src.rowRange(3 * v, 3 * v + 3).copyTo(out.rowRange(3 * int(k), 3 * int(k) + 3));
    }
    return out;
}

void PrepareZeroColumns(std::vector<cv::Mat>& columns, int count, int rows) {
    columns.assign(size_t(count), cv::Mat());
    // Each column gets its own allocation. Copies of a cv::Mat share one buffer, so filling the
    // vector from a single zero matrix would make a write to one column show in the others.
    for (cv::Mat& column : columns) column = cv::Mat::zeros(rows, 1, CV_32F);
}

void ShiftVertices(cv::Mat& shape, float dy, float dz) {
    // x stays as it is, and the r + 2 bound skips an incomplete last vertex. The shape must be a
    // float column, since at<float> does not convert.
    for (int r = 0; r + 2 < shape.rows; r += 3) {
        shape.at<float>(r + 1, 0) += dy;
        shape.at<float>(r + 2, 0) += dz;
    }
}

}  // namespace VQFace3DBundle

namespace {

// A list value as an int: truncated toward zero; out-of-range and NaN values
// saturate (and then fail any vertex check).
int TruncateToInt(float value) {
    if (std::isnan(value)) return std::numeric_limits<int>::min();
    // 2147483520 is 2^31 - 128, the largest float below 2^31. Values from there up become the int
    // maximum, so the cast below never sees a number it cannot represent, which would be undefined
    // behaviour.
    if (value >= 2147483520.f) return std::numeric_limits<int>::max();
    if (value <= -2147483648.f) return std::numeric_limits<int>::min();
    return int(value);
}

// (x, y, z) of vertex v of column c.
cv::Vec3f VertexAt(const cv::Mat& m, int c, int v) {
    // Release builds of OpenCV do not bounds-check at(), so v and c must already be validated;
    // UnzipBundle does that before its first call.
    return cv::Vec3f(m.at<float>(3 * v, c), m.at<float>(3 * v + 1, c), m.at<float>(3 * v + 2, c));
}

void SetVertex(cv::Mat& m, int c, int v, const cv::Vec3f& p) {
    m.at<float>(3 * v, c) = p[0];
    m.at<float>(3 * v + 1, c) = p[1];
    m.at<float>(3 * v + 2, c) = p[2];
}

// Reflects across the plane x = 0, which takes a point on one side of the face to its counterpart.
cv::Vec3f Mirror(const cv::Vec3f& p) { return cv::Vec3f(-p[0], p[1], p[2]); }

bool AllInside(const std::vector<int>& values, int limit) {
    for (int v : values)
        if (v < 0 || v >= limit) return false;
    return true;
}

bool ReadHalfMatrix(const std::string& path, cv::Mat& target) {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    // target may already have been written when this returns false, so the result has to be tested
    // before the matrix is used.
    return ReadMatrix(&file, target) && target.type() == CV_32F;
}

}  // namespace

std::unique_ptr<std::istream> FaceAlgorithm::getiStream(const std::string& path, unsigned mode) {
    std::unique_ptr<std::istream> stream;
    if (stream_factory) {
        stream = stream_factory(path, mode);
        // A stream the factory hands back in a failed state is dropped, so it ends in the same
        // throw as a file that does not open. Callers therefore never receive a null pointer.
        if (stream && stream->fail()) stream.reset();
    } else {
        auto file = std::make_unique<std::ifstream>(path, std::ios_base::openmode(mode) | std::ios::in);
        if (file->is_open()) stream = std::move(file);
    }
    if (!stream) {
        std::printf("can't open %s\n", path.c_str());
        throw ErrorFileNotOpened;
    }
    return stream;
}

bool FaceAlgorithm::CheckFileExist(const std::string& path) {
    std::ifstream file(path);
    if (file.is_open()) return true;
    VQ3DMM_LOG("CheckFileExist", "%s is not exist ", path.c_str());
    return false;
}

bool FaceAlgorithm::ChecMd5(const std::string& path) {
    std::ifstream file(path);
    if (!file.is_open()) {
        std::printf("%s is not exist \n", path.c_str());
        return false;
    }
    // Bounded words: a release tag is 32 characters.
    std::string words[2];
    // The width is set again for the second word because each string extraction resets it to zero.
    // Anything after the two words is ignored.
    file >> std::setw(256) >> words[0] >> std::setw(256) >> words[1];
    const char* const expected[2] = {NIMBO_BUNDLE_DIGEST_A, NIMBO_BUNDLE_DIGEST_B};
    for (int i = 0; i < 2; ++i) {
        if (words[i] != expected[i]) {
            std::printf(" md5 check fail ref %s but now %s\n", expected[i], words[i].c_str());
            return false;
        }
    }
    return true;
}

bool FaceAlgorithm::getPointSubSetConfig(const std::string& path, int count) {
    std::ifstream file(path);
    if (!file.is_open()) {
        VQ3DMM_LOG("getPointSubSetConfig", "subset path %s is not exist", path.c_str());
        return false;
    }
    std::map<int, int> subset;
    std::string line;
    while (std::getline(file, line)) {
        const size_t comma = line.find(',');
        if (line.find('#') != std::string::npos || comma == std::string::npos) continue;
        // A repeated key keeps its last value. atoi gives 0 for text without a number, so such a
        // line counts as index 0 or vertex 0.
        subset[std::atoi(line.substr(0, comma).c_str())] = std::atoi(line.c_str() + comma + 1);
    }
    // Refusing on the count leaves the previous subset_vertices in place, because the list is
    // cleared only after this test.
    if (subset.size() != size_t(count)) {
        VQ3DMM_LOG("getPointSubSetConfig", "subset path %s error, size is not equal", path.c_str());
        return false;
    }
    subset_vertices.clear();
    bool complete = true;
    for (int i = 0; i < count; ++i) {
        const auto found = subset.find(i);
        // The right number of keys can still miss an index: with count 3 and keys 0, 1 and 5,
        // index 2 is lost. The vertices of 0 and 1 are then kept but the result is false, so the
        // list must not be used by position.
        if (found == subset.end()) {
            VQ3DMM_LOG("getPointSubSetConfig", "subset path %s error, is lost idx: %d", path.c_str(), i);
            complete = false;
            continue;
        }
        subset_vertices.push_back(found->second);
    }
    return complete;
}

void FaceAlgorithm::GetContourLandmark(const std::vector<std::vector<int>>& rows,
                                       std::vector<std::vector<int>>& positions, std::vector<int>& profile,
                                       int& count) {
    positions = rows;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t i = 0; i < rows[r].size(); ++i) {
            // Replaces each vertex by its place in the flattened list while profile collects the
            // vertices themselves. Rows {5, 9} and {7} with count 66 give positions {66, 67} and
            // {68}, append 5, 9, 7 to profile and leave count at 69. count continues from the
            // caller's value, and profile is extended, not cleared.
            positions[r][i] = count++;
            profile.push_back(rows[r][i]);
        }
    }
}

bool FaceAlgorithm::UnzipBundle(const std::string& sym_names, const std::string& asym_names,
                                const std::string& axis, const std::string& sym_pairs,
                                const std::string& sym_profile, const std::string& asym_profile, cv::Mat& target) {
    for (const std::string* file : {&sym_names, &asym_names, &axis, &sym_pairs, &asym_profile, &sym_profile})
        if (!CheckFileExist(*file)) return false;
    const std::vector<int> S = getIdxFromTxt(sym_names);
    std::vector<int> a, b, p, q;
    getPairFromTxt(asym_names, a, b, ",");
    const std::vector<int> X = getIdxFromTxt(axis);
    getPairFromTxt(sym_pairs, p, q, ",");
    cv::Mat A, H;
    // A failed read is only recorded here, since each matrix matters only when its slot list is
    // non-empty.
    const bool have_a = ReadHalfMatrix(asym_profile, A);
    const bool have_h = ReadHalfMatrix(sym_profile, H);

    // Every write below lands inside the target, or nothing is written.
    const char* problem = nullptr;
    const std::string* file = &asym_profile;
    const int vertex_count = target.rows / 3, K = int(p.size());
    if (target.type() != CV_32F || target.cols != kVQFace3DSlotCount) {
        problem = "the target is not a float matrix of 52 columns";
    } else if (!AllInside(S, kVQFace3DSlotCount)) {
        problem = "a blend-shape slot lies outside 0 … 51";
        file = &sym_names;
    } else if (!AllInside(a, kVQFace3DSlotCount) || !AllInside(b, kVQFace3DSlotCount)) {
        problem = "a blend-shape slot lies outside 0 … 51";
        file = &asym_names;
    } else if (!AllInside(X, vertex_count)) {
        problem = "a profile vertex lies outside the target";
        file = &axis;
    } else if (!AllInside(p, vertex_count) || !AllInside(q, vertex_count)) {
        problem = "a profile vertex lies outside the target";
        file = &sym_pairs;
    } else if (!a.empty() && !(have_a && A.rows == target.rows && A.cols == int(a.size()))) {
        // Each pair needs one full-height column of the asymmetric matrix.
        problem = "the asymmetric matrix does not fit its pairs";
    } else if (!S.empty() && !(have_h && H.rows == 3 * (K + int(X.size())) && H.cols == int(S.size()))) {
        // The symmetric matrix stores one vertex per pair, then the axis vertices: 2 pairs and 3
        // axis vertices need 3 * (2 + 3) = 15 rows.
        problem = "the symmetric matrix does not fit its slots";
        file = &sym_profile;
    }
    if (problem) {
        VQ3DMM_LOG("UnzipBundle", "%s: %s\n", file->c_str(), problem);
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Slot a[i] takes the stored column whole, and slot b[i] is its reflection: with the pair
        // (10, 20), vertex 20 of b[i] is the mirrored vertex 10 of the column and vertex 10 the
        // mirrored vertex 20. Axis vertices mirror onto themselves. Vertices in neither list keep
        // what the target held in b[i].
        A.col(int(i)).copyTo(target.col(a[i]));
        for (int k = 0; k < K; ++k) {
            SetVertex(target, b[i], q[size_t(k)], Mirror(VertexAt(A, int(i), p[size_t(k)])));
            SetVertex(target, b[i], p[size_t(k)], Mirror(VertexAt(A, int(i), q[size_t(k)])));
        }
        for (int c : X) SetVertex(target, b[i], c, Mirror(VertexAt(A, int(i), c)));
    }
    for (size_t n = 0; n < S.size(); ++n) {
        const int s = S[n];
        for (int k = 0; k < K; ++k) {
            const cv::Vec3f h = VertexAt(H, int(n), k);
            SetVertex(target, s, p[size_t(k)], h);
            // Both sides of a symmetric slot come from the one stored vertex, so p takes it as it
            // is and q its reflection.
            SetVertex(target, s, q[size_t(k)], Mirror(h));
        }
        // Axis vertices follow the K pair vertices in the half matrix, hence the offset K + j.
        for (size_t j = 0; j < X.size(); ++j) SetVertex(target, s, X[j], VertexAt(H, int(n), K + int(j)));
    }
    return true;
}

cv::Mat FaceAlgorithm::UnzipBlendMat(const cv::Mat& clip) {
    if (clip.dims != 2 || clip.cols < kVQFace3DClipColumnCount) return cv::Mat();
    cv::Mat out = cv::Mat::zeros(clip.rows, kVQFace3DSlotCount, clip.type());
    // Slots without a clip column stay zero, and clip columns past the known count are ignored.
    for (int k = 0; k < kVQFace3DClipColumnCount; ++k) clip.col(k).copyTo(out.col(kVQFace3DClipToSlot[k]));
    return out;
}

bool FaceAlgorithm::InitRenderConfig(const std::string& dir) {
    for (const char* name : {"new_vn.txt", "new_uv.txt", "new_triangle.txt", "new_vertex_index.txt"})
        if (!CheckFileExist(dir + name)) return false;
    constexpr size_t kUvHead = 3650, kTriangleHead = 10500;
    // dir is joined to the names without a separator, so it must end in one.
    uv_coords = read_config(dir + "new_uv.txt");
    triangle_ids.clear();
    for (float v : read_config(dir + "new_triangle.txt")) triangle_ids.push_back(TruncateToInt(v));
    render_vertex_ids.clear();
    for (float v : read_config(dir + "new_vertex_index.txt")) render_vertex_ids.push_back(TruncateToInt(v));
    // The size test protects the head copies below, which would read past the end of shorter
    // lists. On refusal the full lists already hold the new values while the heads keep their old
    // ones.
    if (uv_coords.size() < kUvHead || triangle_ids.size() < kTriangleHead) {
        VQ3DMM_LOG("InitRenderConfig", "%s holds fewer than %zu texture or %zu triangle values\n", dir.c_str(), kUvHead,
                   kTriangleHead);
        return false;
    }
    uv_coords_head.assign(uv_coords.begin(), uv_coords.begin() + kUvHead);
    triangle_ids_head.assign(triangle_ids.begin(), triangle_ids.begin() + kTriangleHead);
    return true;
}
