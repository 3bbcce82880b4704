/*
 * Loads a FaceAlgorithm from a bundle directory for either of two model generations. LoadLists
 * reads the landmark and contour lists, LoadMeanAndIdentity the dense matrices, the entry point
 * adds its own expression basis, LoadProfile reads the same model at the profile vertices, and
 * PrepareWorkingState sizes the buffers of the fits. The order is fixed, because later steps take
 * their sizes from earlier ones. A step that fails ends the load with false and leaves what was
 * already filled in place; model_kind is written on success only. The fixed and contour landmark
 * lists are appended to, so they must start empty.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "3DDeepLib/VQFace3DKrn.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/FaceAlgorithmBundle.h"
#include "3DFaceLib/FaceAlgorithmTables.h"
#include "3DFaceLib/ListFile.h"
#include "3DFaceLib/VQFace3DLog.h"
#include "3DFaceLib/VQFace3DPostprocess.h"

// The V3 and V1 bundle loaders. Both run the same steps; V3 keeps its model
// in "V3/", moves the model centre and reads its expression basis as 46
// columns with an apple profile, V1 reads a 19-column clip basis and render
// lists from the bundle directory itself.

using namespace VQFace3DBundle;

namespace {

// The result record of a V3 fit copies exactly this many vertices.
constexpr int kV3VertexCount = 2459;
constexpr int kLandmarkCount = 68;
// Upper limit on the identity columns a V1 model keeps; a basis with fewer columns is kept whole.
constexpr int kV1IdentityColumns = 20;

// Landmarks of the 68-point layout fitted as fixed points: all but the jaw
// contour (the chin 8 stays) and the inner mouth corners 60 and 64.
std::vector<int> FixedLandmarkNumbers() {
    // 50 numbers: the chin, the 43 from 17 to 59 and six of the inner mouth. With the 16 jaw
    // landmarks of the contour lists this makes the 66 landmarks in use. The chin stands first, so
    // a landmark n from 17 to 59 sits at position n − 16 of the lists built from this order; 27 is
    // at 11.
    std::vector<int> numbers = {8};
    for (int n = 17; n <= 59; ++n) numbers.push_back(n);
    for (int n : {61, 62, 63, 65, 66, 67}) numbers.push_back(n);
    return numbers;
}

// Steps shared by both generations up to the contour tables. model_dir holds
// the lists; op names the loader in log lines.
bool LoadLists(FaceAlgorithm& f, const std::string& path, const std::string& model_dir,
               VQFace3DStreamFactory factory, bool v3, const char* op) {
    f.bundle_path = path;
    if (f.post_processor->init((path + "configVEE.txt").c_str(), 3) != 0) {
        VQ3DMM_LOG(op, "vee_postInitFail\n");
        return false;
    }
    // Only V3 gets its offsets here; InitData_V3 applies them to mean and mean_profile once both
    // have been read.
    f.is_V3 = v3;
    if (v3) {
        f.offset_y = 13.f;
        f.offset_z = 130.f;
        f.version = "4.1.5.4_V3";
    }
    {
        // Opened only to learn whether the file can be read. Nothing is taken from it here, and
        // the stream closes at the end of this block.
        std::ifstream network(path + "deepface.corvproto.kzt", std::ios::in | std::ios::binary);
        if (!network.is_open()) {
            std::printf("VQ3DMM init with error: bundle model not found!\n");
            return false;
        }
    }
    std::printf("VQ3DMM init with ver:%s@%s\n", f.version.c_str(), f.commit_time.c_str());
    // The check comes before the network object is built and before the lists are read, so a
    // bundle that fails it gets no further.
    if (!f.ChecMd5(path + "fileCheck.txt")) return false;
    f.deep_face = new VQFace3DKrn(path, f.network_device);
    f.SetLRUCapacity(200);
    f.stream_factory = std::move(factory);
    if (!f.getPointSubSetConfig(model_dir + "subsetPointsto1000.txt", 1000)) return false;
    if (!v3 && !f.InitRenderConfig(path)) return false;

    const std::string landmark_file = model_dir + "All_68_jexa.txt";
    bool opened = false;
    // Two integers per landmark, so 136 are asked for. The size test also turns away a file that
    // opens but ends early, which would leave landmark_vertex_ids too short for the indexing
    // below.
    const std::vector<int> numbers = ReadIntegers(landmark_file, 2 * kLandmarkCount, &opened);
    if (!opened || numbers.size() < size_t(2 * kLandmarkCount)) {
        VQ3DMM_LOG(op, "%s does not hold %d landmark pairs\n", landmark_file.c_str(), kLandmarkCount);
        return false;
    }
    // The place of a pair in the file decides its landmark number: entry n is the mesh vertex of
    // landmark n, and the first integer of the pair is dropped.
    f.landmark_vertex_ids = SecondOfPairs(numbers);
    for (int n : FixedLandmarkNumbers()) {
        f.fixed_landmark_ids.push_back(n);
        f.fixed_landmark_vertices.push_back(f.landmark_vertex_ids[size_t(n)]);
        f.fixed_landmark_order.push_back(n);
    }
    // The step of 9 skips the chin: side a takes landmarks 0 to 7, side b takes 9 to 16, and 8 is
    // already among the fixed ones.
    for (int n = 0; n < 8; ++n) {
        f.contour_landmarks_a.push_back(f.landmark_vertex_ids[size_t(n)]);
        f.contour_numbers_a.push_back(n);
        f.contour_landmarks_b.push_back(f.landmark_vertex_ids[size_t(n + 9)]);
        f.contour_numbers_b.push_back(n + 9);
    }
    // The profile list begins with the 68 landmark vertices, so a landmark number is also its
    // position in the profile matrices; fixed_landmark_order relies on this. The contour vertices
    // come after them. One count is handed from the left side to the right and then bounds the
    // copy into profile_vertex_order.
    f.profile_vertex_ids = f.landmark_vertex_ids;
    int count = int(f.profile_vertex_ids.size());
    f.left_contour_rows = read_contour_landmarks(model_dir + "LeftFace_jexa.txt");
    f.GetContourLandmark(f.left_contour_rows, f.left_contour_positions, f.profile_vertex_ids, count);
    f.right_contour_rows = read_contour_landmarks(model_dir + "RightFace_jexa.txt");
    f.GetContourLandmark(f.right_contour_rows, f.right_contour_positions, f.profile_vertex_ids, count);
    f.profile_vertex_order.assign(f.profile_vertex_ids.begin(), f.profile_vertex_ids.begin() + count);
    return true;
}

// The mean and identity basis; every vertex list of the bundle must lie in
// the mesh. Returns the vertex count, or −1.
int LoadMeanAndIdentity(FaceAlgorithm& f, const std::string& model_dir, const char* op) {
    const std::string mean_file = model_dir + "mean.bin", basis_file = model_dir + "normalise_pca_basis.bin";
    if (!ReadStreamMatrix(f, mean_file, f.mean, op)) return -1;
    if (!ReadStreamMatrix(f, basis_file, f.normalise_pca_basis, op)) return -1;
    const int n = ShapeVertexCount(f.mean, mean_file, op);
    // The basis must have the rows of the mean, but its column count is left open; later steps
    // read it from normalise_pca_basis.cols.
    if (n < 0 || !HasShape(f.normalise_pca_basis, f.mean.rows, -1, basis_file, op)) return -1;
    // The lists were read before the mesh size was known, so their range is tested here, ahead of
    // their use as row indices into the dense matrices.
    if (!VerticesInside(f.subset_vertices, n, model_dir + "subsetPointsto1000.txt", op) ||
        !VerticesInside(f.landmark_vertex_ids, n, model_dir + "All_68_jexa.txt", op) ||
        !RowsInside(f.left_contour_rows, n, model_dir + "LeftFace_jexa.txt", op) ||
        !RowsInside(f.right_contour_rows, n, model_dir + "RightFace_jexa.txt", op) ||
        !VerticesInside(f.render_vertex_ids, n, model_dir + "new_vertex_index.txt", op))
        return -1;
    return n;
}

// Builds the two lookups between basis columns and output slots, skipping components that take no
// part. If two columns named one slot, slot_to_column would keep the higher column, since k rises.
void FillColumnTables(FaceAlgorithm& f) {
    f.column_to_slot.clear();
    f.slot_to_column.clear();
    for (int k = 0; k < kVQFace3DV3ComponentCount; ++k) {
        if (!kVQFace3DComponentTable[k].in_column_table) continue;
        f.column_to_slot[k] = kVQFace3DComponentTable[k].slot;
        f.slot_to_column[kVQFace3DComponentTable[k].slot] = k;
    }
}

// Prepares the profile matrices and reads the three profile files over them.
bool LoadProfile(FaceAlgorithm& f, const std::string& model_dir, int expression_columns, const char* op) {
    // Three rows (x, y, z) per profile vertex: the 68 landmarks alone give 204 rows and each
    // contour vertex adds three. The widths come from the dense bases, so those must be loaded
    // before this runs.
    const int p3 = 3 * int(f.profile_vertex_ids.size());
    const int identity_columns = f.normalise_pca_basis.cols;
    f.normalised_pca_basis_ROI_profile = cv::Mat::zeros(p3, identity_columns, CV_32F);
    f.blenshape_Mat_profile = cv::Mat::zeros(p3, f.blendshape_basis.cols, CV_32F);
    PrepareZeroColumns(f.profile_work, 3, p3);
    const std::string mean_file = model_dir + "mean_profile.bin";
    const std::string basis_file = model_dir + "normalised_pca_basis_ROI_profile.bin";
    const std::string blend_file = model_dir + "blenshape_Mat_profile.bin";
    return ReadFileMatrix(mean_file, f.mean_profile, op) &&
           ReadFileMatrix(basis_file, f.normalised_pca_basis_ROI_profile, op) &&
           ReadFileMatrix(blend_file, f.blenshape_Mat_profile, op) && HasShape(f.mean_profile, p3, 1, mean_file, op) &&
           HasShape(f.normalised_pca_basis_ROI_profile, p3, identity_columns, basis_file, op) &&
           HasShape(f.blenshape_Mat_profile, p3, expression_columns, blend_file, op);
}

// Zero working state sized by the loaded model.
void PrepareWorkingState(FaceAlgorithm& f, int vertex_count) {
    // Needs the bases at their final width and mean_profile already read, because they set the
    // sizes here. The two landmark bases are only sized; ReturnPose2_optimize_49_regionbased
    // gathers their values while landmark_mean is still empty.
    const int l3 = 3 * int(f.landmark_vertex_ids.size());
    f.landmark_basis = cv::Mat::zeros(l3, f.normalise_pca_basis.cols, CV_32F);
    f.landmark_blendshape_basis = cv::Mat::zeros(l3, f.blendshape_basis.cols, CV_32F);
    PrepareZeroColumns(f.landmark_work, 3, l3);
    f.mesh_vertices.assign(size_t(vertex_count), cv::Point3f());
    f.landmark_points.assign(size_t(f.mean_profile.rows / 3), cv::Point3f());
    f.identity_coefficients = cv::Mat::zeros(f.normalise_pca_basis.cols, 1, CV_32F);
    // Drops the matrix as loaded; V3 has its copies in blendshape_basis and blendshape_columns by
    // now.
    f.blendshape_46 = cv::Mat(0, 0, CV_32F);
}

}  // namespace

bool FaceAlgorithm::InitData_V3(const std::string& path, VQFace3DStreamFactory factory,
                                const std::vector<int>& requested) {
    const char* op = "InitData_V3";
    const std::string model_dir = path + "V3/";
    if (!LoadLists(*this, path, model_dir, std::move(factory), true, op)) return false;
    const int n = LoadMeanAndIdentity(*this, model_dir, op);
    if (n < 0) return false;
    const std::string blend_file = model_dir + "blendshape_46.bin";
    if (!ReadStreamMatrix(*this, blend_file, blendshape_46, op)) return false;
    if (n != kV3VertexCount) {
        VQ3DMM_LOG(op, "%smean.bin has %d vertices, expected %d\n", model_dir.c_str(), n, kV3VertexCount);
        return false;
    }
    if (!HasShape(blendshape_46, mean.rows, kVQFace3DV3ComponentCount, blend_file, op)) return false;
    blendshape_basis = blendshape_46.clone();
    // Columns through the transpose: each is then one contiguous copy.
    const cv::Mat by_column = blendshape_46.t();
    // Row c of the transpose is column c of the basis, and reshape stands it up again as a single
    // column. With 2459 vertices the basis has 7377 rows, so each entry becomes a 7377 x 1 matrix
    // with its own memory.
    blendshape_columns.clear();
    for (int c = 0; c < by_column.rows; ++c)
        blendshape_columns.push_back(by_column.row(c).reshape(1, by_column.cols).clone());
    PrepareZeroColumns(mesh_work, 3, mean.rows);
    FillColumnTables(*this);
    if (!LoadProfile(*this, model_dir, kVQFace3DV3ComponentCount, op)) return false;

    // One column per output slot, on the same rows as the profile expression basis. The matrix
    // goes to UnzipBundle first and is then read from its own file, so the order of the two calls
    // decides which content stays.
    apple_blendshape_profile = cv::Mat::zeros(blenshape_Mat_profile.rows, kVQFace3DSlotCount, CV_32F);
    if (!UnzipBundle(model_dir + "blend_sym_name.txt", model_dir + "blend_asym_name.txt",
                     model_dir + "profile_axis.txt", model_dir + "profile_sym_pair.txt",
                     model_dir + "apple_blendshape_sym_profile.bin", model_dir + "apple_blendshape_asym_profile.bin",
                     apple_blendshape_profile))
        return false;
    const std::string apple_file = model_dir + "apple_blendshape_profile.bin";
    if (!ReadFileMatrix(apple_file, apple_blendshape_profile, op) ||
        !HasShape(apple_blendshape_profile, blenshape_Mat_profile.rows, kVQFace3DSlotCount, apple_file, op))
        return false;

    PrepareWorkingState(*this, n);
    // Mean and profile mean get the same offsets, which keeps the dense and the profile model in
    // one frame. The bases hold differences from the mean and therefore stay as they are.
    ShiftVertices(mean, offset_y, offset_z);
    ShiftVertices(mean_profile, offset_y, offset_z);
    if (!SetBlendshapeNames_V3(requested, true)) {
        VQ3DMM_LOG(op, "the output selection does not fit the model\n");
        return false;
    }
    expression_weights.assign(blendshape_columns.size(), 0.f);
    model_kind = FaceModelKind::V3;
    return true;
}

bool FaceAlgorithm::InitData(const std::string& path, VQFace3DStreamFactory factory,
                             const std::vector<int>& requested) {
    const char* op = "InitData";
    if (!LoadLists(*this, path, path, std::move(factory), false, op)) return false;
    const int n = LoadMeanAndIdentity(*this, path, op);
    if (n < 0) return false;
    const std::string clip_file = path + "blenshape_Mat_clip.bin";
    if (!ReadStreamMatrix(*this, clip_file, blendshape_selected, op) ||
        !HasShape(blendshape_selected, mean.rows, kVQFace3DClipColumnCount, clip_file, op))
        return false;
    // From here on the width of the expanded basis counts: it sizes expression_weights, and the
    // legacy fits accept it only with one column per slot.
    blendshape_basis = UnzipBlendMat(blendshape_selected);
    PrepareZeroColumns(mesh_work, 3, mean.rows);
    FillColumnTables(*this);
    if (!LoadProfile(*this, path, kVQFace3DSlotCount, op)) return false;
    // The cut has to follow LoadProfile, which compares the profile file with the full identity
    // width, and precede PrepareWorkingState, which sizes the coefficients. Both bases are cut
    // alike so that one coefficient vector drives both: 50 columns become 20, while 12 stay 12.
    const int kept = std::min(normalise_pca_basis.cols, kV1IdentityColumns);
    normalised_pca_basis_ROI_profile = normalised_pca_basis_ROI_profile.colRange(0, kept).clone();
    normalise_pca_basis = normalise_pca_basis.colRange(0, kept).clone();

    PrepareWorkingState(*this, n);
    if (!SetBlendshapeNames(requested, true)) {
        VQ3DMM_LOG(op, "the output selection does not fit the model\n");
        return false;
    }
    expression_weights.assign(size_t(blendshape_basis.cols), 0.f);
    model_kind = FaceModelKind::V1;
    return true;
}
