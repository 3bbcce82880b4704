// A public face detector nobody here wrote, read from its ncnn form and run on
// the portable CPU device and on the packed ARM-style device, must give what OpenCV's own network reader gives on
// the Caffe form of the same network, and the same faces.
#ifdef NIMBO_HAVE_OPENCV_DNN

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "face_detect/ultraface.h"
#include "krn/core/instance.h"
#include "krn/device/arm/acc/compute/float_kernel_variant.h"
#include "support/allocation_counter.h"
#include "ultraface_reference.h"

namespace {

struct Variant {
    const char* ncnn;   // stem of the .param/.bin pair
    const char* caffe;  // stem of the .prototxt/.caffemodel pair
};

// Where the network runs: device and requested precision.
struct Placement {
    krni::DeviceType device;
    krni::Precision precision;
    int forced_kernels;  // -1: the automatic choice; else the tile-product variant forced
    const char* name;
};

// Keeps a tile-product variant forced for one test.
struct KernelsForced {
    ~KernelsForced() { krni::ResetFloatKernelVariant(); }
};

class UltraFaceTest : public ::testing::TestWithParam<std::tuple<Variant, Placement>> {};

TEST_P(UltraFaceTest, MatchesOpenCVOnTheCaffeForm) {
    namespace ref = ultraface_reference;
    const Variant variant = std::get<0>(GetParam());
    const Placement placement = std::get<1>(GetParam());
    const std::string param = ref::Path(std::string(variant.ncnn) + ".param");
    const std::string bin = ref::Path(std::string(variant.ncnn) + ".bin");
    const cv::Mat image = ref::Photo();
    if (param.empty() || bin.empty() || ref::Path(std::string(variant.caffe) + ".caffemodel").empty() ||
        image.empty())
        GTEST_SKIP() << "ultraface data absent: set NIMBO_TEST_DATA_DIR to the folder holding ultraface/";
    ASSERT_TRUE(image.isContinuous());

    KernelsForced forced;
    if (placement.forced_kernels >= 0 &&
        !krni::ForceFloatKernelVariant(static_cast<krni::FloatKernelVariant>(placement.forced_kernels)))
        GTEST_SKIP() << "this processor lacks the kernel variant";
    ultraface::Net net;
    const krni::Status loaded = net.LoadFiles(param, bin, placement.device, placement.precision);
    ASSERT_EQ(loaded, krni::KRN_OK) << loaded.description();
    std::vector<float> scores, boxes;
    const krni::Status status = net.Run(image.data, &scores, &boxes);
    ASSERT_EQ(status, krni::KRN_OK) << status.description();

    const ref::Outputs expected = ref::RunOpenCV(variant.caffe, image);
    ASSERT_EQ(scores.size(), expected.scores.size());
    ASSERT_EQ(boxes.size(), expected.boxes.size());

    const float score_diff = ref::LargestDifference(scores, expected.scores);
    const float box_diff = ref::LargestDifference(boxes, expected.boxes);
    std::printf("%s on %s: largest difference to OpenCV: scores %g, boxes %g\n", variant.ncnn, placement.name,
                score_diff, box_diff);
    EXPECT_LE(score_diff, 1e-4f);
    EXPECT_LE(box_diff, 1e-4f);

    const std::vector<ultraface::Face> faces = ultraface::DecodeFaces(scores, boxes);
    std::printf("%s: %zu faces on test.jpg\n", variant.ncnn, faces.size());
    EXPECT_FALSE(faces.empty());
    EXPECT_EQ(faces.size(), ultraface::DecodeFaces(expected.scores, expected.boxes).size());
}

INSTANTIATE_TEST_SUITE_P(
    Variants, UltraFaceTest,
    ::testing::Combine(::testing::Values(Variant{"RFB-320", "RFB-320"}, Variant{"slim_320", "slim-320"}),
                       ::testing::Values(
                           Placement{krni::DEVICE_NAIVE, krni::PRECISION_AUTO, -1, "Cpu"},
                           Placement{krni::DEVICE_ARM, krni::PRECISION_HIGH, -1, "ArmHigh"},
                           Placement{krni::DEVICE_ARM, krni::PRECISION_AUTO, -1, "ArmAuto"},
                           Placement{krni::DEVICE_ARM, krni::PRECISION_HIGH,
                                     static_cast<int>(krni::FloatKernelVariant::kPortable), "ArmPortable"},
                           Placement{krni::DEVICE_ARM, krni::PRECISION_HIGH,
                                     static_cast<int>(krni::FloatKernelVariant::kAvx2Fma), "ArmAvx2Fma"},
                           Placement{krni::DEVICE_ARM, krni::PRECISION_HIGH,
                                     static_cast<int>(krni::FloatKernelVariant::kAvx512), "ArmAvx512"})),
    [](const ::testing::TestParamInfo<std::tuple<Variant, Placement>>& info) {
        const std::string variant = std::get<0>(info.param).ncnn[0] == 'R' ? "RFB320" : "Slim320";
        return variant + "_" + std::get<1>(info.param).name;
    });

// Intersection over union of two faces.
float Overlap(const ultraface::Face& a, const ultraface::Face& b) {
    const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    const float inter = w > 0 && h > 0 ? w * h : 0.0f;
    return inter / (a.w * a.h + b.w * b.h - inter);
}

// At low precision the packed device runs the detector's convolutions,
// ReLUs, reshapes, concats and softmax in bfloat16 and its permutes in float
// between reformats. The instance runs and finds the CPU device's faces: each
// one overlapping its own by IoU 0.85 or more. The raw outputs are held only
// as loosely as truncating every layer's result to 8 significant bits over
// some thirty layers honestly needs: class scores within 0.05 (near 1 they
// are held to 2^-8 and truncated down; 0.03 seen), while the box offsets of
// background priors move by up to a tenth of their range, which the faces do
// not feel.
TEST(UltraFaceLowPrecisionTest, FindsTheCpuDevicesFaces) {
    namespace ref = ultraface_reference;
    const cv::Mat image = ref::Photo();
    for (const char* stem : {"RFB-320", "slim_320"}) {
        SCOPED_TRACE(stem);
        const std::string param = ref::Path(std::string(stem) + ".param");
        const std::string bin = ref::Path(std::string(stem) + ".bin");
        if (param.empty() || bin.empty() || image.empty()) GTEST_SKIP() << "ultraface data absent";
        ultraface::Net cpu, packed;
        ASSERT_EQ(cpu.LoadFiles(param, bin, krni::DEVICE_NAIVE, krni::PRECISION_HIGH), krni::KRN_OK);
        const krni::Status loaded = packed.LoadFiles(param, bin, krni::DEVICE_ARM, krni::PRECISION_LOW);
        ASSERT_EQ(loaded, krni::KRN_OK) << loaded.description();
        std::vector<float> scores, boxes, low_scores, low_boxes;
        ASSERT_EQ(cpu.Run(image.data, &scores, &boxes), krni::KRN_OK);
        const krni::Status status = packed.Run(image.data, &low_scores, &low_boxes);
        ASSERT_EQ(status, krni::KRN_OK) << status.description();
        ASSERT_EQ(low_scores.size(), scores.size());
        ASSERT_EQ(low_boxes.size(), boxes.size());
        const float score_diff = ref::LargestDifference(low_scores, scores);
        std::printf("%s at low precision: largest difference to the CPU device: scores %g, boxes %g\n", stem,
                    score_diff, ref::LargestDifference(low_boxes, boxes));
        EXPECT_LE(score_diff, 0.05f);

        const std::vector<ultraface::Face> faces = ultraface::DecodeFaces(scores, boxes);
        const std::vector<ultraface::Face> low_faces = ultraface::DecodeFaces(low_scores, low_boxes);
        EXPECT_FALSE(faces.empty());
        EXPECT_EQ(low_faces.size(), faces.size());
        for (const ultraface::Face& face : faces) {
            float best = 0.0f;
            for (const ultraface::Face& low : low_faces) {
                best = std::max(best, Overlap(face, low));
            }
            EXPECT_GE(best, 0.85f) << "face at " << face.x << ", " << face.y;
        }
    }
}

// Once the first forward has sized every workspace, a frame on the packed
// device costs no heap allocation.
TEST(UltraFaceArmTest, LaterForwardsAllocateNothing) {
    namespace ref = ultraface_reference;
    if (!nimbo_test::AllocationCounter::Available()) GTEST_SKIP() << "allocation hooks need the sanitizer runtime";
    const cv::Mat image = ref::Photo();
    for (const char* stem : {"RFB-320", "slim_320"}) {
        const std::string param = ref::Path(std::string(stem) + ".param");
        const std::string bin = ref::Path(std::string(stem) + ".bin");
        if (param.empty() || bin.empty() || image.empty()) GTEST_SKIP() << "ultraface data absent";
        ultraface::Net net;
        ASSERT_EQ(net.LoadFiles(param, bin, krni::DEVICE_ARM), krni::KRN_OK);
        std::vector<float> scores, boxes;
        ASSERT_EQ(net.Run(image.data, &scores, &boxes), krni::KRN_OK);
        ASSERT_EQ(net.instance()->Forward(), krni::KRN_OK);
        nimbo_test::AllocationCounter counter;
        counter.Start();
        const krni::Status status = net.instance()->Forward();
        const int allocations = counter.Stop();
        ASSERT_EQ(status, krni::KRN_OK);
        EXPECT_EQ(allocations, 0) << stem;
    }
}

// Short outputs are no faces, not an overread.
TEST(UltraFaceDecodeTest, ShortOutputsGiveNoFaces) {
    EXPECT_TRUE(ultraface::DecodeFaces({}, {}).empty());
    EXPECT_TRUE(ultraface::DecodeFaces(std::vector<float>(2 * ultraface::kPriors - 1, 1.f),
                                       std::vector<float>(4 * ultraface::kPriors)).empty());
}

}  // namespace

#endif  // NIMBO_HAVE_OPENCV_DNN
