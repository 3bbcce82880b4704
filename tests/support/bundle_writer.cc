/*
 * Generates a synthetic face mesh and its linear bases, and writes them in the text and binary
 * forms of a model bundle. The mesh starts as a curved grid, over which landmarks, contour
 * candidates and forehead points are placed at fixed vertex numbers; the bases are then evaluated
 * at those points. Matrices, pairs and contour rows are turned into bytes and all go through one
 * text-writing method, which applies the omit and replace options. Faults asked for by the options
 * are put into copies of the lists, so the geometry itself stays consistent.
 */
#include "support/bundle_writer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "3DFaceLib/BlendshapeSlots.h"
#include "3DFaceLib/BundleDigests.h"
#include "3DFaceLib/VQFace3DPostprocess.h"
#include "support/bundle_writer_parts.h"

namespace nimbo_test {
namespace bundle_parts {

namespace {

constexpr int kLandmarks = 68;

// The image-left half and the symmetry axis of the face; the rest mirrors.
void FaceHalf(std::vector<cv::Point3f>& p) {
    const double pi = 3.14159265358979323846;
    // The jaw is an arc from (-70, 15, -30) at i = 0 to (0, -75, 15) at i = 8. The chin's x is set
    // to 0 outright, because the computed cosine of pi/2 is not exactly zero.
    for (int i = 0; i <= 8; ++i) {
        const double a = pi * i / 16.0;
        p[size_t(i)] = cv::Point3f(i == 8 ? 0.f : float(-70.0 * std::cos(a)), float(15.0 - 90.0 * std::sin(a)),
                                   float(-30.0 + 45.0 * std::sin(a)));
    }
    const float brow_y[5] = {38, 42, 44, 43, 40}, brow_z[5] = {12, 16, 19, 21, 22};
    for (int k = 0; k < 5; ++k) p[size_t(17 + k)] = cv::Point3f(-55.f + 10.f * k, brow_y[k], brow_z[k]);
    // The nose bridge runs down the axis: y is 30, 20, 10, 0 and z is 25, 30, 35, 42, the last
    // with 2 added for the tip.
    for (int k = 0; k < 4; ++k) p[size_t(27 + k)] = cv::Point3f(0.f, 30.f - 10.f * k, 25.f + 5.f * k + (k == 3 ? 2.f : 0.f));
    p[31] = {-15, -8, 24};
    p[32] = {-8, -11, 28};
    p[33] = {0, -12, 30};
    p[36] = {-45, 25, 10};
    p[37] = {-37, 29, 14};
    p[38] = {-27, 29, 15};
    p[39] = {-19, 25, 14};
    p[40] = {-27, 21, 14};
    p[41] = {-37, 21, 13};
    p[48] = {-25, -40, 18};
    p[49] = {-15, -34, 24};
    p[50] = {-6, -32, 27};
    p[51] = {0, -33, 28};
    p[57] = {0, -52, 27};
    p[58] = {-6, -51, 26};
    p[59] = {-15, -47, 23};
    p[60] = {-20, -40, 20};
    p[61] = {-8, -38, 24};
    p[62] = {0, -38, 25};
    p[66] = {0, -43, 25};
    p[67] = {-8, -43, 24};
}

// The table is its own inverse: 36 maps to 45 and 45 to 36. Ten entries map to themselves (8, 27
// to 30, 33, 51, 57, 62 and 66), which are the points on the axis; the other 58 form 29 pairs.
const int kMirror[kLandmarks] = {
    16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0,  26, 25, 24, 23, 22, 21,
    20, 19, 18, 17, 27, 28, 29, 30, 35, 34, 33, 32, 31, 45, 44, 43, 42, 47, 46, 39, 38, 37, 36,
    41, 40, 54, 53, 52, 51, 50, 49, 48, 59, 58, 57, 56, 55, 64, 63, 62, 61, 60, 67, 66, 65,
};

cv::Point3f Mirror(const cv::Point3f& p) { return cv::Point3f(-p.x, p.y, p.z); }

// Vertex of an expression field's bump: centre, direction and width per key.
struct Bump {
    cv::Point3f centre;
    cv::Point3f direction;
    float sigma;
};

Bump BumpOf(int key) {
    const std::vector<cv::Point3f> face = BundleFaceLandmarks();
    switch (key) {
        case 0:  // eyeBlinkLeft: the left upper lid moves down
            return {(face[43] + face[44]) * 0.5f, {0, -4, 0}, 5};
        case 1:  // eyeBlinkRight
            return {(face[37] + face[38]) * 0.5f, {0, -4, 0}, 5};
        case 21:  // jawOpen
            return {face[57], {0, -12, -2}, 35};
        default: {
            // Other keys get a direction derived from the key and scaled to length 4, centred on a
            // landmark. Since 7 and 68 share no factor, 68 consecutive keys land on 68 different
            // landmarks; key 2, for example, takes landmark 17.
            const cv::Point3f d(float(std::sin(key * 1.3)), float(std::cos(key * 0.7)), float(0.5 * std::sin(key)));
            const float norm = float(std::sqrt(d.dot(d)));
            return {face[size_t((key * 7 + 3) % kLandmarks)], d * (4.f / norm), 15};
        }
    }
}

// Copies the value in the host's byte order.
void Append(std::string& bytes, int32_t value) {
    char raw[4];
    std::memcpy(raw, &value, 4);
    bytes.append(raw, 4);
}

}  // namespace

// Later steps overwrite vertices placed by earlier ones, so their order matters. With the default
// 8 rows of 10, contour vertices take 2000 to 2159, and vertex_count must be at least 2160 for the
// writes to stay inside the array.
Geometry MakeGeometry(const BundleWriterOptions& o, bool shift) {
    Geometry g;
    const std::vector<cv::Point3f> face = BundleFaceLandmarks();
    const int n = o.vertex_count;
    g.points.resize(size_t(n));
    for (int v = 0; v < n; ++v) {
        // The grid has 50 vertices per row, x going from -70 to 70 and y from 60 down to -80 at
        // row 49. Vertices given no other role keep these positions.
        const float x = -70.f + 140.f * float(v % 50) / 49.f, y = 60.f - 140.f * float(v / 50) / 49.f;
        g.points[size_t(v)] = cv::Point3f(x, y, 30.f - 0.004f * x * x - 0.003f * y * y);
    }
    for (int i = 0; i < kLandmarks; ++i) {
        // Landmarks take vertices 5, 34, 63 and so on up to 1948, below the forehead points at
        // 1990 and the contours at 2000.
        g.landmarks.push_back(5 + 29 * i);
        g.points[size_t(g.landmarks.back())] = face[size_t(i)];
    }
    const int rows = o.contour_rows, len = o.contour_row_length;
    g.left_rows.assign(size_t(rows), std::vector<int>(size_t(len)));
    g.right_rows = g.left_rows;
    for (int j = 0; j < rows; ++j) {
        const cv::Point3f base = face[size_t(j % 8)];
        for (int e = 0; e < len; ++e) {
            // Each step along a row takes 4% of the landmark's x off and adds 2.5 to z, so
            // candidate 9 sits at 64% of x and 22.5 further forward.
            const cv::Point3f p(base.x * (1.f - 0.04f * float(e)), base.y, base.z + 2.5f * float(e));
            // Right rows are stored in reverse order of the left ones. With 8 rows of 10, left
            // vertex 2000 (row 0) is mirrored by right vertex 2150, the first of right row 7.
            // Profile pairing in WriteProfileHalves relies on this numbering.
            const int left = 2000 + j * len + e, right = 2000 + rows * len + (rows - 1 - j) * len + e;
            g.left_rows[size_t(j)][size_t(e)] = left;
            g.right_rows[size_t(rows - 1 - j)][size_t(e)] = right;
            g.points[size_t(left)] = p;
            g.points[size_t(right)] = Mirror(p);
        }
    }
    // Four forehead points, the extra landmarks of the full-shape layout.
    for (int k = 0; k < 4 && 1993 < n; ++k) {
        g.forehead.push_back(1990 + k);
        g.points[size_t(1990 + k)] = cv::Point3f(-20.f + 13.3f * float(k), 60.f, 15.f);
    }
    for (int i = 0; i < 1000; ++i) g.subset.push_back(2 * i + 1);
    g.profile = g.landmarks;
    for (const auto& row : g.left_rows) g.profile.insert(g.profile.end(), row.begin(), row.end());
    for (const auto& row : g.right_rows) g.profile.insert(g.profile.end(), row.begin(), row.end());
    g.mean = cv::Mat(3 * n, 1, CV_32F);
    for (int v = 0; v < n; ++v) {
        const cv::Point3f& p = g.points[size_t(v)];
        g.mean.at<float>(3 * v) = p.x;
        // Only the mean is shifted. The points stay centred, so the bases computed from them do
        // not depend on the shift.
        g.mean.at<float>(3 * v + 1) = shift ? p.y - 13.f : p.y;
        g.mean.at<float>(3 * v + 2) = shift ? p.z - 130.f : p.z;
    }
    return g;
}

cv::Mat IdentityBasis(const Geometry& g, int columns) {
    cv::Mat basis(g.mean.rows, columns, CV_32F);
    for (size_t v = 0; v < g.points.size(); ++v) {
        const cv::Point3f& p = g.points[v];
        for (int c = 0; c < columns; ++c) {
            // Each column uses a higher frequency and another phase, which keeps the columns from
            // being multiples of one another.
            const double k = c + 1;
            basis.at<float>(3 * int(v), c) = float(1.5 * std::sin(0.05 * k * p.x + 0.7 * c));
            basis.at<float>(3 * int(v) + 1, c) = float(1.5 * std::cos(0.045 * k * p.y + 0.3 * c));
            basis.at<float>(3 * int(v) + 2, c) = float(std::sin(0.03 * k * (p.x - p.y) + c));
        }
    }
    return basis;
}

cv::Mat ExpressionBasis(const Geometry& g, const std::vector<int>& keys) {
    cv::Mat basis(g.mean.rows, int(keys.size()), CV_32F);
    for (size_t c = 0; c < keys.size(); ++c) {
        const Bump b = BumpOf(keys[c]);
        for (size_t v = 0; v < g.points.size(); ++v) {
            const cv::Point3f d = g.points[v] - b.centre;
            // A Gaussian falloff: a vertex at the centre moves by the full direction, one at
            // distance sigma by about 37% of it.
            const float s = float(std::exp(-double(d.dot(d)) / double(b.sigma * b.sigma)));
            basis.at<float>(3 * int(v), int(c)) = b.direction.x * s;
            basis.at<float>(3 * int(v) + 1, int(c)) = b.direction.y * s;
            basis.at<float>(3 * int(v) + 2, int(c)) = b.direction.z * s;
        }
    }
    return basis;
}

// Picks three rows per vertex, in list order. For vertices {5, 34}, rows 15 to 17 become 0 to 2
// and rows 102 to 104 become 3 to 5.
cv::Mat Gather(const cv::Mat& dense, const std::vector<int>& vertices) {
    cv::Mat out(3 * int(vertices.size()), dense.cols, CV_32F);
    for (size_t k = 0; k < vertices.size(); ++k)
        dense.rowRange(3 * vertices[k], 3 * vertices[k] + 3).copyTo(out.rowRange(3 * int(k), 3 * int(k) + 3));
    return out;
}

// Cuts surplus columns or pads with zero columns: 52 columns asked for as 60 gain eight zero ones.
cv::Mat Columns(const cv::Mat& m, int columns) {
    cv::Mat out = cv::Mat::zeros(m.rows, columns, CV_32F);
    const int kept = std::min(columns, m.cols);
    if (kept > 0) m.colRange(0, kept).copyTo(out.colRange(0, kept));
    return out;
}

Writer::Writer(const std::string& dir, const BundleWriterOptions& options) : options_(options) {
    root_ = dir + "/";
}

void Writer::Text(const std::string& name, const std::string& text) const {
    // Omission is tested first, so a name in both sets is not written. Names must match exactly,
    // including a prefix such as "V3/".
    if (options_.omit.count(name)) return;
    const auto replaced = options_.replace.find(name);
    const std::string path = root_ + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    const std::string& bytes = replaced == options_.replace.end() ? text : replaced->second;
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void Writer::Matrix(const std::string& name, const cv::Mat& m) const { Text(name, MatrixFileBytes(m)); }

void Writer::Pairs(const std::string& name, const std::vector<int>& second, int first_index) const {
    std::ostringstream text;
    for (size_t i = 0; i < second.size(); ++i) text << (first_index + int(i)) << ' ' << second[i] << '\n';
    Text(name, text.str());
}

void Writer::Contours(const std::string& name, const std::vector<std::vector<int>>& rows) const {
    std::ostringstream text;
    text << "contour candidates\n{\n";
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) text << (i ? " " : "") << row[i];
        text << '\n';
    }
    text << "}\n";
    Text(name, text.str());
}

void Writer::Common() const {
    Text("configVEE.txt", VQFace3DPostprocess::DefaultConfigText());
    Text("deepface.corvproto.kzt", "placeholder network description");
    Text("deepface.corvmodel", "placeholder network weights");
    Text("fileCheck.txt", options_.check_words.empty()
                              ? std::string(NIMBO_BUNDLE_DIGEST_A) + " " + NIMBO_BUNDLE_DIGEST_B + "\n"
                              : options_.check_words);
}

void Writer::Subset(const std::string& name, std::vector<int> vertices) const {
    // The list is a by-value copy, so the bad vertex reaches the file but not the caller's
    // geometry.
    if (options_.vertex_outside_mesh == "subset") vertices[0] = options_.vertex_count;
    std::ostringstream text;
    text << "# subset index, mesh vertex\n";
    for (int i = 0; i < options_.subset_count; ++i)
        text << (options_.subset_first_index + i) << ',' << vertices[size_t(i) % vertices.size()] << '\n';
    // The repeated index comes last and names vertex 2, which the odd-numbered subset of
    // MakeGeometry does not contain, so it shows which of the two lines a reader kept.
    if (options_.subset_repeat_index >= 0) text << options_.subset_repeat_index << ',' << kRepeatedSubsetVertex << '\n';
    Text(name, text.str());
}

void Writer::LandmarksAndContours(const std::string& prefix, const std::string& landmark_file,
                                  const std::string& left_file, const std::string& right_file, const Geometry& g,
                                  std::vector<int> landmarks) const {
    if (options_.vertex_outside_mesh == "landmark") landmarks[30] = options_.vertex_count;
    // Shortens the list, or pads it with vertex 0, to the requested number of pairs.
    landmarks.resize(size_t(options_.landmark_pairs));
    Pairs(prefix + landmark_file, landmarks, 0);
    std::vector<std::vector<int>> left = g.left_rows;
    if (options_.vertex_outside_mesh == "contour" && !left.empty()) left[0][0] = options_.vertex_count;
    Contours(prefix + left_file, left);
    Contours(prefix + right_file, g.right_rows);
}

const std::string& Writer::Root() const { return root_; }

}  // namespace bundle_parts

