/*
 * Runs the face classifier on a small network written to a scratch directory, so that flat grey
 * frames give predictable features and the base list starts with one entry. Frame() makes the
 * image and ClassifyTestFace the landmarks; both go in through ProcessData() or the keyed
 * Forward(). The last argument picks the work: 0 matches against the enrolled features, -1 enrols
 * the face, 2 returns the raw feature. Enrolment changes the classifier's own list, so the order
 * of calls within a test matters.
 */
#include "sdk/detectors/vq_face_classify.h"

#include <gtest/gtest.h>

#include <limits>
#include <list>
#include <opencv2/core.hpp>

#include "face_feature_network.h"
#include "sdk/detectors/detect_classify_provider.h"
#include "sdk/detectors/face_recognize_mat.h"
#include "sdk/foundation/ai_keys.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/foundation/detect_common_result.h"
#include "sdk/foundation/image_data.h"

namespace vqailib {
namespace {

// A face as the face detector hands it over: `count` landmark pairs, the
// five alignment points (222, 223, 80, 102, 120) placed like a face in the
// middle of a 200 x 200 image, the rest at its centre.
class ClassifyTestFace : public DetectBaseParams {
public:
    // Coordinates scale with the image: with image_size 100, k is 0.5 and point 222 lands on (39,
    // 46) instead of (78, 92).
    explicit ClassifyTestFace(size_t count = 256, float image_size = 200.0f) : xy_(2 * count) {
        image_width = image_height = image_size;
        const float k = image_size / 200.0f;
        for (float& v : xy_) {
            v = 100.0f * k;
        }
        const float five[5][3] = {{222, 78, 92}, {223, 114, 92}, {80, 96, 112}, {102, 82, 132}, {120, 111, 132}};
        for (const auto& f : five) {
            const size_t i = static_cast<size_t>(f[0]);
            // Smaller counts leave out the alignment points they do not reach. With 94 points just
            // point 80 is placed; writing 102, 120, 222 or 223 would run past the end of xy_.
            if (i < count) {
                xy_[2 * i] = f[1] * k;
                xy_[2 * i + 1] = f[2] * k;
            }
        }
    }
    size_t GetPointsCount(int) const override { return xy_.size() / 2; }
    const Point2f* GetPoint2fList(int) const override { return xy_.empty() ? nullptr : Points(); }
    const Point2f* Points() const { return reinterpret_cast<const Point2f*>(xy_.data()); }
    // x, y of each point, for spoiling.
    std::vector<float>& Values() { return xy_; }

private:
    std::vector<float> xy_;  // x, y of each point
};

class ClassifierUnderTest : public VQFaceClassify {
public:
    explicit ClassifierUnderTest(SDKDeviceConfig* config) : VQFaceClassify(config) {}
    using VQFaceClassify::feature_channel_count_;
    using VQFaceClassify::latest_values_;
    using VQFaceClassify::recognizer_;
};

class VQFaceClassifyTest : public ::testing::Test {
protected:
    // A 16 x 16 pooled-feature network; the base list "listed" (a grey 0
    // face) is named by the root's config.ini.
    void SetUp() override {
        const auto files = nimbo_test::WritePooledFaceFeatureNetwork(dir_, "recognize", 16);
        dir_.Write("config.ini", "base_features=list.txt\n");
        // Grey 0 gives -1 in the three colour channels and the alpha of 255 gives 1, which is why
        // this entry matches Frame(0).
        dir_.Write("list.txt", "listed -1 -1 -1 1\n");
        model_.map = {{"root-path", dir_.Path()},
                      {"classify_proto_file", files.proto},
                      {"classify_model_file", files.model}};
        ASSERT_EQ(classifier_.SetupWithModel(model_), 0);
    }

    // A flat grey frame record; the pixels live as long as the fixture.
    VQImageData* Frame(int grey) {
        frames_.emplace_back(200, 200, CV_8UC4, cv::Scalar(grey, grey, grey, 255));
        images_.push_back(VQImageDataCreateFromMat(frames_.back(), VQ_FORMAT_BGRA));
        return &images_.back();
    }

