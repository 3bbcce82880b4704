/*
 * Checks how the face SDK turns a model config into detector, alignment and 3D folders, and how
 * its parameters, setters and entry points answer. The fake libraries record the folders they are
 * asked to open and can be told to fail, so a test compares paths and return codes without real
 * models. In each test the fakes and the script are created before the SDK and so outlive it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "sdk/detectors/face_detect_result.h"
#include "sdk/detectors/jxkrn_face_sdk.h"
#include "sdk/foundation/image_data.h"
#include "support/fake_face_libraries.h"
#include "support/key_point_capture.h"
#include "support/scratch_dir.h"
#include "support/scripted_face_pipeline.h"

namespace {

using vqailib::JXKRNFaceSDK;

// One folder layout and its outcome. A row expecting 0 is checked against the folders the
// libraries opened, any other row against the log and the absence of an alignment.
struct FaceSdkSetupCase {
    const char* name;
    const char* root_leaf;          // "" : the scratch folder itself is the root
    const char* alignment_config;   // file written into the alignment folder
    const char* expect_align;       // created "dir|name", relative to the face root
    int expect;
};

TEST(JXKRNFaceSDKSetupTest, ResolvesLevelAndDirectories) {
    // For "middle folder" the root passed in is <scratch>/middle, but the expected paths lie
    // directly under <scratch>: the last folder name gives the level and its parent holds the
    // models. "level file missing" asks for the same level, finds only config_dense.ini and takes
    // that.
    const FaceSdkSetupCase cases[] = {
        {"middle folder", "middle", "config_dense_small.ini", "face-alignment-v390|config_dense_small.ini", 0},
        {"only sparse", "", "config_sparse_small.ini", "face-alignment-v390|config_sparse_small.ini", 0},
        {"upper case level", "High", "config_dense.ini", "face-alignment-v390|config_dense.ini", 0},
        {"level file missing", "middle", "config_dense.ini", "face-alignment-v390|config_dense.ini", 0},
        {"nothing to load", "", "", "", -10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New fakes for each row, so that exactly one created alignment and one 3D model can be
        // asserted.
        nimbo_test::FakeFaceLibraries libs;
        nimbo_test::ScratchDir scratch;
        nimbo_test::KeyPointCapture log;
        nimbo_test::WriteFaceModelRoot(scratch.Path(), c.alignment_config);
        std::string root = scratch.Path();
        if (*c.root_leaf != '\0') {
            root += std::string("/") + c.root_leaf;
            // The level folder exists but stays empty; the models were written to its parent.
            std::filesystem::create_directories(root);
        }
        auto script = std::make_shared<nimbo_test::FaceDetectScript>();
        JXKRNFaceSDK sdk(nullptr);
        nimbo_test::UseScriptedFacePipeline(&sdk, script);
        vqailib::SDKModelConfig config;
        config.map["root-path"] = root;
        EXPECT_EQ(sdk.SetupWithModel(config), c.expect);
        if (c.expect == 0) {
            ASSERT_EQ(libs.created_align.size(), 1u);
            EXPECT_EQ(libs.created_align[0], scratch.Path() + "/" + c.expect_align);
            ASSERT_EQ(libs.created_3d.size(), 1u);
            EXPECT_EQ(libs.created_3d[0], scratch.Path() + "/Obex3DMM.bundle/");
            EXPECT_EQ(libs.smooth_calls, 1);
        } else {
            EXPECT_TRUE(log.Contains("[Face] MODEL NOT EXIST:"));
            EXPECT_TRUE(libs.created_align.empty());
        }
    }
}

TEST(JXKRNFaceSDKSetupTest, ExplicitDirectoriesAndFailures) {
    nimbo_test::FakeFaceLibraries libs;
    nimbo_test::ScratchDir scratch;
    std::filesystem::create_directories(scratch.File("align"));
    scratch.Write("align/config_dense.ini", "type=dense\n");
    auto script = std::make_shared<nimbo_test::FaceDetectScript>();
    JXKRNFaceSDK sdk(nullptr);
    nimbo_test::UseScriptedFacePipeline(&sdk, script);

    vqailib::SDKModelConfig none;
    // A config without any folder is refused with -10, whereas a folder that is known but fails to
    // load gives -1000 below.
    EXPECT_EQ(sdk.SetupWithModel(none), -10);

    vqailib::SDKModelConfig config;
    // This folder is never created. Set-up still succeeds, because the three specific keys below
    // decide the paths.
    config.map["face-root"] = scratch.File("elsewhere");
    config.map["face-detector"] = scratch.File("det");
    config.map["face-alignment"] = scratch.File("align");
    config.map["face-3d"] = scratch.File("3d");
    EXPECT_EQ(sdk.SetupWithModel(config), 0);
    EXPECT_EQ(libs.created_align.back(), scratch.File("align") + "|config_dense.ini");
    EXPECT_EQ(libs.created_3d.back(), scratch.File("3d") + "/");

    // Detector, alignment and 3D model fail in turn. Each result is put back before the next one
    // is set, so every -1000 has a single cause.
    script->setup_result = -22;
    EXPECT_EQ(sdk.SetupWithModel(config), -1000);
    script->setup_result = 0;
    libs.create_align_result = -10;
    EXPECT_EQ(sdk.SetupWithModel(config), -1000);
    libs.create_align_result = 0;
    libs.create_3d_result = -1;
    EXPECT_EQ(sdk.SetupWithModel(config), -1000);
}

TEST(JXKRNFaceSDKSetupTest, ParametersAndSetters) {
    nimbo_test::FakeFaceLibraries libs;
    nimbo_test::ScratchDir scratch;
    auto script = std::make_shared<nimbo_test::FaceDetectScript>();
    auto sdk = nimbo_test::MakeScriptedFaceSdk(scratch.Path(), script);
    ASSERT_TRUE(sdk);
    vqailib::JXFaceSDKParam* p = sdk->GetSDKParam();
    EXPECT_EQ(p->max_detect_interval, 15);
    EXPECT_FLOAT_EQ(p->camera_fov, 60.0f);
    p->enable_3d = 0;
    p->max_face_count = 2;
    p->sync_detect = true;
    p->camera_fov = 30.0f;
    // The reset keeps enable_3d and max_face_count but returns sync_detect and camera_fov to their
    // defaults. The pointer taken before it stays usable.
    sdk->ResetSDKParam();
    EXPECT_EQ(p->enable_3d, 0);
    EXPECT_EQ(p->max_face_count, 2);
    EXPECT_FALSE(p->sync_detect);
    EXPECT_FLOAT_EQ(p->camera_fov, 60.0f);

    // Set-up already makes a smoothing call of its own, so the checks count from here.
    const int smooth_after_setup = libs.smooth_calls;
    sdk->SetFace3dSmoothStrength(0.0f);
    EXPECT_EQ(libs.smooth_calls, smooth_after_setup);
    // NaN differs even from itself, so a repeated NaN cannot pass for an unchanged strength: both
    // calls reach the library, hence + 2.
    sdk->SetFace3dSmoothStrength(NAN);
    sdk->SetFace3dSmoothStrength(NAN);
    EXPECT_EQ(libs.smooth_calls, smooth_after_setup + 2);

    sdk->SetFaceTrackRefineEnable(true);
    // Switching refinement on makes no library call here; switching it off sets mode 1.
    EXPECT_EQ(libs.set_mode_calls, 0);
    sdk->SetFaceTrackRefineEnable(false);
    EXPECT_EQ(libs.last_mode, 1);
    EXPECT_EQ(sdk->SetBlendShapeNamesEnum({1, 2, 3}), 3);
    JXKRNFaceSDK bare(nullptr);
    EXPECT_EQ(bare.SetBlendShapeNamesStr({"a"}), -1);
    EXPECT_EQ(sdk->CleanupModelData(), 0);
    EXPECT_EQ(sdk->ClearCachedData(), 0);
    // One reset of each kind after both calls together, so cleanup and clearing do not each cause
    // one.
    EXPECT_EQ(libs.reset_calls, 1);
    EXPECT_EQ(libs.face3d_reset_calls, 1);
}

TEST(JXKRNFaceSDKSetupTest, ForwardPicksImageAndResult) {
    nimbo_test::FakeFaceLibraries libs;
    nimbo_test::ScratchDir scratch;
    auto script = std::make_shared<nimbo_test::FaceDetectScript>();
    script->rects = {{10, 10, 40, 40}};
    auto sdk = nimbo_test::MakeScriptedFaceSdk(scratch.Path(), script);
    ASSERT_TRUE(sdk);
    // Without this the first Forward could return before its detection had finished, with no
    // faces.
    sdk->GetSDKParam()->sync_detect = true;
    std::vector<unsigned char> pixels(64 * 64 * 4, 128);
    vqailib::VQImageData image;
    vqailib::VQImageDataCreate(&image, pixels.data(), vqailib::VQ_FORMAT_BGRA, 64, 64, 0);
    vqailib::FaceDetectResult result;
    // The first call lacks an image and the second a result; both give -101.
    EXPECT_EQ(sdk->Forward({}, {{"output", &result}}, 0), -101);
    EXPECT_EQ(sdk->Forward({{"frame", &image}}, {}, 0), -101);
    EXPECT_EQ(sdk->Forward({{"frame", &image}}, {{"faces", &result}}, 0), 0);
    EXPECT_EQ(result.faces.size(), 1u);
    // The cast selects the overload for image pointers. A null image gives -101, but an image
    // object without pixels gives -21.
    EXPECT_EQ(sdk->ProcessData(static_cast<vqailib::VQImageData*>(nullptr), &result, 0), -101);
    vqailib::VQImageData empty;
    EXPECT_EQ(sdk->ProcessData(&empty, &result, 0), -21);
}

TEST(JXKRNFaceSDKSetupTest, StillImageFactory) {
    nimbo_test::FakeFaceLibraries libs;
    nimbo_test::ScratchDir scratch;
    // A missing model folder yields a null pointer, so callers must test the result before using
    // it.
    EXPECT_EQ(vqailib::CreateStillImageFaceDetecter(scratch.File("missing")), nullptr);
    EXPECT_EQ(vqailib::GetFaceAlignmentConfigName("verylow"), "config_sparse_small.ini");
    // An unknown level does not fail: it falls back to config_dense.ini, or to the second argument
    // if one is passed.
    EXPECT_EQ(vqailib::GetFaceAlignmentConfigName("unknown"), "config_dense.ini");
    EXPECT_EQ(vqailib::GetFaceAlignmentConfigName("unknown", "x.ini"), "x.ini");
}

}  // namespace
