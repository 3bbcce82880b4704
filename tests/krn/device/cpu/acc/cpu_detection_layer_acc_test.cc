/*
 * Feeds small hand-computed inputs to the CPU kernels for region pooling, prior boxes and box
 * suppression, and compares the results with worked-out values. Two routes are used: RunAcc drives
 * a kernel with blobs whose dims the test has already fixed, while LayerHarness goes through Init,
 * which settles the output dims, and then Forward. Refusal cases look at the returned status or
 * its message. Several outputs are prefilled with a marker such as -3 or 42, so a bin that was
 * written, zeroed or left alone can be told apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/detection_output_layer_param.h"
#include "krn/interpreter/layer_param/detection_post_process_layer_param.h"
#include "krn/interpreter/layer_param/non_max_suppression_layer_param.h"
#include "krn/interpreter/layer_param/prior_box_layer_param.h"
#include "krn/interpreter/layer_param/roi_align_layer_param.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;
using nimbo_test::RunAcc;

// The ramp holds 4 * y + x at each cell of a 4x4 map. The single sample for region 0..3 falls at
// (1.5, 1.5), where bilinear interpolation gives 4 * 1.5 + 1.5 = 7.5, the mean of 5, 6, 9 and 10.
TEST(CpuDetectionLayerAccTest, RoiAlignAverageAndMaximum) {
    std::vector<float> ramp(16);
    for (int i = 0; i < 16; ++i) ramp[i] = float(i);
    struct Case {
        std::vector<float> roi;
        int mode;
        float expected;
    };
    // The last two regions span x from -10 to -5, wholly left of the map, and must give 0 in both
    // modes.
    const Case cases[] = {{{0, 0, 3, 3}, 1, 7.5f}, {{-10, 0, -5, 3}, 1, 0.0f}, {{-10, 0, -5, 3}, 0, 0.0f}};
    for (const Case& c : cases) {
        BlobFactory blobs;
        RoiAlignLayerParam param;
        param.mode           = c.mode;
        param.output_height  = 1;
        param.output_width   = 1;
        param.sampling_ratio = 1;
        param.spatial_scale  = 1.0f;
        // Starts at -3 so that an expected 0 proves the kernel wrote the bin.
        Blob* out            = blobs.Make({1, 1, 1, 1}, DATA_TYPE_FLOAT, {-3});
        ASSERT_EQ(RunAcc(LAYER_ROIALIGN, &param, nullptr,
                         {blobs.Make({1, 1, 4, 4}, DATA_TYPE_FLOAT, ramp), blobs.Make({1, 4}, DATA_TYPE_FLOAT, c.roi),
                          blobs.Make({1}, DATA_TYPE_INT32, {0})},
                         {out}),
                  KRN_OK);
        EXPECT_EQ(BlobFactory::Values(out)[0], c.expected);
    }
}

TEST(CpuDetectionLayerAccTest, RoiAlignRefusesBadRegions) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> roi;
        // Kept as a float because Make takes its values as floats even for an INT32 blob, and an
        // int variable would not convert inside the braces.
        float batch;
        int ratio;
    };
    // In order: a NaN corner, batch index 1 when there is one image, a negative batch index, and a
    // sampling ratio of 2^20.
    const Case cases[] = {{{0, 0, nan, 3}, 0, 1}, {{0, 0, 3, 3}, 1, 1}, {{0, 0, 3, 3}, -1, 1}, {{0, 0, 3, 3}, 0, 1 << 20}};
    for (const Case& c : cases) {
        BlobFactory blobs;
        RoiAlignLayerParam param;
        param.output_height  = 1;
        param.output_width   = 1;
        param.sampling_ratio = c.ratio;
        param.spatial_scale  = 1.0f;
        Blob* out            = blobs.Make({1, 1, 1, 1}, DATA_TYPE_FLOAT, {-3});
        EXPECT_EQ(RunAcc(LAYER_ROIALIGN, &param, nullptr,
                         {blobs.Make({1, 1, 4, 4}), blobs.Make({1, 4}, DATA_TYPE_FLOAT, c.roi),
                          blobs.Make({1}, DATA_TYPE_INT32, {c.batch})},
                         {out}),
                  KRNERR_PARAM_ERR);
        // The marker survives, so the refusal has to come before the first write.
        EXPECT_EQ(BlobFactory::Values(out)[0], -3);
    }
    // A region of 1e9 cells with an automatic grid samples at most the map's
    // extent per bin.
    BlobFactory blobs;
    RoiAlignLayerParam param;
    param.output_height = 2;
    param.output_width  = 2;
    param.spatial_scale = 1.0f;
    Blob* out           = blobs.Make({1, 1, 2, 2});
    EXPECT_EQ(RunAcc(LAYER_ROIALIGN, &param, nullptr,
                     {blobs.Make({1, 1, 4, 4}), blobs.Make({1, 4}, DATA_TYPE_FLOAT, {0, 0, 1e9f, 1e9f}),
                      blobs.Make({1}, DATA_TYPE_INT32, {0})},
                     {out}),
              KRN_OK);
    // The region and batch index inputs are left out, so one input arrives where three are needed.
    EXPECT_EQ(RunAcc(LAYER_ROIALIGN, &param, nullptr, {blobs.Make({1, 1, 4, 4})}, {out}).message(),
              "RoiAlign layer's inputs size must >= 3");
}

// An 8x8 image over a 2x2 map puts cell centres at 2 and 6. A box of size 6 reaches 3 to each
// side, so the first runs from -1 to 5 and the last from 3 to 9; divided by 8, the ends -0.125 and
// 1.125 are clipped to 0 and 1.
TEST(CpuDetectionLayerAccTest, PriorBoxClipsAndFillsVariances) {
    auto param       = std::make_shared<PriorBoxLayerParam>();
    param->min_sizes = {6};
    param->clip      = true;
    // One variance stands for all four coordinates of a box.
    param->variances = {0.1f};
    param->img_w = param->img_h = 8;
    LayerHarness h(LAYER_PRIOR_BOX, param);
    h.AddInput({1, 1, 2, 2});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    const std::vector<float> out = h.OutputValues();
    // Four cells with one box each make 16 coordinates, followed by 16 variances.
    ASSERT_EQ(out.size(), 32u);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(out[i] >= 0 && out[i] <= 1) << i;
    EXPECT_EQ(out[0], 0.0f);  // (2 - 3) / 8 clipped
    for (int i = 16; i < 32; ++i) EXPECT_EQ(out[i], 0.1f) << i;

    BlobFactory blobs;
    Blob* feature = blobs.Make({1, 1, 2, 2});
    // The dims are right for these boxes, so the INT32 type alone causes the refusal.
    EXPECT_EQ(RunAcc(LAYER_PRIOR_BOX, param.get(), nullptr, {feature}, {blobs.Make({1, 2, 16, 1}, DATA_TYPE_INT32)})
                  .message(),
              "datatype not support");
    // An output the record's boxes do not fill exactly.
    EXPECT_EQ(RunAcc(LAYER_PRIOR_BOX, param.get(), nullptr, {feature}, {blobs.Make({1, 2, 8, 1})}),
              KRNERR_PARAM_ERR);
}

TEST(CpuDetectionLayerAccTest, DetectionOutputPlaceholderRowsPerImage) {
    auto param                  = std::make_shared<DetectionOutputLayerParam>();
    param->num_classes          = 3;
    param->share_location       = true;
    param->code_type            = 2;
    param->keep_top_k           = -1;
    param->confidence_threshold = 0.5f;
    param->nms_threshold        = 0.45f;
    param->top_k                = 10;
    param->eta                  = 1.0f;
    LayerHarness h(LAYER_DETECTION_OUTPUT, param);
    h.AddInput({2, 12, 1, 1});
    h.AddInput({2, 9, 1, 1}, DATA_TYPE_FLOAT, std::vector<float>(18, 0.1f));
    // The first 12 values are the corners of three priors, the other 12 their variances.
    h.AddInput({1, 2, 12, 1}, DATA_TYPE_FLOAT,
               {0, 0, .1f, .1f, .2f, .2f, .3f, .3f, .4f, .4f, .5f, .5f, .1f, .1f, .2f, .2f, .1f, .1f, .2f, .2f, .1f,
                .1f, .2f, .2f});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 1, 2, 7}));
    EXPECT_EQ(h.OutputValues(), (std::vector<float>{0, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1}));
}

// Init sizes the output for the worst case and Forward shrinks it to the rows found. The second
// Forward must grow it again from the planned size, not from the single row the first one left.
TEST(CpuDetectionLayerAccTest, NonMaxSuppressionUsesThePlannedRows) {
    auto param                        = std::make_shared<NonMaxSuppressionLayerParam>();
    param->max_output_boxes_per_class = 2;
    param->iou_threshold              = 0.5f;
    param->score_threshold            = 0.85f;
    LayerHarness h(LAYER_NON_MAX_SUPPRESSION, param);
    // The first two boxes overlap with an IoU of 0.81, above the 0.5 threshold, so one suppresses
    // the other; the third lies apart from both.
    h.AddInput({1, 3, 4}, DATA_TYPE_FLOAT, {0, 0, 1, 1, 0, 0, 0.9f, 0.9f, 5, 5, 6, 6});
    h.AddInput({1, 2, 3}, DATA_TYPE_FLOAT, {0.6f, 0.9f, 0.7f, 0.8f, 0.8f, 0.5f});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    // One batch times two classes times two boxes per class gives room for four rows.
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{4, 3}));
    ASSERT_EQ(h.Forward(), KRN_OK);
    // The 0.9 of class 0 is the one score above 0.85.
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 3}));
    // A later run may keep more rows than the last one did.
    param->score_threshold = 0.0f;
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{4, 3}));
    // Rows are batch, class, box. Class 0 keeps box 1 (0.9), then box 2 (0.7), as box 0 is
    // suppressed. In class 1 boxes 0 and 1 tie at 0.8; the lower index wins and suppresses the
    // other, then box 2 follows.
    EXPECT_EQ(h.OutputValues(), (std::vector<float>{0, 0, 1, 0, 0, 2, 0, 1, 0, 0, 1, 2}));
}

// Anchors are given as centre and size, and the zero box offsets leave them where they are: centre
// 0.5 with size 1 decodes to corners 0 and 1, centre 5.5 to 5 and 6.
TEST(CpuDetectionLayerAccTest, PostProcessOneClassPerDetection) {
    DetectionPostProcessLayerParam param;
    param.max_detections            = 2;
    param.max_classes_per_detection = 1;
    param.nms_score_threshold       = 0.5f;
    param.nms_iou_threshold         = 0.5f;
    param.num_classes               = 1;
    param.center_size_encoding      = {1, 1, 1, 1};
    param.num_anchors               = 2;
    param.anchors_coord_num         = 4;
    const std::vector<float> anchors = {0.5f, 0.5f, 1, 1, 5.5f, 5.5f, 1, 1};
    DetectionPostProcessLayerResource resource;
    // 32 bytes are two anchors of four floats.
    resource.anchors_handle = RawBuffer(32, reinterpret_cast<char*>(const_cast<float*>(anchors.data())));

    BlobFactory blobs;
    Blob* boxes  = blobs.Make({1, 4, 2, 1});
    // Values run class first: two background scores of 0, then 0.9 and 0.8 for the one real class
    // of the two anchors.
    Blob* scores = blobs.Make({1, 2, 2, 1}, DATA_TYPE_FLOAT, {0, 0, 0.9f, 0.8f});
    const float kOld = 42;
    std::vector<Blob*> outputs = {blobs.Make({1, 3, 4}, DATA_TYPE_FLOAT, std::vector<float>(12, kOld)),
                                  blobs.Make({1, 3}, DATA_TYPE_FLOAT, {kOld, kOld, kOld}),
                                  blobs.Make({1, 3}, DATA_TYPE_FLOAT, {kOld, kOld, kOld}), blobs.Make({1})};
    ASSERT_EQ(RunAcc(LAYER_DETECTION_POST_PROCESS, &param, &resource, {boxes, scores}, outputs), KRN_OK);
    // The entry past the two detections is zero, not what the memory held.
    EXPECT_EQ(BlobFactory::Values(outputs[0]), (std::vector<float>{0, 0, 1, 1, 5, 5, 6, 6, 0, 0, 0, 0}));
    EXPECT_EQ(BlobFactory::Values(outputs[1]), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(BlobFactory::Values(outputs[2]), (std::vector<float>{0.9f, 0.8f, 0}));
    EXPECT_EQ(BlobFactory::Values(outputs[3]), (std::vector<float>{2}));

    param.use_regular_nms = true;
    // A fresh count is needed because the earlier run has already overwritten outputs[3] with 2.
    Blob* count           = blobs.Make({1}, DATA_TYPE_FLOAT, {kOld});
    Status status = RunAcc(LAYER_DETECTION_POST_PROCESS, &param, &resource, {boxes, scores},
                           {outputs[0], outputs[1], outputs[2], count});
    EXPECT_EQ(status, KRNERR_NOT_IMPLEMENTED);
    EXPECT_EQ(BlobFactory::Values(count)[0], kOld);

    param.use_regular_nms = false;
    param.num_anchors     = 3;  // the boxes hold two
    EXPECT_EQ(RunAcc(LAYER_DETECTION_POST_PROCESS, &param, &resource, {boxes, scores}, outputs), KRNERR_PARAM_ERR);
    // The anchor count is still wrong here, yet the message is about the missing resource, so that
    // check must stay ahead of the size check.
    EXPECT_EQ(RunAcc(LAYER_DETECTION_POST_PROCESS, &param, nullptr, {boxes, scores}, outputs).message(),
              "Error: DetectionPostProcess param or resource is nil");
}

}  // namespace
}  // namespace krni