    nimbo_test::ScratchDir dir_;
    SDKDeviceConfig device_{"NAIVE", {}};
    SDKModelConfig model_;
    ClassifierUnderTest classifier_{&device_};
    // Lists, not vectors: Frame() returns a pointer into images_, and a list leaves its elements
    // in place while later calls add more.
    std::list<cv::Mat> frames_;
    std::list<VQImageData> images_;
    ClassifyTestFace face_;
};

// Grey 200 is unknown at first, is enrolled with option -1 and then matches. The index is 0 for no
// match and 1 for a match, and selects the label. The confidence behaves as a distance: 1 when
// nothing matched, near 0 for the same face again.
TEST_F(VQFaceClassifyTest, EnrolThenMatch) {
    VQDetectCommonItemParams item;
    ASSERT_EQ(classifier_.ProcessData(Frame(0), &face_, &item, 0), 0);
    EXPECT_EQ(item.index, 1);  // the listed face
    EXPECT_EQ(item.classifyName, "sensitive_person");

    item = VQDetectCommonItemParams();
    ASSERT_EQ(classifier_.ProcessData(Frame(200), &face_, &item, 0), 0);
    EXPECT_EQ(item.index, 0);
    EXPECT_EQ(item.classifyConfidence, 1.0f);
    EXPECT_EQ(item.classifyName, "non_sensitive_person");

    item = VQDetectCommonItemParams();
    ASSERT_EQ(classifier_.ProcessData(Frame(200), &face_, &item, -1), 0);
    EXPECT_EQ(item.classifyName, "");  // enrolment sets no label

    // Through the keyed interface, by face and by raw points.
    VQDetectCommonItemParams matched;
    std::map<std::string, void*> inputs = {{kForwardInputKeyImage, Frame(200)}, {kForwardInputKeyFace, &face_}};
    ASSERT_EQ(classifier_.Forward(inputs, {{kForwardOutputKeyDefault, &matched}}, 0), 0);
    EXPECT_EQ(matched.index, 1);
    EXPECT_EQ(matched.classifyName, "sensitive_person");
    EXPECT_LT(matched.classifyConfidence, 1e-6f);
    matched = VQDetectCommonItemParams();
    inputs = {{kForwardInputKeyImage, Frame(100)}, {"face_feature", const_cast<float(*)[2]>(face_.Points())}};
    ASSERT_EQ(classifier_.Forward(inputs, {{kForwardOutputKeyDefault, &matched}}, 0), 0);
    EXPECT_EQ(matched.index, 0);

    DetectClassifyProvider provider;
    ASSERT_EQ(classifier_.ProcessData(Frame(200), &face_, &provider, 0), 0);
    EXPECT_EQ(provider.index, 1);
    EXPECT_EQ(provider.classifyName, "sensitive_person");
}

// Option 2 puts the network's floats into heightMap and their number into pointsCount, and leaves
// index and confidence alone. The label is still looked up, from the index already in the item: 1
// here, hence "sensitive_person".
TEST_F(VQFaceClassifyTest, RawFeatureReadsTheChannelCountOnce) {
    VQDetectCommonItemParams item;
    item.index = 1;
    item.classifyConfidence = 0.25f;
    ASSERT_EQ(classifier_.ProcessData(Frame(255), &face_, &item, 2), 0);
    EXPECT_EQ(classifier_.feature_channel_count_, 4);
    EXPECT_EQ(item.pointsCount, 4);
    ASSERT_EQ(item.heightMap.size(), 4u);
    EXPECT_NEAR(item.heightMap[0], 1.0f, 1e-5);
    EXPECT_EQ(item.classifyConfidence, 0.25f);
    EXPECT_EQ(item.classifyName, "sensitive_person");  // from the index it held

    // The count is kept: a changed value is used as it stands.
    classifier_.feature_channel_count_ = 7;
    VQDetectCommonItemParams second;
    // Seven differs from the four floats the network gives, so the call falls back to matching
    // instead of handing out a vector of the wrong length. Grey 255 is not in the list, hence
    // index 0.
    ASSERT_EQ(classifier_.ProcessData(Frame(255), &face_, &second, 2), 0);
    EXPECT_EQ(second.pointsCount, 7);
    EXPECT_TRUE(second.heightMap.empty());  // 7 is not the network's count: matched instead
    EXPECT_EQ(second.index, 0);
}

// Faces are processed in order and the first failure ends the loop with its code. Results already
// written stay, so a caller that gets an error may hold a partly filled list.
TEST_F(VQFaceClassifyTest, FaceListStopsAtTheFirstFailure) {
    VQDetectCommonResultStruct faces;
    VQDetectCommonResultStruct result;
    // Five old items show that the result is resized to the face count: no faces is a success that
    // leaves no items.
    result.items.resize(5);
    ASSERT_EQ(classifier_.ProcessData(Frame(0), &faces, &result, 0), 0);
    EXPECT_TRUE(result.items.empty());
    EXPECT_EQ(classifier_.latest_values_.count("forward"), 1u);

    // Faces as a list of three, the second with 94 points.
    struct FaceList : VQDetectCommonResultStruct {
        std::vector<ClassifyTestFace> faces{ClassifyTestFace(), ClassifyTestFace(94), ClassifyTestFace()};
        size_t GetFeatureCount() const override { return faces.size(); }
        const DetectFeatureProtocol* GetFeatureAtIndex(int i) const override { return &faces[static_cast<size_t>(i)]; }
    } list;
    result.items.assign(3, VQDetectCommonItemParams());
    result.items[2].classifyName = "untouched";
    EXPECT_EQ(classifier_.ProcessData(Frame(0), &list, &result, 0), -20);
    EXPECT_EQ(result.items[0].classifyName, "sensitive_person");
    EXPECT_EQ(result.items[2].classifyName, "untouched");
    std::map<std::string, void*> inputs = {{kForwardInputKeyImage, Frame(0)}, {kForwardInputKeyFaceList, &list}};
    EXPECT_EQ(classifier_.Forward(inputs, {{kForwardOutputKeyDefault, &result}}, 0), -20);
}

// A missing or sparse input gives -20, an unknown pixel format -21. The item keeps its initial
// index of -1 and latest_values_ has no entry, which shows that no pass was started.
TEST_F(VQFaceClassifyTest, RefusesBadArgumentsBeforeAnyPass) {
    VQDetectCommonItemParams item;
    const ClassifyTestFace sparse(94);
    EXPECT_EQ(classifier_.ProcessData(Frame(0), &sparse, &item, 0), -20);
    EXPECT_EQ(classifier_.ProcessData(Frame(0), nullptr, &item, 0), -20);
    EXPECT_EQ(classifier_.ProcessData(nullptr, &face_, &item, 0), -20);
    // The cast picks the overload, since a bare nullptr would fit several output types.
    EXPECT_EQ(classifier_.ProcessData(Frame(0), &face_, static_cast<VQDetectCommonItemParams*>(nullptr), 0), -20);
    VQImageData* odd = Frame(0);
    odd->format = static_cast<DataFormat>(0x999);
    EXPECT_EQ(classifier_.ProcessData(odd, &face_, &item, 0), -21);
    EXPECT_EQ(item.index, -1);
    EXPECT_TRUE(classifier_.latest_values_.empty());

    // Points are mapped from the face's image onto the record's pixels.
    const ClassifyTestFace small(256, 100.0f);
    // Scaling goes by the two image sizes: point 222 lies at (39, 46) in the face's 100 x 100
    // image, and 200 / 100 doubles it to (78, 92).
    float points[256][2];
    ASSERT_EQ(classifier_.AssembleFacePoints(Frame(0), &small, points), 0);
    EXPECT_FLOAT_EQ(points[222][0], 78.0f);
    EXPECT_FLOAT_EQ(points[222][1], 92.0f);
}

// Landmarks that give no crop make an unusable face: -20 for matching, the
// raw feature and enrolment alike, by face and by points; the item as it was
// and nothing enrolled.
TEST_F(VQFaceClassifyTest, UnusableLandmarksGiveNoAnswer) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        int point;  // -1: every point
        int coordinate;
        float value;
    };
    // Point 5 is not an alignment point, so one bad value outside the five is enough to refuse the
    // face. In the last row the values are finite, but coinciding points fix no scale or rotation.
    const Case cases[] = {
        {"every point NaN", -1, 0, nan},
        {"alignment point 222 NaN", 222, 0, nan},
        {"alignment point 102 infinite", 102, 1, inf},
        {"another point NaN", 5, 1, nan},
        {"every point at one place: no transform", -1, 0, 100.0f},
    };
    const auto enrolled = classifier_.recognizer_->GetBaseFeatures();
    for (const Case& c : cases) {
        ClassifyTestFace face;
        std::vector<float>& xy = face.Values();
        for (size_t i = 0; i < xy.size(); ++i) {
            // Index i counts floats, not points: point 102, coordinate 1 is element 205. With
            // point -1 the coordinate is ignored and x and y are all replaced.
            if (c.point < 0 || i == 2 * static_cast<size_t>(c.point) + static_cast<size_t>(c.coordinate)) {
                xy[i] = c.value;
            }
        }
        for (int option : {0, 2, -1}) {
            for (bool by_points : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << ", option " << option << (by_points ? ", points" : ""));
                VQDetectCommonItemParams item;
                item.index = 7;
                item.classifyConfidence = 0.25f;
                item.classifyName = "kept";
                item.pointsCount = 3;
                const int code =
                    by_points
                        ? classifier_.Forward({{kForwardInputKeyImage, Frame(200)},
                                               {"face_feature", const_cast<float(*)[2]>(face.Points())}},
                                              {{kForwardOutputKeyDefault, &item}}, option)
                        : classifier_.ProcessData(Frame(200), &face, &item, option);
                EXPECT_EQ(code, -20);
                EXPECT_EQ(item.index, 7);
                EXPECT_EQ(item.classifyConfidence, 0.25f);
                EXPECT_EQ(item.classifyName, "kept");
                EXPECT_EQ(item.pointsCount, 3);
                EXPECT_TRUE(item.heightMap.empty());
            }
        }
    }
    // Compared after all 30 runs, 10 of them enrolments: a feature made from a failed crop would
    // stay in the list and could be matched by later faces.
    EXPECT_EQ(classifier_.recognizer_->GetBaseFeatures(), enrolled);
    EXPECT_TRUE(classifier_.latest_values_.empty());
}

