/*
 * Loads four kinds of model bundle (V3, V1, full-shape and a second family) and checks what ends
 * up in a FaceAlgorithm, or how a damaged bundle is refused. A typical test fills in
 * BundleWriterOptions, writes the bundle into a ScratchDir, makes a fresh fitter and loads it
 * inside RunBundleLoad, which records the outcome and the printed text. The returned WrittenBundle
 * holds the source matrices and indices that the loaded fields are compared with. Options must be
 * set before the bundle is written, and the scratch directory has to live until the load is done.
 * Tables of small option changes drive the failure tests, and two expansion helpers are also
 * tested directly on tiny inputs.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "3DDeepLib/VQFace3DKrn.h"
#include "3DFaceLib/BundleDigests.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "support/bundle_writer.h"
#include "support/scratch_dir.h"

namespace {

using nimbo_test::BundleWriterOptions;
using nimbo_test::ScratchDir;
using nimbo_test::WrittenBundle;

// Separates a load that reports failure by returning false from one that throws, because callers
// have to handle the two differently.
enum class LoadOutcome { kLoads, kFails, kThrowsErrorType6, kThrowsRuntimeError };

// One load with its outcome and everything it printed.
struct BundleLoadRun {
    LoadOutcome outcome = LoadOutcome::kFails;
    std::string output;  // standard output, then standard error
    std::string what;    // the runtime error's text

    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    int Count(const std::string& text) const {
        int n = 0;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
        return n;
    }
};

// Runs one load with both output streams captured. The captures are ended after the catch blocks,
// so a load that throws still hands over what it printed. GoogleTest allows one capture per stream
// at a time, so load must not start its own.
BundleLoadRun RunBundleLoad(const std::function<bool()>& load) {
    BundleLoadRun run;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        run.outcome = load() ? LoadOutcome::kLoads : LoadOutcome::kFails;
    } catch (ErrorType error) {
        // Any other ErrorType value is recorded as a plain failure, so a row that expects the
        // file-not-opened error cannot pass on a different one.
        run.outcome = error == ErrorFileNotOpened ? LoadOutcome::kThrowsErrorType6 : LoadOutcome::kFails;
    } catch (const std::runtime_error& error) {
        run.outcome = LoadOutcome::kThrowsRuntimeError;
        run.what = error.what();
    }
    run.output = testing::internal::GetCapturedStdout();
    run.output += testing::internal::GetCapturedStderr();
    return run;
}

// A fresh object whose expression network (placeholder files) is tried on
// the CPU device.
std::unique_ptr<FaceAlgorithm> NewFitter() {
    auto f = std::make_unique<FaceAlgorithm>();
    f->network_device = krni::DEVICE_NAIVE;
    return f;
}

// Returns the largest absolute element difference. Matrices of different size give 1e30, which
// fails any tolerance used here, where cv::norm would throw.
float MaxDifference(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() ? float(cv::norm(a, b, cv::NORM_INF)) : 1e30f;
}

TEST(FaceAlgorithmBundleTest, V3BundleLoadsWithOffsetsContoursAndItsAppleProfile) {
    ScratchDir dir;
    BundleWriterOptions options;
    options.subset_repeat_index = 5;  // a later line wins
    const WrittenBundle b = nimbo_test::WriteV3Bundle(dir.Path(), options);
    auto f = NewFitter();
    const BundleLoadRun run = RunBundleLoad([&] { return f->InitData_V3(b.path, {}, {}); });
    ASSERT_EQ(run.outcome, LoadOutcome::kLoads) << run.output;
    EXPECT_EQ(run.Count("VQ3DMM init with ver:4.1.5.4_V3@2022-03-08.11\n"), 1);

    EXPECT_TRUE(f->is_V3);
    EXPECT_EQ(f->bundle_path, b.path);
    ASSERT_EQ(f->mean.rows, 3 * 2459);
    // The first, an inner and the last vertex. x is kept, while y gains 13 and z gains 130 over
    // the values in the file.
    for (int v : {0, 7, 2458}) {
        EXPECT_EQ(f->mean.at<float>(3 * v), b.mean.at<float>(3 * v));
        EXPECT_FLOAT_EQ(f->mean.at<float>(3 * v + 1), b.mean.at<float>(3 * v + 1) + 13.f);
        EXPECT_FLOAT_EQ(f->mean.at<float>(3 * v + 2), b.mean.at<float>(3 * v + 2) + 130.f);
    }
    // Row 1 is the y of profile vertex 0, which is landmark 0, so the profile mean must carry the
    // same offset as the full mean.
    EXPECT_FLOAT_EQ(f->mean_profile.at<float>(1), f->mean.at<float>(3 * b.landmark_vertices[0] + 1));
    ASSERT_EQ(f->subset_vertices.size(), 1000u);
    // Index 5 was written twice and the later vertex wins; its neighbour, index 6, must be
    // undisturbed.
    EXPECT_EQ(f->subset_vertices[5], nimbo_test::kRepeatedSubsetVertex);
    EXPECT_EQ(f->subset_vertices[6], b.subset_vertices[6]);
    EXPECT_EQ(f->landmark_vertex_ids, b.landmark_vertices);
    EXPECT_EQ(f->fixed_landmark_ids.size(), 50u);
    EXPECT_EQ(f->contour_numbers_b.front(), 9);

    // 68 landmarks and 8 + 8 contour rows of 10.
    ASSERT_EQ(f->profile_vertex_ids.size(), 228u);
    EXPECT_EQ(f->profile_vertex_ids, b.profile_vertices);
    // Profile positions run on after the 68 landmarks, ten to a row: left row 0 is 68 to 77, and
    // the last right row starts at 68 + 80 + 70 = 218 and ends at 227.
    EXPECT_EQ(f->left_contour_positions[0], (std::vector<int>{68, 69, 70, 71, 72, 73, 74, 75, 76, 77}));
    EXPECT_EQ(f->right_contour_positions[7].back(), 227);
    EXPECT_EQ(f->mean_profile.rows, 3 * 228);

    EXPECT_EQ(MaxDifference(f->apple_blendshape_profile, b.apple_profile), 0.f);
    EXPECT_EQ(f->blendshape_basis.cols, 46);
    EXPECT_EQ(f->blendshape_columns.size(), 46u);
    EXPECT_TRUE(f->blendshape_46.empty());
    EXPECT_EQ(f->enabled_blendshapes.size(), 34u);
    EXPECT_EQ(f->expression_weights, std::vector<float>(46, 0.f));
    EXPECT_EQ(f->mesh_vertices.size(), 2459u);
    EXPECT_EQ(f->landmark_points.size(), 228u);
    // Three rows for each of the 68 landmarks.
    EXPECT_EQ(f->landmark_basis.rows, 204);
    EXPECT_EQ(f->identity_coefficients.rows, b.identity_basis.cols);
    ASSERT_EQ(f->column_to_slot.size(), 40u);
    // The two maps must be inverses of each other. at() throws if a slot has no way back to its
    // column.
    for (const auto& entry : f->column_to_slot) EXPECT_EQ(f->slot_to_column.at(entry.second), entry.first);
    EXPECT_NE(f->deep_face, nullptr);  // created, though its placeholder network is not ready
}

TEST(FaceAlgorithmBundleTest, AppleProfileComesFromItsFile) {
    ScratchDir dir;
    const WrittenBundle good = nimbo_test::WriteV3Bundle(dir.Path());
    BundleWriterOptions options;
    // Doubling the values tells the two sources apart: a matrix rebuilt from the halves would
    // match the undoubled profile.
    options.replace["V3/apple_blendshape_profile.bin"] = nimbo_test::MatrixFileBytes(good.apple_profile * 2.f);
    const WrittenBundle b = nimbo_test::WriteV3Bundle(dir.Path(), options);
    auto f = NewFitter();
    ASSERT_EQ(RunBundleLoad([&] { return f->InitData_V3(b.path, {}, {}); }).outcome, LoadOutcome::kLoads);
    EXPECT_EQ(MaxDifference(f->apple_blendshape_profile, good.apple_profile * 2.f), 0.f);

    // A size header of 0 x 0 is a stand-in: the matrix rebuilt from the halves serves.
    options.replace["V3/apple_blendshape_profile.bin"] = nimbo_test::MatrixFileBytes(cv::Mat());
    // Writes over the bundle in the same directory, so b.path stays valid for the second load; the
    // fitter is new, so nothing carries over from the first.
    nimbo_test::WriteV3Bundle(dir.Path(), options);
    auto g = NewFitter();
    const BundleLoadRun run = RunBundleLoad([&] { return g->InitData_V3(b.path, {}, {}); });
    ASSERT_EQ(run.outcome, LoadOutcome::kLoads) << run.output;
    EXPECT_EQ(run.Count("bin size is error, r: 0, c: 0\n"), 1);
    // The rebuilt matrix is compared with a small tolerance, unlike the one read straight from its
    // file.
    EXPECT_LT(MaxDifference(g->apple_blendshape_profile, good.apple_profile), 1e-6f);
}

TEST(FaceAlgorithmBundleTest, PathWithoutTrailingSeparatorFindsNoNetwork) {
    ScratchDir dir;
    const WrittenBundle b = nimbo_test::WriteV3Bundle(dir.Path());
    auto f = NewFitter();
    // b.path ends in a separator and dir.Path() does not. File names are joined directly to the
    // path, so the network file is looked for under a wrong name and the load returns false.
    const BundleLoadRun run = RunBundleLoad([&] { return f->InitData_V3(dir.Path(), {}, {}); });
    EXPECT_EQ(run.outcome, LoadOutcome::kFails);
    EXPECT_EQ(run.Count("VQ3DMM init with error: bundle model not found!\n"), 1);
}

TEST(FaceAlgorithmBundleTest, StreamFactoryServesTheDenseMatrices) {
    ScratchDir dir;
    const WrittenBundle b = nimbo_test::WriteV3Bundle(dir.Path());
    std::vector<std::string> opened;
    // Stands in for the default file access: it notes the bare file name, so the scratch path does
    // not matter, and then opens the real file. The name is noted before the open, so a failed
    // attempt would show up as well. A null stream signals that the file could not be opened.
    VQFace3DStreamFactory factory = [&](const std::string& path, unsigned mode) -> std::unique_ptr<std::istream> {
        opened.push_back(path.substr(path.rfind('/') + 1));
        auto file = std::make_unique<std::ifstream>(path, std::ios_base::openmode(mode));
        if (!file->is_open()) return nullptr;
        return std::unique_ptr<std::istream>(std::move(file));
    };
    auto f = NewFitter();
    ASSERT_EQ(RunBundleLoad([&] { return f->InitData_V3(b.path, factory, {0, 1, 21}); }).outcome,
              LoadOutcome::kLoads);
    // The factory is asked for these three matrices, in this order; the bundle's other files are
    // read without it.
    EXPECT_EQ(opened, (std::vector<std::string>{"mean.bin", "normalise_pca_basis.bin", "blendshape_46.bin"}));
    // A non-empty list replaces the default selection of 34 blend shapes seen in the plain load.
    EXPECT_EQ(f->enabled_blendshapes, (std::vector<int>{0, 1, 21}));

    auto g = NewFitter();
    // A factory that returns null makes the load throw instead of returning false, after naming
    // the file it wanted.
    const BundleLoadRun run = RunBundleLoad(
        [&] { return g->InitData_V3(b.path, [](const std::string&, unsigned) { return nullptr; }, {}); });
    EXPECT_EQ(run.outcome, LoadOutcome::kThrowsErrorType6);
    EXPECT_EQ(run.Count("can't open " + b.path + "V3/mean.bin\n"), 1);
}

// One row per way a V3 bundle can be refused; each is one writer option away
// from the good bundle.
struct V3FailureRow {
    const char* name;
    std::function<void(BundleWriterOptions&)> change;
    LoadOutcome outcome;
    const char* text;  // printed exactly once
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const V3FailureRow& row, std::ostream* out) { *out << row.name; }

class FaceAlgorithmV3FailureTest : public testing::TestWithParam<V3FailureRow> {};

TEST_P(FaceAlgorithmV3FailureTest, LoadIsRefused) {
    const V3FailureRow& row = GetParam();
    ScratchDir dir;
    BundleWriterOptions options;
    row.change(options);
    const WrittenBundle b = nimbo_test::WriteV3Bundle(dir.Path(), options);
    auto f = NewFitter();
    const BundleLoadRun run = RunBundleLoad([&] { return f->InitData_V3(b.path, {}, {}); });
    EXPECT_EQ(run.outcome, row.outcome) << run.output;
    // Exactly one match: the message must appear, and must not be repeated by a later step of the
    // same load.
    EXPECT_EQ(run.Count(row.text), 1) << run.output;
    if (row.outcome == LoadOutcome::kThrowsRuntimeError) {
        // The reason for this failure travels in the exception, not in the output. The row's text
        // is the version line, which shows that the load had got at least that far.
        EXPECT_EQ(run.what, "Could not open landmark file: " + b.path + "V3/LeftFace_jexa.txt");
    }
}

// The good bundle's mean stored as doubles.
std::string Float64MeanBytes() {
    ScratchDir dir;
    cv::Mat mean64;
    nimbo_test::WriteV3Bundle(dir.Path()).mean.convertTo(mean64, CV_64F);
    return nimbo_test::MatrixFileBytes(mean64);
}

// Several rows sit one step past a limit: vertex 2459 of a 2459-vertex mesh, profile position 228
// where 227 is the last, slot 52 where 51 is the last. Starting the subset at index 1 leaves index
// 0 unfilled. The truncated basis passes its length explicitly, because a std::string built from
// the literal alone would end at the first zero byte. The changes are lambdas, so Float64MeanBytes
// runs when its row is tested and not while the table is being initialised.
const V3FailureRow kV3FailureRows[] = {
    {"subset_one_to_1000", [](BundleWriterOptions& o) { o.subset_first_index = 1; }, LoadOutcome::kFails,
     "error, is lost idx: 0"},
    {"subset_1001", [](BundleWriterOptions& o) { o.subset_count = 1001; }, LoadOutcome::kFails,
     "error, size is not equal"},
    {"check_first_word", [](BundleWriterOptions& o) { o.check_words = std::string(32, '0') + " " NIMBO_BUNDLE_DIGEST_B; },
     LoadOutcome::kFails, " md5 check fail ref "},
    {"check_second_word", [](BundleWriterOptions& o) { o.check_words = NIMBO_BUNDLE_DIGEST_A " x"; },
     LoadOutcome::kFails, " but now x\n"},
    {"no_check_file", [](BundleWriterOptions& o) { o.omit.insert("fileCheck.txt"); }, LoadOutcome::kFails,
     "fileCheck.txt is not exist \n"},
    {"no_network", [](BundleWriterOptions& o) { o.omit.insert("deepface.corvproto.kzt"); }, LoadOutcome::kFails,
     "VQ3DMM init with error: bundle model not found!"},
    {"bad_table", [](BundleWriterOptions& o) { o.replace["configVEE.txt"] = "1 2 3\n"; }, LoadOutcome::kFails,
     "vee_postInitFail"},
    {"no_mean", [](BundleWriterOptions& o) { o.omit.insert("V3/mean.bin"); }, LoadOutcome::kThrowsErrorType6,
     "can't open "},
    {"no_contour", [](BundleWriterOptions& o) { o.omit.insert("V3/LeftFace_jexa.txt"); },
     LoadOutcome::kThrowsRuntimeError, "VQ3DMM init with ver:"},
    {"float64_mean", [](BundleWriterOptions& o) { o.replace["V3/mean.bin"] = Float64MeanBytes(); }, LoadOutcome::kFails,
     "mean.bin is not a single-channel float matrix"},
    {"truncated_basis", [](BundleWriterOptions& o) { o.replace["V3/normalise_pca_basis.bin"] = std::string("\x10\0\0\0\x01\0\0\0\x05\0\0\0", 12); },
     LoadOutcome::kFails, "normalise_pca_basis.bin is not a single-channel float matrix"},
    {"mesh_of_2460", [](BundleWriterOptions& o) { o.vertex_count = 2460; }, LoadOutcome::kFails,
     "has 2460 vertices, expected 2459"},
    {"expression_45", [](BundleWriterOptions& o) { o.expression_columns = 45; }, LoadOutcome::kFails,
     "blendshape_46.bin is 7377 x 45"},
    {"apple_46", [](BundleWriterOptions& o) { o.apple_columns = 46; }, LoadOutcome::kFails,
     "apple_blendshape_profile.bin is 684 x 46"},
    {"landmarks_60", [](BundleWriterOptions& o) { o.landmark_pairs = 60; }, LoadOutcome::kFails,
     "does not hold 68 landmark pairs"},
    {"no_landmark_file", [](BundleWriterOptions& o) { o.omit.insert("V3/All_68_jexa.txt"); }, LoadOutcome::kFails,
     "does not hold 68 landmark pairs"},
    {"subset_outside", [](BundleWriterOptions& o) { o.vertex_outside_mesh = "subset"; }, LoadOutcome::kFails,
     "subsetPointsto1000.txt names vertex 2459 outside the mesh"},
    {"landmark_outside", [](BundleWriterOptions& o) { o.vertex_outside_mesh = "landmark"; }, LoadOutcome::kFails,
     "All_68_jexa.txt names vertex 2459 outside the mesh"},
    {"contour_outside", [](BundleWriterOptions& o) { o.vertex_outside_mesh = "contour"; }, LoadOutcome::kFails,
     "LeftFace_jexa.txt names vertex 2459 outside the mesh"},
    {"no_profile_file", [](BundleWriterOptions& o) { o.omit.insert("V3/normalised_pca_basis_ROI_profile.bin"); },
     LoadOutcome::kFails, "normalised_pca_basis_ROI_profile.bin is not exist"},
    {"profile_rows", [](BundleWriterOptions& o) { o.replace["V3/mean_profile.bin"] = nimbo_test::MatrixFileBytes(cv::Mat::zeros(30, 1, CV_32F)); },
     LoadOutcome::kFails, "mean_profile.bin is 30 x 1"},
    {"empty_mean_profile", [](BundleWriterOptions& o) { o.replace["V3/mean_profile.bin"] = nimbo_test::MatrixFileBytes(cv::Mat()); },
     LoadOutcome::kFails, "mean_profile.bin is 0 x 0"},
    {"no_unzip_input", [](BundleWriterOptions& o) { o.omit.insert("V3/profile_axis.txt"); }, LoadOutcome::kFails,
     "profile_axis.txt is not exist "},
    {"no_apple", [](BundleWriterOptions& o) { o.omit.insert("V3/apple_blendshape_profile.bin"); },
     LoadOutcome::kFails, "apple_blendshape_profile.bin is not exist"},
    {"pair_outside_profile", [](BundleWriterOptions& o) { o.replace["V3/profile_sym_pair.txt"] = "0,16\n5,228\n"; },
     LoadOutcome::kFails, "a profile vertex lies outside the target"},
    {"slot_52", [](BundleWriterOptions& o) { o.replace["V3/blend_sym_name.txt"] = "0\n52\n"; }, LoadOutcome::kFails,
     "a blend-shape slot lies outside 0"},
    {"half_matrix_rows", [](BundleWriterOptions& o) { o.replace["V3/profile_sym_pair.txt"] = "0,16\n"; },
     LoadOutcome::kFails, "the symmetric matrix does not fit its slots"},
    {"asym_matrix_columns", [](BundleWriterOptions& o) { o.replace["V3/blend_asym_name.txt"] = "13,18\n"; },
     LoadOutcome::kFails, "the asymmetric matrix does not fit its pairs"},
};

// The row name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, FaceAlgorithmV3FailureTest, testing::ValuesIn(kV3FailureRows),
                         [](const testing::TestParamInfo<V3FailureRow>& info) { return info.param.name; });

TEST(FaceAlgorithmBundleTest, V1BundleKeepsTwentyIdentityColumnsAndExpandsItsClip) {
    // One count above the limit of 20 identity columns and one below it: 30 columns are cut to 20,
    // while 12 are kept as they are.
    for (int columns : {30, 12}) {
        SCOPED_TRACE(columns);
        ScratchDir dir;
        BundleWriterOptions options;
        options.identity_columns = columns;
        const WrittenBundle b = nimbo_test::WriteV1Bundle(dir.Path(), options);
        auto f = NewFitter();
        const BundleLoadRun run = RunBundleLoad([&] { return f->InitData(b.path, {}, {}); });
        ASSERT_EQ(run.outcome, LoadOutcome::kLoads) << run.output;
        EXPECT_EQ(run.Count("VQ3DMM init with ver:4.1.5.4@"), 1);
        EXPECT_FALSE(f->is_V3);
        // No offset applies to this kind of bundle, so the mean must match its file exactly.
        EXPECT_EQ(f->offset_z, 0.f);
        EXPECT_EQ(MaxDifference(f->mean, b.mean), 0.f);
        const int kept = std::min(columns, 20);
        EXPECT_EQ(f->normalise_pca_basis.cols, kept);
        EXPECT_EQ(f->normalised_pca_basis_ROI_profile.cols, kept);
        EXPECT_EQ(f->identity_coefficients.rows, kept);
        ASSERT_EQ(f->blendshape_basis.cols, 52);
        // The 19 clip columns are spread over 52 slots: column 2 goes to slot 3 and column 17 to
        // slot 49, while slot 2 has no source and stays zero.
        EXPECT_EQ(MaxDifference(f->blendshape_basis.col(3), b.expression_basis.col(2)), 0.f);
        EXPECT_EQ(MaxDifference(f->blendshape_basis.col(49), b.expression_basis.col(17)), 0.f);
        EXPECT_EQ(cv::countNonZero(f->blendshape_basis.col(2)), 0);
        EXPECT_EQ(f->blendshape_selected.cols, 19);
        EXPECT_EQ(f->enabled_blendshapes.size(), 38u);
        EXPECT_EQ(f->expression_weights.size(), 52u);
        EXPECT_EQ(f->uv_coords.size(), 3700u);
        EXPECT_EQ(f->uv_coords_head.size(), 3650u);
        EXPECT_EQ(f->triangle_ids_head.size(), 10500u);
        EXPECT_EQ(f->render_vertex_ids.size(), 1900u);
    }
}

TEST(FaceAlgorithmBundleTest, V1BundleFailures) {
    // These rows carry no outcome, since each change is expected to make the load return false and
    // not throw.
    const std::vector<std::pair<std::function<void(BundleWriterOptions&)>, const char*>> rows = {
        {[](BundleWriterOptions& o) { o.uv_count = 3000; }, "fewer than 3650 texture"},
        {[](BundleWriterOptions& o) { o.omit.insert("new_vn.txt"); }, "new_vn.txt is not exist "},
        {[](BundleWriterOptions& o) { o.vertex_outside_mesh = "render"; }, "new_vertex_index.txt names vertex 2459"},
        {[](BundleWriterOptions& o) { o.expression_columns = 18; }, "blenshape_Mat_clip.bin is 7377 x 18"},
        {[](BundleWriterOptions& o) { o.omit.insert("blenshape_Mat_profile.bin"); }, "blenshape_Mat_profile.bin is not exist"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].second);
        // A new directory per row keeps files from an earlier row from filling in for one that
        // this row leaves out.
        ScratchDir dir;
        BundleWriterOptions options;
        rows[i].first(options);
        const WrittenBundle b = nimbo_test::WriteV1Bundle(dir.Path(), options);
        auto f = NewFitter();
        const BundleLoadRun run = RunBundleLoad([&] { return f->InitData(b.path, {}, {}); });
        EXPECT_EQ(run.outcome, LoadOutcome::kFails);
        EXPECT_EQ(run.Count(rows[i].second), 1) << run.output;
    }
}

TEST(FaceAlgorithmBundleTest, UnzipBundleMirrorsAsymmetricAndRebuildsSymmetricColumns) {
    // Profile vertices 0 and 1 mirror each other; 2 and 3 lie on the axis.
    ScratchDir dir;
    dir.Write("sym.txt", "19\n");
    dir.Write("asym.txt", "22,42\n");
    dir.Write("axis.txt", "2\n3\n");
    dir.Write("pairs.txt", "0,1\n");
    cv::Mat A(12, 1, CV_32F), H(9, 1, CV_32F);
    // Counting values show where each result came from: vertex v holds 3v + 1, 3v + 2 and 3v + 3.
    for (int r = 0; r < 12; ++r) A.at<float>(r) = float(r + 1);
    // The symmetric half stores one vertex for the pair and one for each axis vertex, so it has 3
    // * (1 + 2) = 9 rows.
    for (int r = 0; r < 9; ++r) H.at<float>(r) = float(r + 1);
    dir.Write("asym.bin", nimbo_test::MatrixFileBytes(A));
    dir.Write("sym.bin", nimbo_test::MatrixFileBytes(H));
    FaceAlgorithm f;
    cv::Mat target = cv::Mat::zeros(12, 52, CV_32F);
    ASSERT_TRUE(f.UnzipBundle(dir.File("sym.txt"), dir.File("asym.txt"), dir.File("axis.txt"), dir.File("pairs.txt"),
                              dir.File("sym.bin"), dir.File("asym.bin"), target));
    EXPECT_EQ(MaxDifference(target.col(22), A), 0.f);
    // The mirrored column swaps the pair and negates x. Vertex 0 takes (4, 5, 6) from vertex 1 as
    // (-4, 5, 6), and vertex 1 takes (-1, 2, 3). Axis vertices keep their own values with x
    // negated, so (7, 8, 9) becomes (-7, 8, 9).
    EXPECT_EQ(MaxDifference(target.col(42), (cv::Mat_<float>(12, 1) << -4, 5, 6, -1, 2, 3, -7, 8, 9, -10, 11, 12)), 0.f);
    // The first stored triple serves both vertices of the pair, with x negated for the second. The
    // next two triples go unchanged to axis vertices 2 and 3.
    EXPECT_EQ(MaxDifference(target.col(19), (cv::Mat_<float>(12, 1) << 1, 2, 3, -1, 2, 3, 4, 5, 6, 7, 8, 9)), 0.f);
    // Three columns of 12 non-zero values make 36, so no other slot was written.
    EXPECT_EQ(cv::countNonZero(target), 36);

    // A missing input leaves the target as it was.
    cv::Mat untouched = cv::Mat::zeros(12, 52, CV_32F);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.UnzipBundle(dir.File("sym.txt"), dir.File("asym.txt"), dir.File("none.txt"), dir.File("pairs.txt"),
                               dir.File("sym.bin"), dir.File("asym.bin"), untouched));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("none.txt is not exist "), std::string::npos);
    EXPECT_EQ(cv::countNonZero(untouched), 0);
}

TEST(FaceAlgorithmBundleTest, UnzipBlendMatPlacesTheClipColumnsInTheirSlots) {
    cv::Mat clip(3, 19, CV_32F);
    // Values start at 1, so a zero in the result can only mean a slot that no clip column filled.
    for (int c = 0; c < 19; ++c) clip.col(c).setTo(float(c + 1));
    FaceAlgorithm f;
    const cv::Mat slots = f.UnzipBlendMat(clip);
    ASSERT_EQ(slots.cols, 52);
    EXPECT_EQ(slots.at<float>(0, 3), 3.f);    // clip column 2
    EXPECT_EQ(slots.at<float>(2, 49), 18.f);  // clip column 17
    EXPECT_EQ(slots.at<float>(0, 2), 0.f);
    // 57 non-zero entries show that no column was lost and that no two share a slot.
    EXPECT_EQ(cv::countNonZero(slots), 19 * 3);
    // One column short is refused with an empty matrix, not placed in part.
    EXPECT_TRUE(f.UnzipBlendMat(clip.colRange(0, 18)).empty());
}

TEST(FaceAlgorithmBundleTest, FullShapeModelKeepsFortyEightIdentityColumns) {
    ScratchDir dir;
    const WrittenBundle b = nimbo_test::WriteFullShapeBundle(dir.Path());
    auto f = NewFitter();
    const BundleLoadRun run = RunBundleLoad([&] { return f->InitFullShapeData(b.path, {}); });
    ASSERT_EQ(run.outcome, LoadOutcome::kLoads) << run.output;
    // cv::Size prints width before height, so this is a matrix of 7377 rows and 60 columns.
    EXPECT_EQ(run.Count("[60 x 7377]\n"), 1);
    // The full basis keeps its 60 columns beside the copy cut to 48.
    EXPECT_EQ(f->rescaled_all_pca_basis.cols, 60);
    EXPECT_EQ(MaxDifference(f->normalise_pca_basis, b.identity_basis.colRange(0, 48)), 0.f);
    EXPECT_EQ(f->landmark_vertex_ids, b.landmark_vertices);
    EXPECT_EQ(f->fixed_landmark_ids.size(), 54u);
    ASSERT_EQ(f->profile_vertex_ids.size(), 72u + 160u);
    EXPECT_EQ(f->profile_vertex_order, f->profile_vertex_ids);
    // Position 100 lies past the 72 landmarks, so this samples a contour vertex. The row below is
    // its z, which must equal the written mean with no offset added.
    const int v = f->profile_vertex_ids[100];
    EXPECT_EQ(f->mean_profile.at<float>(3 * 100 + 2), b.mean.at<float>(3 * v + 2));
    EXPECT_EQ(f->landmark_basis.rows, 3 * 72);
    // Row 3 * 70 is the x of landmark 70, checking that the landmark rows are picked from the full
    // basis by vertex id.
    EXPECT_EQ(f->landmark_basis.at<float>(3 * 70, 5), b.identity_basis.at<float>(3 * b.landmark_vertices[70], 5));
    EXPECT_EQ(f->mean_vertices.size(), 2459u);
    EXPECT_EQ(f->up.size(), 31u);
    EXPECT_EQ(f->weights.size(), 72u);
    EXPECT_EQ(f->version, "4.1.5.4");
    EXPECT_EQ(f->deep_face, nullptr);
}

TEST(FaceAlgorithmBundleTest, FullShapeFailures) {
    // The missing contour file is found after the basis size has been printed, so its row looks
    // for that line; the thrown text itself is not compared here.
    const std::vector<std::tuple<std::function<void(BundleWriterOptions&)>, LoadOutcome, const char*>> rows = {
        {[](BundleWriterOptions& o) { o.landmark_pairs = 70; }, LoadOutcome::kFails, "holds 70 landmark pairs"},
        {[](BundleWriterOptions& o) { o.identity_columns = 40; }, LoadOutcome::kFails, "has 40 columns"},
        {[](BundleWriterOptions& o) { o.vertex_outside_mesh = "contour"; }, LoadOutcome::kFails, "names vertex 2459"},
        {[](BundleWriterOptions& o) { o.omit.insert("all_mean.bin"); }, LoadOutcome::kThrowsErrorType6, "can't open "},
        {[](BundleWriterOptions& o) { o.omit.insert("RightFace2.txt"); }, LoadOutcome::kThrowsRuntimeError, "[60 x "},
    };
    for (const auto& [change, outcome, text] : rows) {
        SCOPED_TRACE(text);
        ScratchDir dir;
        BundleWriterOptions options;
        change(options);
        const WrittenBundle b = nimbo_test::WriteFullShapeBundle(dir.Path(), options);
        auto f = NewFitter();
        const BundleLoadRun run = RunBundleLoad([&] { return f->InitFullShapeData(b.path, {}); });
        EXPECT_EQ(run.outcome, outcome);
        EXPECT_EQ(run.Count(text), 1) << run.output;
    }
}

TEST(FaceAlgorithmBundleTest, SecondFamilyReadsItsTargetPairs) {
    ScratchDir dir;
    const WrittenBundle b = nimbo_test::WriteSecondFamilyBundle(dir.Path());
    auto f = NewFitter();
    const BundleLoadRun run = RunBundleLoad([&] { return f->InitBoLuData(b.path, {}); });
    ASSERT_EQ(run.outcome, LoadOutcome::kLoads) << run.output;
    EXPECT_EQ(run.Count("All index:\n"), 1);
    EXPECT_EQ(f->landmark_vertex_ids, b.landmark_vertices);
    EXPECT_EQ(f->blenshape_id_bolu.cols, 70);
    // The coefficient count follows the 70 columns of the identity basis.
    EXPECT_EQ(f->identity_coefficients.rows, 70);
    EXPECT_EQ(f->blendshape_basis.cols, 52);
    EXPECT_EQ(f->mesh_vertices.size(), 2459u);

    // The second number of each pair is the target vertex, so "0 100" and "1 205" give {100, 205}.
    // A missing index file still loads and leaves the list empty, while an index outside the mesh
    // or a basis of 30 rows makes the load fail.
    const std::vector<std::tuple<std::function<void(BundleWriterOptions&)>, bool, std::vector<int>>> rows = {
        {[](BundleWriterOptions& o) { o.replace["bolu_indexs.txt"] = "0 100\n1 205"; }, true, {100, 205}},
        {[](BundleWriterOptions& o) { o.omit.insert("bolu_indexs.txt"); }, true, {}},
        {[](BundleWriterOptions& o) { o.vertex_outside_mesh = "index"; }, false, {}},
        {[](BundleWriterOptions& o) { o.replace["blenshape_id_bolu.bin"] = nimbo_test::MatrixFileBytes(cv::Mat::ones(30, 2, CV_32F)); },
         false, {}},
    };
    for (const auto& [change, loads, targets] : rows) {
        ScratchDir other;
        BundleWriterOptions options;
        change(options);
        const WrittenBundle written = nimbo_test::WriteSecondFamilyBundle(other.Path(), options);
        auto g = NewFitter();
        EXPECT_EQ(RunBundleLoad([&] { return g->InitBoLuData(written.path, {}); }).outcome,
                  loads ? LoadOutcome::kLoads : LoadOutcome::kFails);
        // The targets are compared after a successful load alone; rows that fail leave their list
        // empty as a placeholder.
        if (loads) {
            EXPECT_EQ(g->landmark_vertex_ids, targets);
        }
    }
}

}  // namespace
