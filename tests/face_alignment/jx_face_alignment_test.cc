/*
 * Checks how the alignment engine turns its string configuration into scales, modes and reference
 * shapes. The parsing and setter tests build the engine straight from a config map, with no model
 * files behind it, and register a network name through the test access class where a setter looks
 * for one. The reference shape test goes through a complete handle instead, because the shapes
 * depend on the input sizes of the loaded networks; it maps the normalised points back to crop
 * pixels before comparing them.
 */
#include "face_alignment/jx_face_alignment.h"

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "face_alignment/jx_face_alignment_handle.h"
#include "face_alignment/reference_shape_tables.h"
#include "support/alignment_model_dir.h"
#include "support/face_shapes.h"
#include "support/scratch_dir.h"

namespace {

using Config = std::map<std::string, std::string>;

// Points of a reference shape back in crop pixels.
std::vector<cv::Point2f> DenormalisedReference(const JXReferenceShape& shape) {
    // Inverts the normalisation: a stored point is (pixel - mean) / scale, so a stored (0, 0)
    // comes back as the mean itself.
    std::vector<cv::Point2f> points;
    for (const cv::Point2f& p : shape.points) {
        points.push_back(p * shape.scale + shape.mean);
    }
    return points;
}

// A handle made from the default model directory with this sparse scale.
jx_face_alignment_handle_t* ReferenceTestHandle(bool dense, const char* sparse_scale) {
    // The checks here are EXPECT because ASSERT needs a void function. After a failed creation the
    // caller still gets a pointer and has to test it for null. The caller also owns the handle and
    // must destroy it.
    nimbo_test::ScratchDir dir;
    nimbo_test::AlignmentModelDir layout = nimbo_test::DefaultAlignmentModelDir(dense);
    layout.config["sparse_scale"] = sparse_scale;
    EXPECT_TRUE(nimbo_test::WriteAlignmentModelDir(dir.Path(), layout, nimbo_test::BuiltInAlignmentKey()));
    jx_face_alignment_handle_t* handle = nullptr;
    EXPECT_EQ(jx_face_alignment_create_handle(&handle, dir.Path().c_str(), nimbo_test::kAlignmentConfigName), 0);
    return handle;
}

}  // namespace

// A key absent from the map falls back to a default instead of failing, so an empty map is a valid
// configuration.
TEST(JXFaceAlignmentTest, ConstructionReadsVersionAndScales) {
    JXFaceAlignment defaults({});
    EXPECT_EQ(defaults.GetVersion(), "");
    EXPECT_EQ(defaults.GetSparseScale(), 0.0f);
    EXPECT_EQ(defaults.GetMode(), 1);
    EXPECT_EQ(defaults.GetMergeMode(), 1);
    EXPECT_FLOAT_EQ(defaults.GetVisibilityThreshold(), 0.7f);
    EXPECT_EQ(defaults.GetDeviceType(), 0);

    struct Case {
        const char* text;
        float value;
    };
    // Parsing skips leading blanks, takes the longest numeric prefix and gives 0 when there is
    // none: "3.5px" reads 3.5, "abc" reads 0 and "+1e1" reads 10.
    const Case cases[] = {
        {"1.5", 1.5f}, {"  \t2.25", 2.25f}, {"3.5px", 3.5f}, {"abc", 0.0f}, {"", 0.0f}, {"+1e1", 10.0f},
        {"-0.5", -0.5f},
    };
    for (const Case& c : cases) {
        JXFaceAlignment engine(Config{{"version", "v3.9"}, {"sparse_scale", c.text}, {"dense_scale", c.text}});
        EXPECT_EQ(engine.GetVersion(), "v3.9");
        EXPECT_FLOAT_EQ(engine.GetSparseScale(), c.value) << c.text;
        EXPECT_FLOAT_EQ(engine.GetDenseScale(), c.value) << c.text;
        // The map has no key for this scale, so it stays 0 whatever the other two hold.
        EXPECT_EQ(engine.GetSparse5pScale(), 0.0f);
        EXPECT_EQ(engine.GetConfig().at("sparse_scale"), c.text);
    }
}

TEST(JXFaceAlignmentTest, ScalesIgnoreADecimalCommaLocale) {
    // Copied into a string because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // A locale of nothing but a decimal comma, built where localedef exists.
    char dir_template[] = "/tmp/nimbo_locale_XXXXXX";
    const char* dir = mkdtemp(dir_template);
    ASSERT_NE(dir, nullptr);
    const std::string root(dir);
    std::ofstream(root + "/comma.def") << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\nLC_NUMERIC\n"
                                       << "decimal_point \"<U002C>\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n";
    const std::string command =
        "localedef -c -i " + root + "/comma.def -f ANSI_X3.4-1968 " + root + "/comma >/dev/null 2>&1";
    (void)std::system(command.c_str());
    setenv("LOCPATH", root.c_str(), 1);
    // A failed localedef run shows up here as a null return. That leaves the current locale
    // unchanged, so the skip below has nothing to restore.
    const bool comma = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    unsetenv("LOCPATH");
    std::filesystem::remove_all(root);
    if (!comma) {
        GTEST_SKIP() << "no locale with a decimal comma could be made";
    }
    // Both numbers are read while the comma locale is active. atof stops at the point and gives 1,
    // which proves the locale took effect before the engine's own reading is judged.
    const double host_reading = std::atof("1.5");
    JXFaceAlignment engine(Config{{"sparse_scale", "1.5"}});
    // Restored ahead of the checks: the numeric locale belongs to the whole process and would
    // otherwise leak into later tests.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(host_reading, 1.0);  // the host locale would cut the number short
    EXPECT_FLOAT_EQ(engine.GetSparseScale(), 1.5f);
}