std::vector<cv::Point3f> BundleFaceLandmarks() {
    std::vector<cv::Point3f> p(68);
    bundle_parts::FaceHalf(p);
    for (int i = 0; i < 68; ++i) {
        const int m = bundle_parts::kMirror[i];
        // Only points with negative x are copied across. Landmark 36 at (-45, 25, 10) gives 45 at
        // (45, 25, 10); when the loop reaches 45, its x is positive and nothing is copied back.
        if (m != i && p[size_t(i)].x < 0) p[size_t(m)] = bundle_parts::Mirror(p[size_t(i)]);
    }
    return p;
}

int BundleMirrorLandmark(int landmark) {
    return landmark >= 0 && landmark < 68 ? bundle_parts::kMirror[landmark] : -1;
}

std::string MatrixFileBytes(const cv::Mat& matrix) {
    std::string bytes;
    bundle_parts::Append(bytes, matrix.rows);
    bundle_parts::Append(bytes, matrix.cols);
    bundle_parts::Append(bytes, matrix.type() & 0xFFF);
    // Rows are appended one by one because a matrix may have gaps between its rows. A 3 x 1 float
    // matrix gives 24 bytes: 12 of header and 12 of elements.
    const size_t row_bytes = size_t(matrix.cols) * matrix.elemSize();
    for (int r = 0; r < matrix.rows && row_bytes > 0; ++r)
        bytes.append(reinterpret_cast<const char*>(matrix.ptr(r)), row_bytes);
    return bytes;
}

}  // namespace nimbo_test
