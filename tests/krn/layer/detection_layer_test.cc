/*
 * Checks the shapes, data types and refusal messages that detection, region pooling, top-k and
 * suppression layers give. A test puts a parameter record and a layer type into a LayerHarness,
 * adds blobs in the order the layer indexes them, then calls InferShapes before it reads the
 * output descriptors. Where the number of detections depends on the data, the inferred row count
 * is a capacity, and the capacity functions are also called directly to reach int overflow. One
 * test goes on to run a kernel, through Init and Forward. Records are shared pointers reused by
 * several harnesses, so a field changed between blocks counts for the later ones.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/detection_output_layer_param.h"
#include "krn/interpreter/layer_param/detection_post_process_layer_param.h"
#include "krn/interpreter/layer_param/non_max_suppression_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_param/prior_box_layer_param.h"
#include "krn/interpreter/layer_param/roi_align_layer_param.h"
#include "krn/interpreter/layer_param/topk_layer_param.h"
#include "krn/layer/detection_row_capacity.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

// Dim 2 of the output counts floats, four per box, and dim 1 is 2. In the first case a position
// has 1 + 2 + 1 = 4 boxes, as the ratio 1 adds none, so 19 * 19 * 4 * 4 = 5776. With no max size
// and no ratio one box per position is left: 361 * 4 = 1444.
TEST(DetectionLayerTest, PriorBoxCountsTheBoxesTheGeneratorMakes) {
    struct Case {
        std::vector<float> max_sizes, ratios;
        int values;
    };
    // 19 x 19 positions, one min size: (1 + ratios other than 1) + max sizes.
    const Case cases[] = {{{60}, {1, 2, 0.5f}, 5776}, {{60}, {2}, 4332}, {{}, {2}, 2888}, {{}, {}, 1444}};
    for (const Case& c : cases) {
        auto param = std::make_shared<PriorBoxLayerParam>();
        param->min_sizes = {30};
        param->max_sizes = c.max_sizes;
        param->aspect_ratios = c.ratios;
        LayerHarness h(LAYER_PRIOR_BOX, param);
        h.AddInput({1, 512, 19, 19});
        h.AddInput({1, 3, 300, 300});
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 2, c.values, 1}));
    }

    // Max sizes, when given, must pair up with the min sizes; two against one is refused. No image
    // size is supplied here either, so this message also shows that the pairing is checked before
    // the image size is looked for.
    auto unpaired = std::make_shared<PriorBoxLayerParam>();
    unpaired->min_sizes = {30, 60};
    unpaired->max_sizes = {90};
    LayerHarness h(LAYER_PRIOR_BOX, unpaired);
    h.AddInput({1, 512, 19, 19});
    h.AddOutput();
    EXPECT_EQ(h.InferShapes().message(), "PriorBoxLayer has invalid max_sizes");

    auto param = std::make_shared<PriorBoxLayerParam>();
    param->min_sizes = {30};
    // The first dims lack the height and width axes of a 4-D feature map. The second have the
    // right rank, but 100000 * 100000 positions are 10^10, which is past the int range before
    // boxes and coordinates are even multiplied in.
    for (const DimsVector& dims : {DimsVector{19, 19}, DimsVector{1, 1, 100000, 100000}}) {
        LayerHarness bad(LAYER_PRIOR_BOX, param);
        // Shape only: no memory behind the input.
        Blob* input = bad.blobs.MakeEmpty("input");
        // Only the descriptor is set, because a blob of the second dims could not reasonably be
        // allocated. Inference must therefore refuse without reading the data.
        input->GetBlobDesc().dims = dims;
        bad.AddInput(input);
        bad.AddOutput();
        EXPECT_EQ(bad.InferShapes().message(), "PriorBoxLayer has invalid inputs or outputs");
    }
    // The image size: the record's, or an image input's of 4 dims.
    for (const DimsVector& image : {DimsVector{}, DimsVector{300, 300}}) {
        LayerHarness sizeless(LAYER_PRIOR_BOX, param);
        sizeless.AddInput({1, 512, 19, 19});
        if (!image.empty()) {
            sizeless.AddInput(image);
        }
        sizeless.AddOutput();
        // The capture keeps what is written to stderr out of the test log, and the captured text
        // is dropped. gtest allows one stderr capture at a time, so each capture has to be closed
        // by GetCapturedStderr before the next pass opens another.
        testing::internal::CaptureStderr();
        const Status status = sizeless.InferShapes();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status.message(), "PriorBoxLayer layer: no image size: the record gives none and no image input of "
                                    "4 dims follows the feature map");
    }
    // This changes the record shared with the loops above, which need it without an image size, so
    // it has to stay after them. With the size in the record a single input is enough.
    param->img_w = param->img_h = 300;
    LayerHarness sized(LAYER_PRIOR_BOX, param);
    sized.AddInput({1, 512, 19, 19});
    sized.AddOutput();
    EXPECT_EQ(sized.InferShapes(), KRN_OK);
}

// The row count is a capacity for the whole batch: the per-image limit times the batch. A
// keep_top_k of 0 still reserves one row per image, hence 3 rows for 3 images. A negative one
// falls back to classes times candidates: 21 * 50 * 2 = 2100 with top_k 50, and 21 * 100 = 2100
// when top_k is negative too and all 100 priors count.
TEST(DetectionLayerTest, DetectionOutputRowsPerImage) {
    struct Case {
        int keep_top_k, top_k, batch;
        int rows;
    };
    // 100 priors, 21 classes.
    const Case cases[] = {{200, 400, 1, 200}, {200, 400, 2, 400}, {0, 400, 3, 3}, {-1, 50, 2, 2100}, {-1, -1, 1, 2100}};
    for (const Case& c : cases) {
        auto param = std::make_shared<DetectionOutputLayerParam>();
        param->keep_top_k = c.keep_top_k;
        param->top_k = c.top_k;
        param->num_classes = 21;
        param->share_location = true;
        LayerHarness h(LAYER_DETECTION_OUTPUT, param);
        // Inputs go in as locations, confidences, priors. For 100 priors an image needs 100 * 4 =
        // 400 locations and 100 * 21 = 2100 confidences. The prior blob has two channels of 400,
        // the boxes and then their variances.
        h.AddInput({c.batch, 400, 1, 1});
        h.AddInput({c.batch, 2100, 1, 1});
        h.AddInput({1, 2, 400, 1});
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK) << c.keep_top_k;
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 1, c.rows, 7})) << c.keep_top_k;
    }

    // The function is called directly since it works on dims alone and needs no blobs. The
    // location dims give a batch of 2, and 2 * INT_MAX rows do not fit an int, so an error must
    // come back instead of a wrapped count.
    DetectionOutputLayerParam huge;
    huge.keep_top_k = INT_MAX;
    int rows = 0;
    Status status = DetectionOutputRowCapacity(huge, {2, 4}, {1, 2, 4}, &rows);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "DetectionOutputLayer output rows exceed the int range");

    // Inputs that hold fewer values than 100 priors of 21 classes address
    // are refused before any run could leave a stale output.
    struct Short {
        bool share_location;
        DimsVector location, confidence, priors;
    };
    // Each row is short in one respect. 396 / 4 is 99 priors, and 2000 / 21 covers only 95 whole
    // ones. In the last row the blobs are those of the accepted layout, but without shared
    // locations 100 * 21 * 4 = 8400 values are needed and 400 are there.
    const Short shorts[] = {
        {true, {1, 400, 1, 1}, {1, 2100, 1, 1}, {1, 1, 400, 1}},  // priors without their variances
        {true, {1, 396, 1, 1}, {1, 2100, 1, 1}, {1, 2, 400, 1}},  // locations for 99 priors
        {true, {1, 400, 1, 1}, {1, 2000, 1, 1}, {1, 2, 400, 1}},  // confidences for 95 priors
        {false, {1, 400, 1, 1}, {1, 2100, 1, 1}, {1, 2, 400, 1}},  // one location per class wanted
    };
    for (const Short& c : shorts) {
        auto param = std::make_shared<DetectionOutputLayerParam>();
        param->num_classes = 21;
        param->share_location = c.share_location;
        LayerHarness h(LAYER_DETECTION_OUTPUT, param);
        h.AddInput(c.location);
        h.AddInput(c.confidence);
        h.AddInput(c.priors);
        h.AddOutput();
        const Status status = h.InferShapes();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "DetectionOutputLayer inputs hold fewer values than their layouts address");
    }

    // Locations and confidences without the prior blob: the layer takes three inputs, and the
    // missing one gives the general message, not the one about too few values.
    LayerHarness two(LAYER_DETECTION_OUTPUT, std::make_shared<DetectionOutputLayerParam>());
    two.AddInput({1, 4});
    two.AddInput({1, 2});
    two.AddOutput();
    EXPECT_EQ(two.InferShapes().message(), "DetectionOutputLayer has invalid inputs or outputs");
}

// A post-processing record over `anchors` boxes of four values and 91
// class scores, with the anchors' weights.
std::shared_ptr<DetectionPostProcessLayerParam> PostProcess(int anchors) {
    auto param = std::make_shared<DetectionPostProcessLayerParam>();
    param->max_detections = 10;
    param->max_classes_per_detection = 1;
    // One less than the 91 score channels the tests feed in; shape inference accepts this pair, so
    // keep the two in step when changing either.
    param->num_classes = 90;
    param->center_size_encoding = {10, 10, 5, 5};
    param->num_anchors = anchors;
    param->anchors_coord_num = 4;
    return param;
}

std::shared_ptr<DetectionPostProcessLayerResource> Anchors(int anchors) {
    auto resource = std::make_shared<DetectionPostProcessLayerResource>();
    // Four floats per anchor. Passing a smaller count than the record's num_anchors is how the
    // tests build a resource that is too short.
    resource->anchors_handle = nimbo_test::BlobFactory::Buffer(std::vector<float>(anchors * 4, 0.5f));
    return resource;
}

TEST(DetectionLayerTest, PostProcessAndRoiAlignShapes) {
    auto param = PostProcess(1917);
    LayerHarness h(LAYER_DETECTION_POST_PROCESS, param, Anchors(1917));
    h.AddInput({1, 4, 1917, 1});
    h.AddInput({1, 91, 1917, 1});
    for (int i = 0; i < 4; ++i) {
        h.AddOutput();
    }
    ASSERT_EQ(h.InferShapes(), KRN_OK);
    // The record's limit of 10 detections sets dim 1 of the first three outputs, whatever the
    // number of anchors. The first holds four values per detection, the next two hold one each,
    // and the last is a single element.
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 10, 4, 1}));
    EXPECT_EQ(h.output(1)->GetBlobDesc().dims, (DimsVector{1, 10, 1, 1}));
    EXPECT_EQ(h.output(2)->GetBlobDesc().dims, (DimsVector{1, 10, 1, 1}));
    EXPECT_EQ(h.output(3)->GetBlobDesc().dims, (DimsVector{1, 1, 1, 1}));

    // What no device decodes is refused when the instance is made.
    const auto regular = PostProcess(1917);
    // The variants each start from a fresh PostProcess record. Changing param itself would spoil
    // the rows below that need a valid record and fail only because of their dims or anchors.
    regular->use_regular_nms = true;
    const auto short_encoding = PostProcess(1917);
    short_encoding->center_size_encoding = {10, 10, 5};
    const auto three_values = PostProcess(1917);
    three_values->anchors_coord_num = 3;
    // A row leaves the accepted set-up in one respect. In the row with 1000 boxes in both inputs
    // the two agree with each other but not with num_anchors 1917. Anchors(1000) holds 4000 floats
    // where 1917 * 4 = 7668 are needed, and a null resource is reported the same way as one that
    // is too short.
    const struct {
        std::shared_ptr<DetectionPostProcessLayerParam> param;
        std::shared_ptr<DetectionPostProcessLayerResource> anchors;
        DimsVector boxes, scores;
        const char* reason;
    } refused[] = {
        {regular, Anchors(1917), {1, 4, 1917, 1}, {1, 91, 1917, 1}, "regular (per-class) suppression is not supported"},
        {short_encoding, Anchors(1917), {1, 4, 1917, 1}, {1, 91, 1917, 1},
         "the centre-size encoding holds fewer than four scales"},
        {three_values, Anchors(1917), {1, 4, 1917, 1}, {1, 91, 1917, 1},
         "anchors of other than four values are not supported"},
        {param, Anchors(1917), {1, 4, 1917}, {1, 91, 1917, 1}, "box encodings and class scores must have 4 dims"},
        {param, Anchors(1917), {1, 4, 1000, 1}, {1, 91, 1000, 1}, "the inputs hold other than num_anchors boxes"},
        {param, Anchors(1917), {1, 4, 1917, 1}, {1, 91, 1000, 1}, "the inputs hold other than num_anchors boxes"},
        {param, Anchors(1917), {1, 3, 1917, 1}, {1, 91, 1917, 1}, "box encodings hold fewer than four values per box"},
        {param, Anchors(1000), {1, 4, 1917, 1}, {1, 91, 1917, 1}, "the anchors hold fewer than num_anchors records"},
        {param, nullptr, {1, 4, 1917, 1}, {1, 91, 1917, 1}, "the anchors hold fewer than num_anchors records"},
    };
    for (const auto& c : refused) {
        // The reason labels the failing row, though two of the reasons occur twice, so for those
        // the dims have to be compared as well.
        SCOPED_TRACE(c.reason);
        LayerHarness refusing(LAYER_DETECTION_POST_PROCESS, c.param, c.anchors);
        refusing.AddInput(c.boxes);
        refusing.AddInput(c.scores);
        for (int i = 0; i < 4; ++i) {
            refusing.AddOutput();
        }
        testing::internal::CaptureStderr();
        const Status status = refusing.InferShapes();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), std::string("DetectionPostProcessLayer layer: ") + c.reason);
    }

    // No anchors are passed here, yet the message is about the blobs: the number of outputs is
    // checked before the anchors are.
    LayerHarness three_outputs(LAYER_DETECTION_POST_PROCESS, param);
    three_outputs.AddInput({1, 4, 1917, 1});
    three_outputs.AddInput({1, 91, 1917, 1});
    for (int i = 0; i < 3; ++i) {
        three_outputs.AddOutput();
    }
    EXPECT_EQ(three_outputs.InferShapes().message(), "DetectionPostProcessLayer has invalid inputs or outputs");

    // The output takes its first dim from the 100 regions, its channels from the feature map and
    // its size from the record. The batch of 2 does not appear in it. The third input holds one
    // value per region, and leaving it out is refused below.
    auto align = std::make_shared<RoiAlignLayerParam>();
    align->output_height = 7;
    align->output_width = 7;
    LayerHarness roi(LAYER_ROIALIGN, align);
    roi.AddInput({2, 256, 14, 14});
    roi.AddInput({100, 4});
    roi.AddInput({100});
    roi.AddOutput();
    ASSERT_EQ(roi.InferShapes(), KRN_OK);
    EXPECT_EQ(roi.output(0)->GetBlobDesc().dims, (DimsVector{100, 256, 7, 7}));
    LayerHarness short_roi(LAYER_ROIALIGN, align);
    short_roi.AddInput({2, 256, 14, 14});
    short_roi.AddInput({100, 4});
    short_roi.AddOutput();
    EXPECT_EQ(short_roi.InferShapes().message(), "RoiAlignLayer has invalid inputs or outputs");
    // The harness gets no record and also too few inputs. The nil message wins, so the record is
    // checked first.
    LayerHarness bare(LAYER_ROIALIGN);
    bare.AddInput({2, 256, 14, 14});
    bare.AddOutput();
    EXPECT_EQ(bare.InferShapes().message(), "Error: param is nil");
}

// The chosen axis shrinks to the smaller of k and its own length: k 2000 over 1000 values keeps
// 1000. Both outputs share these dims, but values stay float while indices are int32.
TEST(DetectionLayerTest, TopKCutsTheAxisAndTypesTheIndices) {
    struct Case {
        int axis, k;
        DimsVector dims;
    };
    const Case cases[] = {{-1, 5, {3, 5}}, {-1, 2000, {3, 1000}}, {0, 2, {2, 1000}}, {1, 1, {3, 1}}};
    for (const Case& c : cases) {
        auto param = std::make_shared<TopKLayerParam>();
        param->axis = c.axis;
        param->k = c.k;
        LayerHarness h(LAYER_TOPK, param);
        h.AddInput({3, 1000});
        h.AddOutput();
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.dims);
        EXPECT_EQ(h.output(1)->GetBlobDesc().dims, c.dims);
        EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, DATA_TYPE_FLOAT);
        EXPECT_EQ(h.output(1)->GetBlobDesc().data_type, DATA_TYPE_INT32);
        // A negative axis is stored normalised in the layer's own parameters. The input has rank
        // 2, so -1 becomes -1 + 2 = 1, and this can be read only after InferShapes has run.
        EXPECT_EQ(static_cast<const TopKLayerParam*>(h.layer()->GetAccParam())->axis, c.axis < 0 ? c.axis + 2 : c.axis);
    }

    auto param = std::make_shared<TopKLayerParam>();
    // Rank 2 has axes 0 and 1, so 2 is the first one past the end.
    param->axis = 2;
    LayerHarness bad_axis(LAYER_TOPK, param);
    bad_axis.AddInput({3, 1000});
    bad_axis.AddOutput();
    bad_axis.AddOutput();
    EXPECT_EQ(bad_axis.InferShapes().message(), "TopKLayer axis is invalid");

    // No device keeps no value: a k below 1, the record's or a constant's,
    // is refused, naming the layer.
    for (int k : {0, -1, -5}) {
        auto none = std::make_shared<TopKLayerParam>();
        none->k = k;
        LayerHarness h(LAYER_TOPK, none);
        h.AddInput({3, 1000});
        h.AddOutput();
        h.AddOutput();
        const Status status = h.InferShapes();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "TopKLayer layer: k " + std::to_string(k) +
                                        " is below 1: k, of the record or a constant input 1, counts the values kept");
    }
    LayerHarness constant_zero(LAYER_TOPK, std::make_shared<TopKLayerParam>());
    constant_zero.AddInput({3, 1000});
    // A constant input takes two steps: the blob named k added as input 1, and an entry of the
    // same name among the constants. The shared name is what ties them together.
    constant_zero.AddInput({1}, DATA_TYPE_INT32, {0}, "k");
    constant_zero.AddConstant("k", {1}, DATA_TYPE_INT32, {0});
    constant_zero.AddOutput();
    constant_zero.AddOutput();
    EXPECT_EQ(constant_zero.InferShapes(), KRNERR_PARAM_ERR);

    // The record still holds the axis 2 of the earlier block. It must be valid again, or the axis
    // message could hide the one about the missing indices output.
    param->axis = -1;
    LayerHarness one_output(LAYER_TOPK, param);
    one_output.AddInput({3, 1000});
    one_output.AddOutput();
    EXPECT_EQ(one_output.InferShapes().message(), "TopKLayer output blobs size != 2");

    // A constant second input gives k; an empty one is refused.
    LayerHarness constant_k(LAYER_TOPK, param);
    constant_k.AddInput({3, 1000});
    constant_k.AddInput({1}, DATA_TYPE_INT32, {3}, "k");
    constant_k.AddConstant("k", {1}, DATA_TYPE_INT32, {3});
    constant_k.AddOutput();
    constant_k.AddOutput();
    ASSERT_EQ(constant_k.InferShapes(), KRN_OK);
    // The constant's value shows up in the record the test holds as well as in the output dims.
    // From here on param carries k = 3 into the next block.
    EXPECT_EQ(param->k, 3);
    EXPECT_EQ(constant_k.output(0)->GetBlobDesc().dims, (DimsVector{3, 3}));

    LayerHarness empty_k(LAYER_TOPK, param);
    empty_k.AddInput({3, 1000});
    empty_k.AddInput({1}, DATA_TYPE_INT32, {}, "k");
    // A default RawBuffer holds no value to read. It is refused even though the record already has
    // a usable k, so an empty constant does not fall back to the record.
    empty_k.constants["k"] = std::make_shared<RawBuffer>();
    empty_k.AddOutput();
    empty_k.AddOutput();
    EXPECT_EQ(empty_k.InferShapes().message(), "TopKLayer has invalid inputs or outputs");
}

// Rows are batches times classes times the smaller of the limit and the box count. With 2 batches,
// 3 classes and 100 boxes, a limit of 5000000000 is cut to 100 and gives 600 rows. A negative
// limit gives 0 rows and is still accepted. The three columns are the batch, class and box
// indices, hence int32.
TEST(DetectionLayerTest, NonMaxSuppressionRowsPerBatchAndClass) {
    struct Case {
        int64_t limit;
        DimsVector boxes, scores;
        int rows;
    };
    const Case cases[] = {{10, {1, 100, 4}, {1, 1, 100}, 10},
                          {500, {1, 100, 4}, {1, 1, 100}, 100},
                          {10, {1, 100, 4}, {1, 2, 100}, 20},
                          {5000000000LL, {2, 100, 4}, {2, 3, 100}, 600},
                          {-1, {1, 100, 4}, {1, 1, 100}, 0}};
    for (const Case& c : cases) {
        auto param = std::make_shared<NonMaxSuppressionLayerParam>();
        param->max_output_boxes_per_class = c.limit;
        LayerHarness h(LAYER_NON_MAX_SUPPRESSION, param);
        h.AddInput(c.boxes);
        h.AddInput(c.scores);
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK) << c.limit;
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{c.rows, 3})) << c.limit;
        EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
    }

    // The limit is cut to 50000 boxes, but 50000 * 50000 * 50000 rows are still far beyond an int.
    // Multiplying INT64_MAX before cutting it would overflow even 64 bits. The direct call avoids
    // allocating such inputs.
    NonMaxSuppressionLayerParam all;
    all.max_output_boxes_per_class = INT64_MAX;
    int rows = 0;
    EXPECT_EQ(NonMaxSuppressionRowCapacity(all, {50000, 50000, 4}, {50000, 50000, 50000}, &rows).message(),
              "NonMaxSuppressionLayer output rows exceed the int range");
    EXPECT_EQ(NonMaxSuppressionRowCapacity(all, {100, 4}, {1}, &rows).message(),
              "NonMaxSuppressionLayer has invalid inputs or outputs");

    LayerHarness one_input(LAYER_NON_MAX_SUPPRESSION, std::make_shared<NonMaxSuppressionLayerParam>());
    one_input.AddInput({1, 100, 4});
    one_input.AddOutput();
    EXPECT_EQ(one_input.InferShapes().message(), "NonMaxSuppressionLayer has invalid inputs or outputs");
    // Both inputs are present this time, so the absent record is the sole cause of the refusal.
    LayerHarness bare(LAYER_NON_MAX_SUPPRESSION);
    bare.AddInput({1, 100, 4});
    bare.AddInput({1, 1, 100});
    bare.AddOutput();
    EXPECT_EQ(bare.InferShapes().message(), "Error: param is nil");
}

// The kernel sets the rows it kept: a forward that kept none leaves an
// output of no element, which must not stop the next forward from keeping
// rows again.
TEST(DetectionLayerTest, NonMaxSuppressionKeepsRowsAfterAForwardThatKeptNone) {
    auto param = std::make_shared<NonMaxSuppressionLayerParam>();
    param->max_output_boxes_per_class = 1;
    param->iou_threshold = 0.5f;
    LayerHarness h(LAYER_NON_MAX_SUPPRESSION, param);
    h.AddInput({1, 2, 4}, DATA_TYPE_FLOAT, {0, 0, 1, 1, 2, 2, 3, 3});
    h.AddInput({1, 1, 2}, DATA_TYPE_FLOAT, {-1, -2});
    h.AddOutput();
    // Init is called once and both forwards use this instance. The second forward therefore meets
    // the output dims the first one left, which is the state under test.
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{0, 3}));
    // The two boxes do not overlap, so it is the limit of one box per class that drops the box
    // scored 0.25. Box 1 with 0.75 stays, which gives the row batch 0, class 0, box 1.
    nimbo_test::BlobFactory::Fill(h.input(1), {0.25f, 0.75f});
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 3}));
    // OutputValues hands the int32 indices back as floats, so they are compared with a float
    // vector.
    EXPECT_EQ(h.OutputValues(), (std::vector<float>{0, 0, 1}));
}

// The rank of the regions picks the form: two dims give a 2-D pool, five a 3-D one, while the
// feature map has rank 4 in both cases. Pooled dims are written to the output in reverse, so {7,
// 7, 3} ends as 3, 7, 7; the square 2-D case cannot show this order.
TEST(DetectionLayerTest, RoiPoolingTakesRegionsChannelsAndPooledDims) {
    struct Case {
        DimsVector regions;
        std::vector<int> pooled;
        DimsVector output;
    };
    const Case cases[] = {{{4, 5}, {7, 7}, {4, 256, 7, 7}}, {{4, 5, 1, 1, 1}, {7, 7, 3}, {4, 256, 3, 7, 7}}};
    for (const Case& c : cases) {
        auto param = std::make_shared<RoiPoolingLayerParam>();
        param->pooled_dims = c.pooled;
        LayerHarness h(LAYER_ROIPOOLING, param);
        h.AddInput(c.regions);
        h.AddInput({1, 256, 38, 50});
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.output);
    }
    // Too few pooled dims for the 3-D form, a feature map of rank 1.
    auto param = std::make_shared<RoiPoolingLayerParam>();
    param->pooled_dims = {7, 7};
    LayerHarness volumetric(LAYER_ROIPOOLING, param);
    volumetric.AddInput({4, 5, 1, 1, 1});
    volumetric.AddInput({1, 256, 38, 50});
    volumetric.AddOutput();
    EXPECT_EQ(volumetric.InferShapes().message(), "RoiPoolingLayer has invalid inputs or outputs");
    // A feature map of rank 1 has no dim 1 to take the channel count from. The record and the
    // regions are the valid 2-D ones.
    LayerHarness flat(LAYER_ROIPOOLING, param);
    flat.AddInput({4, 5});
    flat.AddInput({256});
    flat.AddOutput();
    EXPECT_EQ(flat.InferShapes().message(), "RoiPoolingLayer has invalid inputs or outputs");
}

}  // namespace
}  // namespace krni