TEST(JXFaceAlignmentTest, ModeSetters) {
    JXFaceAlignment sparse(Config{{"type", "sparse"}});
    JXFaceAlignmentTestAccess::AddNetworkName(sparse, "dense");
    EXPECT_EQ(sparse.SetMode(2), -1);  // the type rules dense mode out
    // Here the type allows dense mode but no network named "dense" is registered, and that alone
    // is enough for -1.
    JXFaceAlignment no_network(Config{{"type", "dense"}});
    testing::internal::CaptureStdout();
    EXPECT_EQ(no_network.SetMode(2), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[E/JXFaceAlignment] [SetMode] Not Support Dense Mode, Failed\n");

    JXFaceAlignment dense(Config{{"type", "dense"}});
    JXFaceAlignmentTestAccess::AddNetworkName(dense, "dense");
    EXPECT_EQ(dense.SetMode(2), 0);
    EXPECT_EQ(dense.GetMode(), 2);
    // Values other than 1 and 2 give -2, distinct from the -1 of an unsupported mode, and leave
    // the earlier mode in force.
    for (int wrong : {0, 3, -1}) {
        EXPECT_EQ(dense.SetMode(wrong), -2) << wrong;
        EXPECT_EQ(dense.GetMode(), 2);
    }
    EXPECT_EQ(dense.SetMode(1), 0);
    EXPECT_EQ(dense.GetMode(), 1);

    testing::internal::CaptureStdout();
    EXPECT_EQ(dense.SetMergeMode(0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[E/JXFaceAlignment] [SetMergeMode] Wrong Merge Mode\n");
    EXPECT_EQ(dense.GetMergeMode(), 1);
    EXPECT_EQ(dense.SetMergeMode(2), 0);
    EXPECT_EQ(dense.GetMergeMode(), 2);
}

TEST(JXFaceAlignmentTest, ReferenceShapesFollowTheNetworkInputs) {
    // Sparse input 112 high, dense 64.
    std::unique_ptr<jx_face_alignment_handle_t, void (*)(jx_face_alignment_handle_t*)> one(
        ReferenceTestHandle(false, "1"), jx_face_alignment_destroy_handle);
    std::unique_ptr<jx_face_alignment_handle_t, void (*)(jx_face_alignment_handle_t*)> two(
        ReferenceTestHandle(true, "2"), jx_face_alignment_destroy_handle);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    const JXFaceAlignment& g1 = *one->alignment;
    const JXFaceAlignment& g2 = *two->alignment;

    const JXReferenceShape& five = g1.GetReference5p();
    EXPECT_FLOAT_EQ(five.mean.x, 56.0f);
    EXPECT_NEAR(five.mean.y, 0.4427083f * 112.0f, 1e-4);
    double sum_x = 0.0, sum_y = 0.0, squares = 0.0;
    for (const cv::Point2f& p : five.points) {
        sum_x += p.x;
        sum_y += p.y;
        squares += p.x * p.x + p.y * p.y;
    }
    EXPECT_NEAR(sum_x, 0.0, 1e-5);
    EXPECT_NEAR(sum_y, 0.0, 1e-5);
    // Five points make ten coordinates, so this is their mean square, which the normalisation
    // brings to 1.
    EXPECT_NEAR(squares / 10.0, 1.0, 1e-5);
    const std::vector<cv::Point2f> at_one = DenormalisedReference(five);
    const std::vector<cv::Point2f> at_two = DenormalisedReference(g2.GetReference5p());
    ASSERT_EQ(at_one.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(at_one[i].x, kReference5pTable[i].x * 112.0f, 1e-3) << i;
        EXPECT_NEAR(at_one[i].y, kReference5pTable[i].y * 112.0f, 1e-3) << i;
        // Scale 2: half way towards the crop centre.
        EXPECT_NEAR(at_two[i].x, (at_one[i].x + 56.0f) * 0.5f, 1e-3) << i;
        EXPECT_NEAR(at_two[i].y, (at_one[i].y + 56.0f) * 0.5f, 1e-3) << i;
    }

    // The sparse shape ignores the scale; the 76-point shape exists in dense
    // mode only and follows the dense input.
    const std::vector<cv::Point2f> sparse = DenormalisedReference(g2.GetReference117());
    ASSERT_EQ(sparse.size(), 117u);
    // Had the sparse scale of 2 been applied, this point would lie at (112 + 56) / 2 = 84.
    EXPECT_NEAR(sparse[96].y, 112.0f, 1e-3);
    EXPECT_NEAR(sparse[40].x, 40.455f, 1e-3);
    EXPECT_TRUE(g1.GetReference76().points.empty());
    const std::vector<cv::Point2f> dense = DenormalisedReference(g2.GetReference76());
    ASSERT_EQ(dense.size(), 76u);
    EXPECT_NEAR(dense[57].y, 64.0f, 1e-3);
    EXPECT_NEAR(dense[8].x, 64.0f, 1e-3);
}
