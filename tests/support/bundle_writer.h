#ifndef NIMBO_TESTS_SUPPORT_BUNDLE_WRITER_H_
#define NIMBO_TESTS_SUPPORT_BUNDLE_WRITER_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace nimbo_test {

// Writers of 3D face model bundles for tests and benchmarks. The mesh is a
// rough face in model units (millimetres): y up, z toward the viewer, the 68
// landmark vertices in the 68-point layout, mirror-symmetric in x, centred so
// that the V3 loader's offsets (+13 in y, +130 in z) bring it about the
// origin. Contour rows hold jaw candidates beside landmarks 0 … 7 (left file)
// and 9 … 16 (right file). Profile matrices are the dense ones gathered at
// the profile vertices (landmarks, then the left and right contour rows).
// Network files are placeholders: write a real pair over them with
// WriteDeepFacePair (support/expression_net.h).
//
// Every option has the value of a good bundle; one change makes a fixture of
// one failure.
struct BundleWriterOptions {
    int vertex_count = 2459;
    // Identity columns; 0 takes the kind's default (V3 12, V1 30, full shape
    // 60, second family 70).
    int identity_columns = 0;
    // Expression columns: V3 blendshape_46 (46), V1 clip (19), second family
    // (52); 0 takes the default.
    int expression_columns = 0;
    // Columns of the V3 apple profile file.
    int apple_columns = 52;
    // Pairs of the landmark file (68; full shape 72; second family 180).
    int landmark_pairs = 0;
    int contour_rows = 8;
    int contour_row_length = 10;
    // Subset file: indices first … first + count − 1; repeat ≥ 0 adds a later
    // line giving that index vertex kRepeatedSubsetVertex.
    int subset_first_index = 0;
    int subset_count = 1000;
    int subset_repeat_index = -1;
    // Words of "fileCheck.txt"; empty: the two tags this build accepts.
    std::string check_words;
    // A list that names vertex vertex_count (outside the mesh): "subset",
    // "landmark", "contour", "render" or "index" (second family).
    std::string vertex_outside_mesh;
    // V1 render lists.
    int uv_count = 3700;
    int triangle_count = 10560;
    int render_vertex_count = 1900;
    // Files (relative to the bundle directory, e.g. "V3/mean.bin") left out,
    // and files whose bytes are replaced.
    std::set<std::string> omit;
    std::map<std::string, std::string> replace;
};

constexpr int kRepeatedSubsetVertex = 2;

// What a writer put into the bundle.
struct WrittenBundle {
    // The bundle directory with its trailing '/'.
    std::string path;
    // As written (V3: before the loader's offsets).
    cv::Mat mean;
    cv::Mat identity_basis;
    // V3: 46 columns; V1: the 19-column clip basis; second family: its basis.
    cv::Mat expression_basis;
    // V3: the 52-column profile expression matrix of "apple_blendshape_profile.bin".
    cv::Mat apple_profile;
    std::vector<int> landmark_vertices;
    std::vector<int> subset_vertices;
    std::vector<int> profile_vertices;
    std::vector<std::vector<int>> left_rows;
    std::vector<std::vector<int>> right_rows;
};

// Each writes into dir (an existing directory, given without a trailing '/').
WrittenBundle WriteV3Bundle(const std::string& dir, const BundleWriterOptions& options = {});
WrittenBundle WriteV1Bundle(const std::string& dir, const BundleWriterOptions& options = {});
WrittenBundle WriteFullShapeBundle(const std::string& dir, const BundleWriterOptions& options = {});
WrittenBundle WriteSecondFamilyBundle(const std::string& dir, const BundleWriterOptions& options = {});

// The 68 landmarks of the written face in model units, before any offset.
std::vector<cv::Point3f> BundleFaceLandmarks();
// Landmark number → its mirror image in the 68-point layout.
int BundleMirrorLandmark(int landmark);

// Bytes of a binary matrix file (header and elements).
std::string MatrixFileBytes(const cv::Mat& matrix);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_BUNDLE_WRITER_H_
