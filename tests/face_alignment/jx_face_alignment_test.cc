#include "face_alignment/jx_face_alignment.h"

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/face_shapes.h"

namespace {

using Config = std::map<std::string, std::string>;

}  // namespace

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
    const Case cases[] = {
        {"1.5", 1.5f}, {"  \t2.25", 2.25f}, {"3.5px", 3.5f}, {"abc", 0.0f}, {"", 0.0f}, {"+1e1", 10.0f},
        {"-0.5", -0.5f},
    };
    for (const Case& c : cases) {
        JXFaceAlignment engine(Config{{"version", "v3.9"}, {"sparse_scale", c.text}, {"dense_scale", c.text}});
        EXPECT_EQ(engine.GetVersion(), "v3.9");
        EXPECT_FLOAT_EQ(engine.GetSparseScale(), c.value) << c.text;
        EXPECT_FLOAT_EQ(engine.GetDenseScale(), c.value) << c.text;
        EXPECT_EQ(engine.GetSparse5pScale(), 0.0f);
        EXPECT_EQ(engine.GetConfig().at("sparse_scale"), c.text);
    }
}

TEST(JXFaceAlignmentTest, ScalesIgnoreADecimalCommaLocale) {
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
    const bool comma = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    unsetenv("LOCPATH");
    std::filesystem::remove_all(root);
    if (!comma) {
        GTEST_SKIP() << "no locale with a decimal comma could be made";
    }
    const double host_reading = std::atof("1.5");
    JXFaceAlignment engine(Config{{"sparse_scale", "1.5"}});
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(host_reading, 1.0);  // the host locale would cut the number short
    EXPECT_FLOAT_EQ(engine.GetSparseScale(), 1.5f);
}

TEST(JXFaceAlignmentTest, ModeSetters) {
    JXFaceAlignment sparse(Config{{"type", "sparse"}});
    JXFaceAlignmentTestAccess::AddNetworkName(sparse, "dense");
    EXPECT_EQ(sparse.SetMode(2), -1);  // the type rules dense mode out
    JXFaceAlignment no_network(Config{{"type", "dense"}});
    testing::internal::CaptureStdout();
    EXPECT_EQ(no_network.SetMode(2), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[E/JXFaceAlignment] [SetMode] Not Support Dense Mode, Failed\n");

    JXFaceAlignment dense(Config{{"type", "dense"}});
    JXFaceAlignmentTestAccess::AddNetworkName(dense, "dense");
    EXPECT_EQ(dense.SetMode(2), 0);
    EXPECT_EQ(dense.GetMode(), 2);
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
