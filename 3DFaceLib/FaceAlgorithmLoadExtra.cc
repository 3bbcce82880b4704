/*
 * Loads two further model kinds into a FaceAlgorithm. InitFullShapeData reads a mean, a wide
 * identity basis and the landmark and contour lists, and derives the profile and landmark matrices
 * by gathering rows of the dense ones instead of reading them from files. InitBoLuData reads a
 * mean, an expression basis, an identity basis and a list of landmark vertices, and sets up no
 * contour. Both check sizes and vertex ranges before they index with them, return false at the
 * first failed check, and set model_kind last.
 */
#include <cstdio>
#include <limits>

#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/FaceAlgorithmBundle.h"
#include "3DFaceLib/ListFile.h"
#include "3DFaceLib/VQFace3DLog.h"

// The loaders of the full-shape identity model and of the second
// expression-model family. Neither reads a check file, a post-processing
// table or network files.

using namespace VQFace3DBundle;

namespace {

// Both a minimum for the file and the number of leading columns used in the fit.
constexpr int kFullShapeIdentityColumns = 48;
// The 68 landmarks and four more, 68 to 71; a longer list is accepted and its extra vertices also
// enter the profile.
constexpr int kFullShapeLandmarkCount = 72;

// 54 numbers: the chin, 17 to 59, three upper numbers of the inner mouth, and 65 to 71. Left out
// are the other jaw landmarks and the corners 60 and 64.
std::vector<int> FullShapeFixedLandmarks() {
    std::vector<int> numbers = {8};
    for (int n = 17; n <= 59; ++n) numbers.push_back(n);
    for (int n : {61, 62, 63}) numbers.push_back(n);
    for (int n = 65; n <= 71; ++n) numbers.push_back(n);
    return numbers;
}

// Reads without a limit on the count. No opened flag is passed, so a caller has to judge the
// result by its size.
std::vector<int> AllIntegers(const std::string& path) {
    return ReadIntegers(path, std::numeric_limits<size_t>::max(), nullptr);
}

// Starts the mesh as the mean face, so mesh_vertices has its full size before a first fit.
void FillMeanVertices(FaceAlgorithm& f) {
    f.mean_vertices.clear();
    FaceAlgorithm::GetPtsFromMat(f.mean, f.mean_vertices);
    f.mesh_vertices = f.mean_vertices;
}

}  // namespace

