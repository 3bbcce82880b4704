/*
 * Exercises the flat C interface from creating a handle to destroying it, using model directories
 * written to scratch space. Creation reads a configuration, opens the files it names, deciphers
 * the network descriptions and builds the engine; the tests break these steps in turn and check
 * the return code together with the printed log. Later tests attach a pose estimator to the handle
 * by hand and compare the 3D shape results. The fixture holds at most one handle, and failed
 * creation must leave the caller's pointer as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "face_alignment/jx_face_alignment_handle.h"
#include "face_alignment/jx_krn_instance.h"
#include "face_alignment/pose_model_data.h"
#include "support/alignment_model_dir.h"
#include "support/face_shapes.h"
#include "support/packed_net.h"
#include "support/scratch_dir.h"
#include "support/synthetic_pose_model.h"

namespace {

// A handle sentinel that no create call may overwrite on failure.
jx_face_alignment_handle_t* const kUntouchedHandle = reinterpret_cast<jx_face_alignment_handle_t*>(0x1);

}  // namespace

class FlatInterfaceTest : public testing::Test {
protected:
    // Writes the directory, then creates from it; the log is kept in log_.
    int Create(const nimbo_test::AlignmentModelDir& layout, const std::string& config_name = "config.ini") {
        // Descriptions are enciphered with the built-in key, the one creation deciphers with, so a
        // plain layout loads unless a test damages it.
        EXPECT_TRUE(nimbo_test::WriteAlignmentModelDir(dir_.Path(), layout, nimbo_test::BuiltInAlignmentKey()));
        return CreateFrom(dir_.Path(), config_name);
    }
    int CreateFrom(const std::string& directory, const std::string& config_name) {
        // The previous handle is freed first, which lets a test call this repeatedly without
        // leaking engines.
        Release();
        handle_ = kUntouchedHandle;
        // Output is captured around the create call alone, so log_ holds the lines of the latest
        // attempt and nothing from earlier ones.
        testing::internal::CaptureStdout();
        const int code = jx_face_alignment_create_handle(&handle_, directory.c_str(), config_name.c_str());
        log_ = testing::internal::GetCapturedStdout();
        if (code != 0) {
            // The sentinel must survive a failure. It is then replaced by null so that it never
            // reaches the destroy call.
            EXPECT_EQ(handle_, kUntouchedHandle) << "stored on failure";
            handle_ = nullptr;
        }
        return code;
    }
    void Release() {
        // The sentinel is excluded as well as null: it is not a real object, and destroying it
        // would access an invalid address.
        if (handle_ != nullptr && handle_ != kUntouchedHandle) {
            jx_face_alignment_destroy_handle(handle_);
        }
        handle_ = nullptr;
    }
    // The destructor body runs before the members are destroyed, so the handle goes while the
    // scratch directory still exists.
    ~FlatInterfaceTest() override { Release(); }

    // Builds the complete log line, newline included. Tests compare it with the whole log, so an
    // additional message would fail them too.
    std::string MissingLine(const std::string& directory, const std::string& name) const {
        return "[E/JXFaceAlignment] [ReadFile] file [dirpath=" + directory + ", filename=" + name + "] not exist\n";
    }

    nimbo_test::ScratchDir dir_;
    jx_face_alignment_handle_t* handle_ = nullptr;
    std::string log_;
};

TEST(FlatInterfaceVersion, NeedsNoHandle) {
    EXPECT_STREQ(jx_face_alignment_get_version(), "v3.9.0-nimbo.5");
}

TEST_F(FlatInterfaceTest, CreatesSparseAndDenseHandles) {
    // No "type": two networks, sparse mode, the dense files never opened.
    nimbo_test::AlignmentModelDir sparse = nimbo_test::DefaultAlignmentModelDir(false);
    // The value planted here is read back from the "score" output after the forward pass below.
    sparse.networks["sparse"].outputs[0].second = {0.25f};
    ASSERT_EQ(Create(sparse), 0) << log_;
    // The fixture network runs on a crop and lists its outputs by name.
    std::vector<uint8_t> crop(3 * 112 * 112, 90);
    ASSERT_EQ(handle_->alignment->GetNetwork("sparse")->Forward(
                  krni::Mat(krni::DEVICE_ARM, krni::N8UC3, {1, 3, 112, 112}, crop.data()), 0),
              krni::KRN_OK);
    const auto outputs = handle_->alignment->GetNetwork("sparse")->GetOutputMats();
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0].first, "points");
    EXPECT_EQ(outputs[1].first, "score");
    EXPECT_EQ(outputs[1].second->GetDims(), (krni::DimsVector{1, 1}));
    EXPECT_EQ(*static_cast<const float*>(outputs[1].second->GetData()), 0.25f);
    EXPECT_EQ(outputs[2].second->GetDims(), (krni::DimsVector{1, 117}));
    // A successful creation prints nothing, and running the network did not touch log_, which was
    // filled during creation.
    EXPECT_EQ(log_, "");
    EXPECT_FLOAT_EQ(handle_->confidence_threshold, 0.88f);
    // Creation leaves the estimator empty; the 3D tests further down attach one themselves.
    EXPECT_EQ(handle_->pose_estimator, nullptr);
    EXPECT_TRUE(handle_->faces.empty());
    JXFaceAlignment& engine = *handle_->alignment;
    EXPECT_EQ(engine.GetMode(), 1);
    EXPECT_EQ(engine.GetDeviceType(), 0x20);
    EXPECT_EQ(engine.GetVersion(), "v-test");
    EXPECT_NE(engine.GetNetwork("sparse"), nullptr);
    EXPECT_NE(engine.GetNetwork("sparse5p"), nullptr);
    EXPECT_EQ(engine.GetNetwork("dense"), nullptr);
    EXPECT_EQ(engine.GetNetwork("sparse")->GetInputKind(), KRN_V1::JXKRNInstance::kInputKindGray);

    // The dense files named here do not exist, so success shows that they are not opened for type
    // "sparse". Mode 2 is then refused, while the dense handle below can switch both ways.
    sparse.config["type"] = "sparse";
    sparse.config["dense_proto"] = "absent.proto";
    sparse.config["dense_model"] = "absent.model";
    ASSERT_EQ(Create(sparse), 0) << log_;
    testing::internal::CaptureStdout();
    EXPECT_EQ(handle_->alignment->SetMode(2), -1);
    testing::internal::GetCapturedStdout();

    ASSERT_EQ(Create(nimbo_test::DefaultAlignmentModelDir(true)), 0) << log_;
    EXPECT_EQ(handle_->alignment->GetMode(), 2);
    EXPECT_EQ(handle_->alignment->GetNetwork("dense")->GetInputKind(), KRN_V1::JXKRNInstance::kInputKindDense);
    EXPECT_EQ(handle_->alignment->SetMode(1), 0);
    EXPECT_EQ(handle_->alignment->SetMode(2), 0);
}

TEST_F(FlatInterfaceTest, NetworkFailuresReturnTheEngineCode) {
    // Dense first, then sparse: a broken sparse description is the one line.
    ASSERT_EQ(Create(nimbo_test::DefaultAlignmentModelDir(true)), 0);
    // The garbage is enciphered with the right key, so deciphering yields the intended text and
    // the failure comes from reading it as a network description.
    dir_.Write("sparse.proto", nimbo_test::XteaEncipher("garbage", nimbo_test::BuiltInAlignmentKey()));
    int code = CreateFrom(dir_.Path(), "config.ini");
    EXPECT_NE(code, 0);
    // Codes 0 and -1 are both ruled out because the network engine's own error code must come
    // through, not the general failure value.
    EXPECT_NE(code, -1);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the code's digits open.
    EXPECT_EQ(log_.rfind("[E/JXFaceAlignment] [Init] [KRN] [sparse] code: 0x", 0), 0u) << log_;
    EXPECT_EQ(std::count(log_.begin(), log_.end(), '\n'), 1) << log_;

    // Descriptions under another key.
    nimbo_test::ScratchDir other;
    EXPECT_TRUE(nimbo_test::WriteAlignmentModelDir(other.Path(), nimbo_test::DefaultAlignmentModelDir(false),
                                                   JXDescriptionKey{1u, 2u, 3u, 4u}));
    // Deciphering with the wrong key produces unusable text rather than an error of its own, so
    // the failure is again reported for the sparse network.
    code = CreateFrom(other.Path(), "config.ini");
    EXPECT_NE(code, 0);
    EXPECT_EQ(log_.rfind("[E/JXFaceAlignment] [Init] [KRN] [sparse] ", 0), 0u) << log_;
    EXPECT_EQ(std::count(log_.begin(), log_.end(), '\n'), 1) << log_;
}

TEST_F(FlatInterfaceTest, ReadsTheConfigurationLineByLine) {
    nimbo_test::AlignmentModelDir layout = nimbo_test::DefaultAlignmentModelDir(false);
    ASSERT_EQ(Create(layout), 0);
    // Leaves out sparse_model and sparse_scale on purpose; each configuration below adds its own
    // variant of the missing lines.
    const std::string files =
        "sparse_proto=sparse.proto\nsparse5p_proto=sparse5p.proto\nsparse5p_model=sparse5p.model\n";
    // Blanks around '=' end up in the key and the value.
    dir_.Write("blanks.ini", files + "sparse_model = sparse.model\n");
    // The stored key is "sparse_model " with a blank, so looking up "sparse_model" finds nothing.
    // The empty name is then reported as a missing file with code -10.
    EXPECT_EQ(CreateFrom(dir_.Path(), "blanks.ini"), -10);
    EXPECT_EQ(log_, MissingLine(dir_.Path(), ""));

    // Trailing CR and blanks go, leading blanks stay; a later key wins; "=v"
    // sits under ""; "k=" and a line without '=' are skipped.
    dir_.Write("mixed.ini", files +
                                "sparse_model=missing.model\nsparse_model=sparse.model \t\r\nversion= v 1\r\n"
                                "sparse_scale=1.5abc\r\n=v\nk=\nkv\n");
    ASSERT_EQ(CreateFrom(dir_.Path(), "mixed.ini"), 0) << log_;
    const JXFaceAlignment& engine = *handle_->alignment;
    EXPECT_EQ(engine.GetVersion(), " v 1");
    // The number is read up to the first character that does not belong to it, so "1.5abc" gives
    // 1.5.
    EXPECT_EQ(engine.GetSparseScale(), 1.5f);
    EXPECT_EQ(engine.GetSparse5pScale(), 0.0f);  // absent: 0, yet creation succeeds
    EXPECT_EQ(engine.GetConfig().at(""), "v");
    EXPECT_EQ(engine.GetConfig().count("k"), 0u);
    EXPECT_EQ(engine.GetConfig().count("kv"), 0u);
    // The first value, "missing.model", would have failed creation with -10; the later line
    // replaced it before any file was opened.
    EXPECT_EQ(engine.GetConfig().at("sparse_model"), "sparse.model");
}

TEST_F(FlatInterfaceTest, JoinsPathsInsideTheModelDirectory) {
    nimbo_test::AlignmentModelDir layout = nimbo_test::DefaultAlignmentModelDir(false);
    ASSERT_EQ(Create(layout), 0);
    // A directory that already ends in a slash is accepted just like one without.
    ASSERT_EQ(CreateFrom(dir_.Path() + "/", "config.ini"), 0) << log_;
    // '\' becomes '/'.
    ASSERT_EQ(mkdir(dir_.File("sub").c_str(), 0700), 0);
    dir_.Write("sub/moved.model", nimbo_test::ReadFileBytes(dir_.File("sparse.model")));
    std::string text = nimbo_test::ReadFileBytes(dir_.File("config.ini"));
    // Appending a line is enough to redirect the model, since the last value for a key counts. The
    // cases below use the same method.
    dir_.Write("slash.ini", text + "sparse_model=sub\\moved.model\n");
    EXPECT_EQ(CreateFrom(dir_.Path(), "slash.ini"), 0) << log_;
    // An empty directory takes the names as they are.
    dir_.Write("absolute.ini", "sparse_proto=" + dir_.File("sparse.proto") + "\nsparse_model=" +
                                   dir_.File("sparse.model") + "\nsparse5p_proto=" + dir_.File("sparse5p.proto") +
                                   "\nsparse5p_model=" + dir_.File("sparse5p.model") + "\nsparse_scale=1\n");
    // With an empty directory, the configuration and the four network files are all found through
    // their absolute names.
    EXPECT_EQ(CreateFrom("", dir_.File("absolute.ini")), 0) << log_;

    // Names that leave the directory, directories and empty files.
    dir_.Write("sub/config.ini", "");
    dir_.Write("empty.model", "");
    // The last component of the scratch path lets a case leave the directory and come back to a
    // file that exists.
    const std::string base = dir_.Path().substr(dir_.Path().rfind('/') + 1);
    struct Case {
        std::string model;
        int code;
        const char* line_end;
    };
    // The first two names both lead to the real sparse.model, so their -10 comes from the ".." in
    // the name and not from a missing file. A directory is also reported as not existing, while an
    // empty file has its own code, -12.
    const Case cases[] = {
        {"../" + base + "/sparse.model", -10, "not exist\n"},
        {"sub/..\\sparse.model", -10, "not exist\n"},
        {"sub", -10, "not exist\n"},
        {"empty.model", -12, "is empty\n"},
        {"nothing.model", -10, "not exist\n"},
    };
    for (const Case& c : cases) {
        dir_.Write("case.ini", text + "sparse_model=" + c.model + "\n");
        EXPECT_EQ(CreateFrom(dir_.Path(), "case.ini"), c.code) << c.model;
        EXPECT_NE(log_.find("filename=" + c.model + "] " + c.line_end), std::string::npos) << log_;
    }
    // The configuration file follows the same rules as the model files: a directory in its place
    // gives -10, an empty file -12.
    EXPECT_EQ(CreateFrom(dir_.Path(), "sub"), -10);
    EXPECT_EQ(CreateFrom(dir_.File("sub"), "config.ini"), -12);
}

TEST_F(FlatInterfaceTest, MissingFilesStopCreation) {
    nimbo_test::AlignmentModelDir layout = nimbo_test::DefaultAlignmentModelDir(false);
    ASSERT_EQ(Create(layout), 0);
    // The directory was complete for the first creation, so the missing file is the one difference
    // behind the failure.
    std::remove(dir_.File("sparse5p.model").c_str());
    EXPECT_EQ(CreateFrom(dir_.Path(), "config.ini"), -10);
    EXPECT_EQ(log_, MissingLine(dir_.Path(), "sparse5p.model"));
    EXPECT_EQ(CreateFrom(dir_.Path(), "none.ini"), -10);

    // Null arguments are refused, nothing stored.
    jx_face_alignment_handle_t* handle = kUntouchedHandle;
    testing::internal::CaptureStdout();
    // A null place to store the handle gives -99, whereas a null directory or configuration name
    // gives the same code as a missing file.
    EXPECT_EQ(jx_face_alignment_create_handle(nullptr, dir_.Path().c_str(), "config.ini"), -99);
    EXPECT_EQ(jx_face_alignment_create_handle(&handle, nullptr, "config.ini"), -10);
    EXPECT_EQ(jx_face_alignment_create_handle(&handle, dir_.Path().c_str(), nullptr), -10);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(handle, kUntouchedHandle);
}

TEST_F(FlatInterfaceTest, RefusesUnusableNetworksAndScales) {
    struct Case {
        const char* scale;
        int code;
    };
    // Zero, negative, non-finite and empty scales are refused, and 0.5 shows that values below 1
    // are accepted.
    const Case cases[] = {{"0", -1}, {"-1", -1}, {"nan", -1}, {"inf", -1}, {"", -1}, {"0.5", 0}};
    for (const Case& c : cases) {
        nimbo_test::AlignmentModelDir layout = nimbo_test::DefaultAlignmentModelDir(false);
        layout.config["sparse_scale"] = c.scale;
        // Set to zero in all cases, including the one that succeeds, so the check must apply to
        // sparse_scale alone.
        layout.config["sparse5p_scale"] = "0";  // a five-point scale of 0 is kept
        EXPECT_EQ(Create(layout), c.code) << c.scale;
        if (c.code != 0) {
            EXPECT_EQ(log_, std::string("[E/JXFaceAlignment] [Init] sparse_scale must be a number above 0, got \"") +
                                c.scale + "\"\n");
        }
    }
    // The dense crop has three planes.
    nimbo_test::AlignmentModelDir gray_dense = nimbo_test::DefaultAlignmentModelDir(true);
    // The description itself is well formed, so the network loads and it is the later check of the
    // channel count that refuses it with -1.
    gray_dense.networks["dense"].input_dims = {1, 1, 64, 64};
    EXPECT_EQ(Create(gray_dense), -1);
    EXPECT_EQ(log_, "[E/JXFaceAlignment] [Init] network [dense] input has 1 channels, 3 expected\n");
}

TEST_F(FlatInterfaceTest, DestroyFreesFacesAndEstimator) {
    // Destroying null must be harmless, because callers may clean up after a failed creation.
    jx_face_alignment_destroy_handle(nullptr);
    ASSERT_EQ(Create(nimbo_test::DefaultAlignmentModelDir(false)), 0);
    // Faces are added directly, one with points and one without, so destruction has nested storage
    // to free without running an alignment.
    handle_->faces.emplace(7, FaceTrackState(1));
    handle_->faces.at(7).sparse_shape = nimbo_test::SyntheticSparseShape();
    handle_->faces.emplace(9, FaceTrackState(2));
    handle_->pose_estimator = std::make_unique<PoseEstimator>();
    Release();  // ASan reports anything left
}

TEST_F(FlatInterfaceTest, FaceShape3DNeedsAPoseEstimator) {
    jx_face_shape_3d_t result;
    // The byte pattern stands for old caller data: comparing against the copy reveals even a
    // single byte written by a refused call.
    std::memset(&result, 0x5a, sizeof(result));
    jx_face_shape_3d_t untouched = result;
    const jx_face_shape_t shape = nimbo_test::NumberedFaceShape(nimbo_test::kSparseShapeCounts);
    EXPECT_EQ(jx_face_alignment_get_face_shape_3d(nullptr, true, &result, 500.0f, 320.0f, 240.0f, shape), -99);
    ASSERT_EQ(Create(nimbo_test::DefaultAlignmentModelDir(false)), 0);
    // The handle is valid here but has no estimator, which gives the same -99 as a null handle.
    EXPECT_EQ(jx_face_alignment_get_face_shape_3d(handle_, true, &result, 500.0f, 320.0f, 240.0f, shape), -99);
    EXPECT_EQ(std::memcmp(&result, &untouched, sizeof(result)), 0);

    // Attached, no model loaded: the default estimate.
    handle_->pose_estimator = std::make_unique<PoseEstimator>();
    testing::internal::CaptureStdout();
    // Without a loaded model the call still succeeds and fills the result with defaults, so
    // callers cannot tell this from the return code; the printed line is the sign of it.
    ASSERT_EQ(jx_face_alignment_get_face_shape_3d(handle_, true, &result, 500.0f, 320.0f, 240.0f, shape), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: pose estimate not global init.\n");
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(result.pose_matrix, identity, sizeof(identity)), 0);
    // Comparing with == accepts negative zero, which a byte comparison like the one for the matrix
    // would reject.
    EXPECT_EQ(result.angles[0] == 0.0f && result.angles[1] == 0.0f && result.angles[2] == 0.0f, true);
    EXPECT_EQ(result.vertices[999][2], 0.0f);

    jx_face_shape_t no_points = shape;
    std::memset(no_points.counts, 0, sizeof(no_points.counts));
    // The reference is renewed because the successful call above replaced the pattern. The refused
    // call must leave that last good estimate alone.
    std::memcpy(&untouched, &result, sizeof(result));
    testing::internal::CaptureStdout();
    EXPECT_EQ(jx_face_alignment_get_face_shape_3d(handle_, true, &result, 500.0f, 320.0f, 240.0f, no_points), -110);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[E/JXFaceAlignment] [jx_face_alignment_get_face_shape_3d] Get Face Shape 3D with wrong pts num : 0\n");
    EXPECT_EQ(std::memcmp(&result, &untouched, sizeof(result)), 0);
    // A null result gives -99 even though the handle, its estimator and the shape are usable.
    EXPECT_EQ(jx_face_alignment_get_face_shape_3d(handle_, true, nullptr, 500.0f, 320.0f, 240.0f, shape), -99);
}

TEST_F(FlatInterfaceTest, FaceShape3DOnALoadedModelMatchesTheEstimator) {
    // The model is installed for the lifetime of this object, so it has to stay in scope until
    // both computations are done.
    nimbo_test::ScopedPoseModel model(nimbo_test::MakeSyntheticPoseModel(20));
    ASSERT_TRUE(model.Loaded());
    ASSERT_EQ(Create(nimbo_test::DefaultAlignmentModelDir(false)), 0);
    handle_->pose_estimator = std::make_unique<PoseEstimator>();
    const jx_face_shape_t shape = nimbo_test::NumberedFaceShape(nimbo_test::kDenseShapeCounts);
    jx_face_shape_3d_t through_handle, direct;
    // Both results are zeroed first, so bytes the computation does not write, padding included,
    // are equal in the comparison at the end.
    std::memset(&through_handle, 0, sizeof(through_handle));
    std::memset(&direct, 0, sizeof(direct));
    // The direct call takes the same flag, camera values and shape; equal bytes show that going
    // through the handle adds no change of its own.
    ASSERT_EQ(jx_face_alignment_get_face_shape_3d(handle_, false, &through_handle, 800.0f, 400.0f, 500.0f, shape), 0);
    ASSERT_EQ(ComputeFaceShape3D(false, &direct, 800.0f, 400.0f, 500.0f, shape), 0);
    EXPECT_EQ(std::memcmp(&through_handle, &direct, sizeof(direct)), 0);
}

TEST(FlatInterfaceGuard, ExceptionBecomesMinusOneAndReleasesTheLock) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(JXGuardedCall("jx_face_alignment_align", []() -> int { throw std::runtime_error("boom"); }), -1);
    // A thrown int carries no message text, so the log says "unknown" where a standard exception
    // gives its own message.
    EXPECT_EQ(JXGuardedCall("jx_face_alignment_track", []() -> int { throw 7; }), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[E/JXFaceAlignment] [jx_face_alignment_align] exception: boom\n"
              "[E/JXFaceAlignment] [jx_face_alignment_track] exception: unknown\n");
    // Taking the lock succeeds only if both guarded calls released it while the exceptions
    // unwound. Otherwise later calls on the interface would block forever.
    ASSERT_TRUE(g_jx_face_alignment_mutex.try_lock());
    g_jx_face_alignment_mutex.unlock();
}
