// The engine wrapper every network unit stands on, on a public face detector
// repacked into the second format: its pixel conversion and output buffers
// must give what OpenCV's own network reader gives on the Caffe form.
#ifdef NIMBO_HAVE_OPENCV_DNN

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sdk/framework/krn_lib.h"
#include "support/scratch_dir.h"
#include "support/packed_net.h"
#include "ultraface_reference.h"

namespace {

// The wrapper with the detector's input conversion: (pixel - 127) / 128 on
// every channel, RGB from the BGRA bytes.
class UltraFaceLib : public vqailib::KRNLib {
public:
    UltraFaceLib() {
        input_convert_param_.scale = {1 / 128.f, 1 / 128.f, 1 / 128.f, 1 / 128.f};
        input_convert_param_.bias = {-127 / 128.f, -127 / 128.f, -127 / 128.f, -127 / 128.f};
        SetInputReverseChannel(true);
    }
};

// The wrapper's device name: "NAIVE", or "" for the default (ARM-style) device.
class KRNLibUltraFaceTest : public ::testing::TestWithParam<const char*> {};

TEST_P(KRNLibUltraFaceTest, BuffersMatchOpenCVOnTheCaffeForm) {
    namespace ref = ultraface_reference;
    const std::string param = ref::Path("RFB-320.param"), bin = ref::Path("RFB-320.bin");
    const cv::Mat bgr = ref::Photo();
    if (param.empty() || bin.empty() || ref::Path("RFB-320.caffemodel").empty() || bgr.empty())
        GTEST_SKIP() << "ultraface data absent: set NIMBO_TEST_DATA_DIR to the folder holding ultraface/";

    const nimbo_test::PackedNet packed =
        nimbo_test::PackNcnnSecondFormat(nimbo_test::ReadFileBytes(param), nimbo_test::ReadFileBytes(bin),
                                         {{"input", {1, 3, ultraface::kHeight, ultraface::kWidth}}});
    ASSERT_FALSE(packed.proto.empty());
    nimbo_test::ScratchDir dir;
    const std::string proto_path = dir.Write("rfb320.corvproto", packed.proto);
    const std::string model_path = dir.Write("rfb320.corvmodel", packed.model);

    UltraFaceLib lib;
    ASSERT_EQ(lib.Init(proto_path, model_path, GetParam(), ""), 0);

    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    ASSERT_TRUE(bgra.isContinuous());
    int status = -1;
    std::map<std::string, std::vector<float>>* outputs = lib.ForwardBaseMulti({{"input", bgra.data}}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(outputs, nullptr);
    ASSERT_EQ(outputs->count("scores"), 1u);
    ASSERT_EQ(outputs->count("boxes"), 1u);

    const ref::Outputs expected = ref::RunOpenCV("RFB-320", bgr);
    const std::vector<float>& scores = outputs->at("scores");
    const std::vector<float>& boxes = outputs->at("boxes");
    ASSERT_EQ(scores.size(), expected.scores.size());
    ASSERT_EQ(boxes.size(), expected.boxes.size());
    const float score_diff = ref::LargestDifference(scores, expected.scores);
    const float box_diff = ref::LargestDifference(boxes, expected.boxes);
    std::printf("KRNLib on \"%s\": largest difference to OpenCV: scores %g, boxes %g\n", GetParam(), score_diff,
                box_diff);
    EXPECT_LE(score_diff, 1e-4f);
    EXPECT_LE(box_diff, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Devices, KRNLibUltraFaceTest, ::testing::Values("NAIVE", ""),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? std::string("Naive") : std::string("Arm");
                         });

}  // namespace

#endif  // NIMBO_HAVE_OPENCV_DNN