// Cleanup drops the network, so the output sizes are gone and a further call gives -30. Setup on
// "METAL" gives the same code and is told apart by its message on stdout.
TEST_F(VQFaceClassifyTest, SetupAndCleanup) {
    EXPECT_FALSE(classifier_.GetAllOutputDims().empty());
    EXPECT_EQ(classifier_.CleanupModelData(), 0);
    EXPECT_TRUE(classifier_.GetAllOutputDims().empty());
    VQDetectCommonItemParams item;
    EXPECT_EQ(classifier_.ProcessData(Frame(0), &face_, &item, 0), -30);

    SDKDeviceConfig metal{"METAL", {}};
    VQFaceClassify gpu(&metal);
    testing::internal::CaptureStdout();
    EXPECT_EQ(gpu.SetupWithModel(model_), -30);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[ERROR] METAL not implemented!"), std::string::npos);

    // A missing network gives the unit's code; the labels are fixed.
    VQFaceClassify missing(&device_);
    SDKModelConfig empty;
    EXPECT_EQ(missing.SetupWithModel(empty), -23);
    EXPECT_EQ(VQFaceClassify::ClassifyNamesDefault(),
              (std::vector<std::string>{"non_sensitive_person", "sensitive_person"}));
    EXPECT_EQ(VQFaceClassify::GetDiffOfFeatures({1, 2}, {2, 2}), 1.0f);
}

}  // namespace
}  // namespace vqailib