bool FaceAlgorithm::InitFullShapeData(const std::string& dir, VQFace3DStreamFactory factory) {
    const char* op = "InitFullShapeData";
    stream_factory = std::move(factory);
    const std::string mean_file = dir + "all_mean.bin", basis_file = dir + "rescaled_all_pca_basis.bin";
    if (!ReadStreamMatrix(*this, mean_file, mean, op) || !ReadStreamMatrix(*this, dir + "nose_diff.bin", nose_diff, op) ||
        !ReadStreamMatrix(*this, basis_file, rescaled_all_pca_basis, op))
        return false;
    std::printf("[%d x %d]\n", rescaled_all_pca_basis.cols, rescaled_all_pca_basis.rows);
    const int n = ShapeVertexCount(mean, mean_file, op);
    if (n < 0 || !HasShape(rescaled_all_pca_basis, mean.rows, -1, basis_file, op)) return false;
    // colRange below throws when the basis is narrower than the range, so the width is tested
    // first.
    if (rescaled_all_pca_basis.cols < kFullShapeIdentityColumns) {
        VQ3DMM_LOG(op, "%s has %d columns, expected at least %d\n", basis_file.c_str(), rescaled_all_pca_basis.cols,
                   kFullShapeIdentityColumns);
        return false;
    }
    // The clone gives the fit its own narrow basis and leaves all columns in
    // rescaled_all_pca_basis.
    normalise_pca_basis = rescaled_all_pca_basis.colRange(0, kFullShapeIdentityColumns).clone();

    const std::string landmark_file = dir + "All_68_jexa2.txt";
    std::printf("\n");
    landmark_vertex_ids = SecondOfPairs(AllIntegers(landmark_file));
    std::printf("\n");
    if (landmark_vertex_ids.size() < size_t(kFullShapeLandmarkCount)) {
        VQ3DMM_LOG(op, "%s holds %zu landmark pairs, expected at least %d\n", landmark_file.c_str(),
                   landmark_vertex_ids.size(), kFullShapeLandmarkCount);
        return false;
    }
    if (!VerticesInside(landmark_vertex_ids, n, landmark_file, op)) return false;
    for (int number : FullShapeFixedLandmarks()) {
        fixed_landmark_ids.push_back(number);
        fixed_landmark_vertices.push_back(landmark_vertex_ids[size_t(number)]);
        fixed_landmark_order.push_back(number);
    }
    for (int k = 0; k < 8; ++k) {
        contour_landmarks_a.push_back(landmark_vertex_ids[size_t(k)]);
        contour_landmarks_b.push_back(landmark_vertex_ids[size_t(k + 9)]);
    }
    std::printf("\n");

    // As in the other loaders, landmarks come first, so a landmark number is its profile position.
    profile_vertex_ids = landmark_vertex_ids;
    int count = int(profile_vertex_ids.size());
    left_contour_rows = read_contour_landmarks(dir + "LeftFace2.txt");
    left_contour_positions = left_contour_rows;
    // Replaces each vertex number by the position it gets in the profile list. With 72 landmarks
    // the first left vertex gets position 72 and the next 73. A vertex that occurs in two rows is
    // appended twice and has two positions.
    for (size_t r = 0; r < left_contour_rows.size(); ++r) {
        for (size_t i = 0; i < left_contour_rows[r].size(); ++i) {
            left_contour_positions[r][i] = count++;
            profile_vertex_ids.push_back(left_contour_rows[r][i]);
        }
        std::printf("\n");
    }
    right_contour_rows = read_contour_landmarks(dir + "RightFace2.txt");
    GetContourLandmark(right_contour_rows, right_contour_positions, profile_vertex_ids, count);
    // This test has to stand before the gathering below, which takes rows of the dense matrices at
    // these vertex numbers.
    if (!RowsInside(left_contour_rows, n, dir + "LeftFace2.txt", op) ||
        !RowsInside(right_contour_rows, n, dir + "RightFace2.txt", op))
        return false;

    profile_vertex_order.insert(profile_vertex_order.end(), profile_vertex_ids.begin(), profile_vertex_ids.end());
    // Mean and basis are gathered with the same list, so row triples agree between them, and
    // coefficients fitted on the profile also hold for the dense basis.
    mean_profile = GatherVertexRows(mean, profile_vertex_ids);
    normalised_pca_basis_ROI_profile = GatherVertexRows(normalise_pca_basis, profile_vertex_ids);
    PrepareZeroColumns(profile_work, 2, mean_profile.rows);
    std::printf("\n");
    landmark_mean = GatherVertexRows(mean, landmark_vertex_ids);
    landmark_basis = GatherVertexRows(normalise_pca_basis, landmark_vertex_ids);
    PrepareZeroColumns(landmark_work, 2, landmark_mean.rows);
    PrepareZeroColumns(mesh_work, 2, mean.rows);
    identity_coefficients = cv::Mat::zeros(normalise_pca_basis.cols, 1, CV_32F);

    FillMeanVertices(*this);
    landmark_points.assign(profile_vertex_ids.size(), cv::Point3f());
    // The landmark numbers that go with contour_landmarks_a and contour_landmarks_b, in the same
    // order.
    contour_numbers_a = {0, 1, 2, 3, 4, 5, 6, 7};
    contour_numbers_b = {9, 10, 11, 12, 13, 14, 15, 16};

    up = AllIntegers(dir + "up.txt");
    down = AllIntegers(dir + "down.txt");
    forhead = AllIntegers(dir + "forhead.txt");
    up_down_share = AllIntegers(dir + "up_down_share.txt");
    weights = ReadFloats(dir + "weights.txt");
    eye = AllIntegers(dir + "eye.txt");
    exclude_eye = AllIntegers(dir + "exclude_eye.txt");
    eye_share = AllIntegers(dir + "eye_share.txt");
    eye_weights = ReadFloats(dir + "eye_weights.txt");
    model_kind = FaceModelKind::FullShape;
    return true;
}

bool FaceAlgorithm::InitBoLuData(const std::string& dir, VQFace3DStreamFactory factory) {
    const char* op = "InitBoLuData";
    stream_factory = std::move(factory);
    const std::string mean_file = dir + "mean.bin";
    const std::string basis_file = dir + "blenshape_bolu.bin", identity_file = dir + "blenshape_id_bolu.bin";
    if (!ReadStreamMatrix(*this, mean_file, mean, op) || !ReadStreamMatrix(*this, basis_file, blendshape_basis, op) ||
        !ReadStreamMatrix(*this, identity_file, blenshape_id_bolu, op))
        return false;
    std::printf("All index:\n");
    const std::string index_file = dir + "bolu_indexs.txt";
    landmark_vertex_ids = SecondOfPairs(AllIntegers(index_file));
    const int n = ShapeVertexCount(mean, mean_file, op);
    // Both bases must have the rows of the mean, so that their displacements can be added to it;
    // their widths are left open.
    if (n < 0 || !HasShape(blendshape_basis, mean.rows, -1, basis_file, op) ||
        !HasShape(blenshape_id_bolu, mean.rows, -1, identity_file, op) ||
        !VerticesInside(landmark_vertex_ids, n, index_file, op))
        return false;
    PrepareZeroColumns(mesh_work, 3, blendshape_basis.rows);
    // One coefficient per identity column; the expression basis does not affect this size.
    identity_coefficients = cv::Mat::zeros(blenshape_id_bolu.cols, 1, CV_32F);
    FillMeanVertices(*this);
    model_kind = FaceModelKind::SecondFamily;
    return true;
}
