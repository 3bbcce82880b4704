/*
 * Checks how a text table of 52 rows becomes per-weight filters and how each frame's weights pass
 * through them. Configuration comes first: loadConfig parses the text or file, init validates it
 * and derives the windows, and only then does nextFrame accept weights. Each face id owns a
 * TemporalFilter in the filters map, and a key table decides which faces are forgotten. nextFrame
 * edits the caller's weights in place, so the tests compare the same array before and after.
 */
#include "3DFaceLib/VQFace3DPostprocess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/face83_shapes.h"
#include "support/scratch_dir.h"

namespace {

using nimbo_test::Eyes83;

// These indices address both a row of the table and a position in the 52 weights.
constexpr int kJawOpen = 19;
constexpr int kBlinkLeft = 22;

// A 52-row table in text; row `bad` (if any) gets `bad_row` instead.
std::string Table(int rows, int bad = -1, const std::string& bad_row = "") {
    // Every row has eight numbers, the second being the window that init stores in windows. The
    // default bad of -1 matches no row, so a plain call gives a valid table.
    std::string text;
    for (int j = 0; j < rows; ++j)
        text += j == bad ? bad_row + "\n" : std::to_string(j) + " 5 4.0 1.0 1.0 0.0 1.0 1.0\n";
    return text;
}

TEST(VQFace3DPostprocessConfigTest, MissingConfigurationsGiveTheDefaultTable) {
    VQFace3DPostprocess plain;
    plain.loadConfig(nullptr);
    ASSERT_EQ(plain.table.size(), 52u);
    EXPECT_EQ(plain.table[0], (std::vector<float>{0, 5, 0.4f, 1, 1, 0, 1, 1}));
    EXPECT_EQ(plain.table[kBlinkLeft][2], 2.5f);
    EXPECT_EQ(plain.table[kJawOpen][2], 4.0f);
    const std::string text = VQFace3DPostprocess::DefaultConfigText();
    // rfind with position 0 can match only at the very start, so this tests the prefix without
    // searching the whole text.
    EXPECT_EQ(text.rfind("\n    ## Version Internal52ex_v_0_0_8\n    # VQAppleBlendshapeName order\n", 0), 0u);
    EXPECT_NE(text.find("\n    51 5 2.5 1.0 1.0 0.0 1.0 1.0 #VQApple_eyeWideRight\n    "), std::string::npos);

    VQFace3DPostprocess missing;
    // The failed open reports on stdout, so the output is captured to check the message. The table
    // then falls back to the same default as a null argument.
    testing::internal::CaptureStdout();
    missing.loadConfig("/no/such/configVEE.txt");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vee_open the file is error!\n");
    EXPECT_EQ(missing.table, plain.table);
}

TEST(VQFace3DPostprocessConfigTest, CommentsEndLinesAndFilesDropHashLines) {
    VQFace3DPostprocess text;
    text.loadConfig("1 2 3 4 5 6 7 8 #c 9\n\n   \n");
    EXPECT_EQ(text.table, (std::vector<std::vector<float>>{{1, 2, 3, 4, 5, 6, 7, 8}}));
    VQFace3DPostprocess tiny;
    tiny.loadConfig("7x");  // too short for a file name: text
    EXPECT_EQ(tiny.table, (std::vector<std::vector<float>>{{7}}));

    nimbo_test::ScratchDir dir;
    VQFace3DPostprocess file;
    file.loadConfig(dir.Write("configVEE.txt", "#0 1 2\n   #x 1\n1 2 #c 3\nx 4\n").c_str());
    // The two hash lines leave no row, the trailing comment cuts its line to two numbers, and a
    // word that is not a number reads as 0.
    EXPECT_EQ(file.table, (std::vector<std::vector<float>>{{1, 2}, {0, 4}}));

    EXPECT_EQ(strSplit("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
}

TEST(VQFace3DPostprocessConfigTest, InitNeedsFiftyTwoFullRows) {
    VQFace3DPostprocess good;
    EXPECT_EQ(good.init(Table(52).c_str(), 3), 0);
    EXPECT_EQ(good.windows, std::vector<int>(52, 5));
    EXPECT_EQ(good.lru.capacity, 3);
    VQFace3DPostprocess short_table;
    // Too few rows and a row with too few numbers give the same code, and a refused table leaves
    // windows empty.
    EXPECT_EQ(short_table.init(Table(51).c_str(), 3), -4);
    VQFace3DPostprocess short_row;
    EXPECT_EQ(short_row.init(Table(52, 7, "7 5 4.0").c_str(), 3), -4);
    EXPECT_TRUE(short_row.windows.empty());
}

class VQFace3DPostprocessTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a post that was
    // not initialised.
    void SetUp() override { ASSERT_EQ(post.init(nullptr, 200), 0); }

    // One frame of face `id` with every weight at `value`.
    std::vector<float> Frame(float value, int id = 1, int use_filter = 1) {
        std::vector<float> weights(52, value);
        EXPECT_TRUE(post.nextFrame(weights.data(), Eyes83(), id, use_filter));
        return weights;
    }

    VQFace3DPostprocess post;
};

TEST_F(VQFace3DPostprocessTest, SteadyWeightsAverageOverTheWindowAfterItFills) {
    for (int frame = 1; frame <= 5; ++frame) {
        // The first five frames fill the window and come back unchanged. Entry 45 is the
        // exception: it is recomputed from the eye landmarks, so the 0.5 passed in is replaced.
        const std::vector<float> w = Frame(0.5f);
        EXPECT_EQ(w[kJawOpen], 0.5f) << frame;
        EXPECT_EQ(w[kBlinkLeft], 0.5f) << frame;
        EXPECT_EQ(w[45], 0.f) << frame;  // centred pupils: no eye look
    }
    std::vector<float> w = Frame(0.5f);
    // Five samples of 0.5 sum to 2.5, and the divisor is 5.0001 rather than 5, so a steady 0.5
    // settles at about 0.49999.
    EXPECT_FLOAT_EQ(w[kJawOpen], 2.5f / 5.0001f);
    EXPECT_FLOAT_EQ(w[kBlinkLeft], 2.5f / 5.0001f);

    // A jump is followed closely; values leave clamped to [0, 1].
    w = Frame(1.0f);
    // A plain mean over five frames, four at 0.5 and one at 1.0, would give 0.6. Passing 0.9 shows
    // that the newest value weighs far more after a jump.
    EXPECT_GT(w[kJawOpen], 0.9f);
    EXPECT_LT(w[kJawOpen], 1.0f);
    w = Frame(3.0f);
    EXPECT_LE(w[kJawOpen], 1.0f);
    w = Frame(-2.0f);
    EXPECT_EQ(w[kJawOpen], 0.f);
}

TEST_F(VQFace3DPostprocessTest, UnfilteredFramesStillCountInTheFaceMemory) {
    post.SetLRUCapacity(2);
    Frame(0.5f, 1);
    const std::vector<float> w = Frame(0.7f, 2, 0);
    EXPECT_EQ(w[kJawOpen], 0.7f);
    // The frame for face 2 skipped filtering, so no sample was counted, yet its entry exists and
    // takes a place in the table. That is why face 3 pushes out face 1 at capacity 2.
    EXPECT_EQ(post.filters.at(2).counts, std::vector<int>(52, 0));
    Frame(0.5f, 3);
    EXPECT_EQ(post.filters.count(1), 0u);
    EXPECT_EQ(post.filters.count(2), 1u);

    post.reset();
    Frame(0.5f, 0);
    Frame(0.5f, 4);
    Frame(0.5f, 5);  // evicts face 0, whose filter stays
    EXPECT_EQ(post.filters.count(0), 1u);
}

TEST_F(VQFace3DPostprocessTest, ShortLandmarksAreRefusedWithoutChange) {
    std::vector<float> weights(52, 0.5f);
    // One point short of the 83 expected. Refusal must happen before any state is touched, as the
    // empty filters and the zero counter below confirm.
    EXPECT_FALSE(post.nextFrame(weights.data(), std::vector<cv::Point2f>(82), 1, 1));
    EXPECT_FALSE(post.nextFrame(nullptr, Eyes83(), 1, 1));
    EXPECT_EQ(weights, std::vector<float>(52, 0.5f));
    EXPECT_TRUE(post.filters.empty());
    EXPECT_EQ(post.frameCounter, 0);
    VQFace3DPostprocess uninitialised;
    EXPECT_FALSE(uninitialised.nextFrame(weights.data(), Eyes83(), 1, 1));
}

TEST_F(VQFace3DPostprocessTest, FrameCounterWrapsAtItsLimit) {
    const TemporalFilter filter = post.CreateTemporal();
    // Only three ids are reused, so the counter follows calls rather than faces: 10001 calls end
    // at 1.
    for (int i = 0; i < 10001; ++i) post.SetTemporalToMap(i % 3, filter);
    EXPECT_EQ(post.frameCounter, 1);
}

TEST(VQFace3DPostprocessWindowTest, WindowsBelowOneLeaveTheFaceUnfiltered) {
    for (const char* window : {"0", "-3", "1001"}) {
        VQFace3DPostprocess post;
        // Only row 4 gets the odd window, while the check reads kJawOpen in row 19: one unusable
        // window turns filtering off for the whole face, although init still succeeds. 1001 is
        // refused just like 0 and −3. Eight frames go past the usual window of 5, so active
        // filtering would show as 0.49999.
        ASSERT_EQ(post.init(Table(52, 4, std::string("4 ") + window + " 4.0 1.0 1.0 0.0 1.0 1.0").c_str(), 200), 0);
        for (int frame = 0; frame < 8; ++frame) {
            std::vector<float> weights(52, 0.5f);
            ASSERT_TRUE(post.nextFrame(weights.data(), Eyes83(), 1, 1));
            EXPECT_EQ(weights[kJawOpen], 0.5f) << window;
        }
        EXPECT_FALSE(post.filters.at(1).ready());
    }
    TemporalFilter filter;
    EXPECT_FALSE(filter.init({5, 0}, 2, {1, 1}));
    EXPECT_TRUE(filter.histories.empty());
    // The number of windows must equal the count given as second argument.
    EXPECT_FALSE(filter.init({5}, 2, {1, 1}));
    EXPECT_TRUE(filter.init({5, 2}, 2, {1, 1}));
}

TEST(VQFace3DPostprocessMouthTest, ClampPairsComeFromRowFiftyEight) {
    VQFace3DPostprocess post;
    post.table.resize(59);
    std::vector<float> weights(52, 0.5f);
    post.setSomeMouthCoeZeros(weights.data(), 1);  // row 59: absent
    EXPECT_EQ(weights, std::vector<float>(52, 0.5f));
    // After the first number the row holds pairs of weight index and bound. A positive bound is a
    // ceiling, so 0.5 drops to 0.2; a negative one is a floor of its magnitude, so 0.5 rises to
    // 0.7. Index 99 lies outside the 52 weights and is skipped.
    post.table[58] = {0, kJawOpen, 0.2f, kBlinkLeft, -0.7f, 99, 0.f};
    post.setSomeMouthCoeZeros(weights.data(), 0);
    EXPECT_EQ(weights[kJawOpen], 0.2f);
    EXPECT_EQ(weights[kBlinkLeft], 0.7f);
}

}  // namespace
