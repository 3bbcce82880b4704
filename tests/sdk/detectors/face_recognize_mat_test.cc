/*
 * Covers the face recognizer's two halves: the text file of named features, and matching or
 * enrolling faces against the list in memory. The file tests need no network; they set the feature
 * length F directly and compare exact file text or parsed entries. The network tests load a
 * channel-averaging network, so a flat grey crop gives a predictable feature and nearby greys give
 * nearby features. Both halves share the name-ordered map of features, whose order decides the
 * line order in the file and which entry matches first.
 */
#include "sdk/detectors/face_recognize_mat.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <opencv2/core.hpp>
#include <sstream>

#include "face_feature_network.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "support/own_model.h"

namespace vqailib {
namespace {

using FeatureList = std::map<std::string, std::vector<float>>;

// Opens the list, the threshold and the feature length to the tests.
class RecognizerUnderTest : public FaceRecognizeMat {
public:
    using FaceRecognizeMat::base_features_;
    using FaceRecognizeMat::match_threshold_;
    // F without a network, for the file tests.
    void SetFeatureLength(int length) {
        // The reader takes F from the second output dimension and uses it to decide how many
        // values a record must have.
        const int dims[4] = {1, length, 1, 1};
        std::copy(dims, dims + 4, first_output_dims_);
    }
};

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string.
std::string ReadRecognizerFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FaceRecognizeMatFileTest, WritesFixedPointLinesInNameOrder) {
    nimbo_test::ScratchDir dir;
    RecognizerUnderTest unit;
    const float inf = std::numeric_limits<float>::infinity();
    // The entries are given out of order, but the map sorts them, so "carl" and "dan" are written
    // before "ed". A negative NaN loses its sign in the file, and an entry without values still
    // leaves its name and a space.
    unit.base_features_ = {{"alice", {0.5f, -0.25f}},
                           {"bob", {12.0f, -1.5f}},
                           {"ed", {}},
                           {"carl", {std::nanf(""), inf}},
                           {"dan", {-inf, -std::nanf("")}}};
    const std::string path = dir.File("base_feature.txt");
    ASSERT_EQ(unit.SerializeFeature(path), 0);
    EXPECT_EQ(ReadRecognizerFile(path),
              "alice 0.500000 -0.250000\nbob 12.000000 -1.500000\ncarl nan inf\ndan -inf nan\ned \n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The file is readable and writable by its owner only, as it holds face features.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // What was written reads back (values within half a unit of the sixth
    // decimal; the empty entry has fewer than F values and is skipped).
    unit.base_features_ = {{"a", {0.1234567f, -3.9999996f}}, {"b", {1e-7f, 123456.78f}}};
    ASSERT_EQ(unit.SerializeFeature(path), 0);
    RecognizerUnderTest reader;
    reader.SetFeatureLength(2);
    ASSERT_EQ(reader.DeserializeFeature(path), 0);
    ASSERT_EQ(reader.GetFeatureSize(), 2);
    for (const auto& entry : unit.base_features_) {
        const std::vector<float>& back = reader.base_features_.at(entry.first);
        for (size_t i = 0; i < 2; ++i) {
            // Six decimals lose small values: 1e-7 is written as 0.000000 and reads back as 0. The
            // fixed part of the tolerance covers that, and the relative part covers the coarser
            // float steps of numbers such as 123456.78.
            EXPECT_NEAR(back[i], entry.second[i], 5e-6 + 1e-6 * std::fabs(entry.second[i])) << entry.first;
        }
    }
}

TEST(FaceRecognizeMatFileTest, FailedWriteKeepsTheOldFile) {
    nimbo_test::ScratchDir dir;
    RecognizerUnderTest unit;
    unit.base_features_ = {{"a", {1.0f}}};
    // An unusable target, here a missing folder or an empty path, gives -25.
    EXPECT_EQ(unit.SerializeFeature(dir.File("missing/base.txt")), -25);
    EXPECT_EQ(unit.SerializeFeature(""), -25);
    // A directory cannot be replaced: the temporary file goes, the folder stays.
    ASSERT_EQ(::mkdir(dir.File("taken").c_str(), 0700), 0);
    EXPECT_EQ(unit.SerializeFeature(dir.File("taken")), -25);
    struct stat info {};
    ASSERT_EQ(::stat(dir.File("taken").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    const std::string old_path = dir.Write("old.txt", "z 1\n");
    ASSERT_EQ(unit.SerializeFeature(old_path), 0);
    EXPECT_EQ(ReadRecognizerFile(old_path), "a 1.000000\n");
    // No temporary file is left behind.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++files;
    }
    // The two entries are the folder "taken" and old.txt.
    EXPECT_EQ(files, 2u);
}

TEST(FaceRecognizeMatFileTest, ReadsRecordsAsSpecified) {
    nimbo_test::ScratchDir dir;
    struct Row {
        const char* what;
        std::string text;
        FeatureList expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // With F = 2, "b 1 2 3" keeps 1 and 2, while "a 1" is dropped. "x1" is no number and reads as
    // 0, and 1e999 overflows to infinity. Only spaces separate words, so a tab stays part of the
    // name "a\t", and a line holding just a tab has a name but too few values.
    const std::vector<Row> rows = {
        {"plain", "a 1 2\nb -0.5 3.25\n", {{"a", {1, 2}}, {"b", {-0.5f, 3.25f}}}},
        {"last line without line feed is lost", "a 1 2\nb 3 4", {{"a", {1, 2}}}},
        {"runs of spaces read as one", "  a  1   2 \n", {{"a", {1, 2}}}},
        {"F words are too few, more are ignored", "a 1\nb 1 2 3\n", {{"b", {1, 2}}}},
        {"the first record of a name wins", "a 1 2\na 3 4\n", {{"a", {1, 2}}}},
        {"atof reading", "a x1 1e999\nb -1e999 nan\n", {{"a", {0, inf}}, {"b", {-inf, std::nanf("")}}}},
        {"empty lines and tabs", "\n\t\na\t 1 2\n", {{"a\t", {1, 2}}}},
        {"empty file", "", {}},
    };
    for (const Row& row : rows) {
        // A new recognizer per row is needed because reading adds to the entries already in
        // memory.
        RecognizerUnderTest unit;
        unit.SetFeatureLength(2);
        ASSERT_EQ(unit.DeserializeFeature(dir.Write("features.txt", row.text)), 0) << row.what;
        ASSERT_EQ(unit.base_features_.size(), row.expected.size()) << row.what;
        for (const auto& entry : row.expected) {
            ASSERT_EQ(unit.base_features_.count(entry.first), 1u) << row.what;
            const std::vector<float>& got = unit.base_features_.at(entry.first);
            ASSERT_EQ(got.size(), entry.second.size()) << row.what;
            for (size_t i = 0; i < got.size(); ++i) {
                // NaN compares unequal to itself, so it needs its own check.
                if (std::isnan(entry.second[i])) {
                    EXPECT_TRUE(std::isnan(got[i])) << row.what;
                } else {
                    EXPECT_EQ(got[i], entry.second[i]) << row.what;
                }
            }
        }
    }
}

TEST(FaceRecognizeMatFileTest, KeepsEntriesInMemoryAndReadsEncipheredFiles) {
    nimbo_test::ScratchDir dir;
    RecognizerUnderTest unit;
    unit.SetFeatureLength(2);
    unit.base_features_ = {{"a", {7, 7}}};
    // A list that does not exist is not an error: the call returns 0 and the entry in memory
    // stays.
    EXPECT_EQ(unit.DeserializeFeature(dir.File("absent.txt")), 0);
    EXPECT_EQ(unit.DeserializeFeature(""), 0);
    EXPECT_EQ(unit.GetFeatureSize(), 1);
    ASSERT_EQ(unit.DeserializeFeature(dir.Write("more.txt", "a 1 1\nb 2 2\n")), 0);
    // Memory wins over the file: "a" keeps 7, 7 although the file says 1, 1, and only "b" is
    // added.
    EXPECT_EQ(unit.base_features_.at("a"), (std::vector<float>{7, 7}));
    EXPECT_EQ(unit.GetFeatureSize(), 2);

    // Named ".kzt", or found as the ".kzt" copy of a missing plain file.
    dir.Write("secret.txt.kzt", nimbo_test::Encipher("c 0.5 0.25\n", NIMBO_MODEL_KEY));
    for (const std::string name : {"secret.txt.kzt", "secret.txt"}) {
        RecognizerUnderTest reader;
        reader.SetFeatureLength(2);
        ASSERT_EQ(reader.DeserializeFeature(dir.File(name)), 0);
        ASSERT_EQ(reader.GetFeatureSize(), 1) << name;
        EXPECT_EQ(reader.base_features_.at("c"), (std::vector<float>{0.5f, 0.25f}));
    }
}

TEST(FaceRecognizeMatFileTest, SplitAndDistance) {
    EXPECT_EQ(split("  a b  c ", " "), (std::vector<std::string>{"a", "b", "c"}));
    // A longer separator counts as a whole, and repeats of it produce no empty parts. An empty
    // separator returns the text in one piece.
    EXPECT_EQ(split("a--b----c", "--"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(split("ab", ""), (std::vector<std::string>{"ab"}));
    EXPECT_TRUE(split("", " ").empty());

    // The distance is a sum of squares without a root: 1 + 0 + 4 + 0 + 9 = 14.
    EXPECT_FLOAT_EQ(FaceRecognizeMat::Distance({1, 2, 3, 4, 5}, {0, 2, 5, 4, 2}), 14.0f);
    EXPECT_EQ(FaceRecognizeMat::Distance({}, {}), 0.0f);
    // Lists of different lengths never match.
    EXPECT_EQ(FaceRecognizeMat::Distance({1}, {1, 0}), std::numeric_limits<float>::infinity());
    // Each difference is 6e38, beyond the float range, so the distance becomes infinity. That is
    // never below a finite threshold and so cannot match.
    EXPECT_EQ(FaceRecognizeMat::Distance({3e38f, -3e38f}, {-3e38f, 3e38f}), std::numeric_limits<float>::infinity());
}

class FaceRecognizeMatTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto files = nimbo_test::WritePooledFaceFeatureNetwork(dir_, "recognize", 8);
        // The path must be set before Init, which reads the list. F is 4 here, so "short" with its
        // three values is skipped.
        unit_.SetBaseFeaturesPath(dir_.Write("base.txt", "listed 0 0 0 0\nshort 1 2 3\n"));
        ASSERT_EQ(unit_.Init(files.proto, files.model, "NAIVE", ""), 0);
    }

    // The feature of a flat grey crop.
    std::vector<float> Feature(int grey) {
        VQDetectCommonItemParams item;
        // A pointsCount of 4 asks Forward for the feature itself, returned in heightMap. Matching
        // is skipped in that case, and index and classifyConfidence stay as the caller set them.
        item.pointsCount = 4;
        EXPECT_EQ(unit_.Forward(Face(grey), &item), 0);
        return item.heightMap;
    }
    static cv::Mat Face(int grey) { return cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(grey)); }

    nimbo_test::ScratchDir dir_;
    RecognizerUnderTest unit_;
};

TEST_F(FaceRecognizeMatTest, InitReadsTheListAndExtractsFeatures) {
    EXPECT_EQ(unit_.GetFeatureSize(), 1);  // the three-value record is skipped
    VQDetectCommonItemParams item;
    item.pointsCount = 4;
    item.index = 5;
    item.classifyConfidence = 0.5f;
    ASSERT_EQ(unit_.Forward(Face(255), &item), 0);
    ASSERT_EQ(item.heightMap.size(), 4u);
    EXPECT_NEAR(item.heightMap[0], 1.0f, 1e-5);
    EXPECT_EQ(item.index, 5);
    EXPECT_EQ(item.classifyConfidence, 0.5f);
}

TEST_F(FaceRecognizeMatTest, FirstEntryInNameOrderBelowTheThresholdMatches) {
    const std::vector<float> grey100 = Feature(100);
    const std::vector<float> grey108 = Feature(108);
    const float near = FaceRecognizeMat::Distance(grey108, grey100);
    // These two checks guard the test's own premise: the greys must differ measurably and still
    // lie within the normal threshold.
    ASSERT_GT(near, 0.01f);
    ASSERT_LT(near, FaceRecognizeMat::kMatchThreshold);
    // "a" sorts first and matches although "b" is nearer.
    unit_.base_features_ = {{"a", grey108}, {"b", grey100}};
    VQDetectCommonItemParams item;
    ASSERT_EQ(unit_.Forward(Face(100), &item), 0);
    EXPECT_EQ(item.index, 1);
    // On a match the confidence field holds the distance, so smaller means more alike. Without a
    // match it is 1 and the index 0.
    EXPECT_EQ(item.classifyConfidence, near);

    // A distance equal to the threshold does not match.
    unit_.base_features_ = {{"a", grey108}};
    unit_.match_threshold_ = near;
    ASSERT_EQ(unit_.Forward(Face(100), &item), 0);
    EXPECT_EQ(item.index, 0);
    EXPECT_EQ(item.classifyConfidence, 1.0f);
    // nextafter gives the smallest float above the distance, so the same face now matches, which
    // pins the comparison to strictly less than.
    unit_.match_threshold_ = std::nextafter(near, 1.0f);
    ASSERT_EQ(unit_.Forward(Face(100), &item), 0);
    EXPECT_EQ(item.index, 1);
}

// An unmatched face without a name is stored under the number of entries so far, here "3" after x,
// y and z. The index still reports 0, since the face was not on the list when it was looked up.
TEST_F(FaceRecognizeMatTest, EnrolsUnmatchedFacesOnly) {
    unit_.base_features_ = {{"x", Feature(0)}, {"y", Feature(60)}, {"z", Feature(120)}};
    VQDetectCommonItemParams item;
    ASSERT_EQ(unit_.SetFeature(Face(200), &item), 0);
    EXPECT_EQ(item.index, 0);
    ASSERT_EQ(unit_.base_features_.count("3"), 1u);
    EXPECT_EQ(unit_.base_features_.at("3"), Feature(200));

    // A face on the list is not stored again.
    item = VQDetectCommonItemParams();
    item.classifyName = "again";
    // Grey 201 is close enough to the stored 200 to match it, so nothing is added under "again"
    // and the count stays at 4.
    ASSERT_EQ(unit_.SetFeature(Face(201), &item), 0);
    EXPECT_EQ(item.index, 1);
    EXPECT_EQ(unit_.GetFeatureSize(), 4);

    // A taken name keeps its feature; a name the file cannot hold is refused.
    item = VQDetectCommonItemParams();
    item.classifyName = "y";
    ASSERT_EQ(unit_.SetFeature(Face(30), &item), 0);
    EXPECT_EQ(unit_.base_features_.at("y"), Feature(60));
    // Spaces separate the words of a record and line feeds end it, so such names would not survive
    // being written and read back. They give -20 and leave the list unchanged.
    for (const std::string name : {"two words", "line\n", "cr\r"}) {
        item = VQDetectCommonItemParams();
        item.classifyName = name;
        EXPECT_EQ(unit_.SetFeature(Face(250), &item), -20);
    }
    EXPECT_EQ(unit_.GetFeatureSize(), 4);
}

TEST_F(FaceRecognizeMatTest, RefusesFacesTheNetworkCannotRead) {
    VQDetectCommonItemParams item;
    item.index = 7;
    // The 8 x 8 view into this wider image has the right size and type, but its rows are 64 bytes
    // apart instead of 32. Its pixels are therefore not one continuous block, and it is refused
    // like the wrong sizes and formats.
    const cv::Mat wide(8, 16, CV_8UC4, cv::Scalar::all(0));
    for (const cv::Mat& face : {cv::Mat(), cv::Mat(8, 9, CV_8UC4), cv::Mat(8, 8, CV_8UC3), wide(cv::Rect(0, 0, 8, 8))}) {
        EXPECT_EQ(unit_.Forward(face, &item), -1);
    }
    // A refused face leaves the caller's item as it was.
    EXPECT_EQ(item.index, 7);
    EXPECT_EQ(unit_.Forward(Face(1), nullptr), -101);
    // Without Init both entry points return -1, even for a well-formed face.
    FaceRecognizeMat bare;
    EXPECT_EQ(bare.Forward(Face(1), &item), -1);
    EXPECT_EQ(bare.SetFeature(Face(1), &item), -1);
}

}  // namespace
}  // namespace vqailib
