/*
 * Checks how ncnn layer lines for shape and detection layers turn into the engine's layer params.
 * Each test hands a layer name and its "id=value" pieces to Proto, which runs the registered
 * coder, and then compares the typed param or the refusal. Most of the cases pin down a change of
 * convention: ncnn leaves out the batch axis and orders dims its own way, while the params count
 * it. Defaults and the -233 marker are covered as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/detection_output_layer_param.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_param/prior_box_layer_param.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "krn/interpreter/layer_param/slice_layer_param.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "ncnn_test_helper.h"

namespace krni {
namespace ncnn {
namespace {

using testing_ncnn::Proto;

typedef std::vector<int> Ints;
typedef std::vector<float> Floats;

// A refused line: its code and message.
void ExpectRefused(const char* name, const char* pieces, const char* message) {
    // For refusals with the code KRNERR_INVALID_NETCFG only. A coder that fails with another code,
    // as DetectionOutput does below, needs its own checks.
    Proto proto(name, pieces);
    EXPECT_EQ(proto.status, KRNERR_INVALID_NETCFG) << name << " " << pieces;
    EXPECT_EQ(proto.status.message(), message) << name << " " << pieces;
}

TEST(NCNNShapeCoderTest, ReshapeMapsDimsOutermostFirst) {
    // The line gives width, height, channels, and the shape is batch, channels, height, width,
    // with 0 in the batch slot. Fewer dims fill from the channel slot on: "0=4 1=3" has height 3
    // and width 4 and becomes {0, 3, 4, 1}. An id of -233 counts as absent, while a height missing
    // beside a channel count becomes 0.
    const struct {
        const char* pieces;
        Ints shape;
    } cases[] = {
        {"0=-1", {0, -1, 1, 1}},         {"0=4 1=3", {0, 3, 4, 1}},
        {"0=2 1=-1", {0, -1, 2, 1}},     {"0=4 1=3 2=2", {0, 2, 3, 4}},
        {"0=4 2=2", {0, 2, 0, 4}},       {"0=21 1=-1 2=-233", {0, -1, 21, 1}},
        {"0=8 1=-233 2=-233", {0, 8, 1, 1}},
    };
    for (const auto& c : cases) {
        Proto proto("Reshape", c.pieces);
        ASSERT_EQ(proto.status, KRN_OK) << c.pieces;
        auto* p = proto.As<ReshapeLayerParam>();
        EXPECT_EQ(p->shape, c.shape) << c.pieces;
        EXPECT_EQ(p->axis, 0);
        EXPECT_EQ(p->num_axes, 4);
        EXPECT_EQ(p->reshape_type, 0);
    }
    ExpectRefused("Reshape", "0=4 3=1", "ncnn reshape with permute is not supported now");
}

TEST(NCNNShapeCoderTest, AxesAndOrders) {
    // The batch axis stays first in both orders, and a line without an order gives the identity.
    EXPECT_EQ(Proto("Permute", "0=3").As<PermuteLayerParam>()->orders, Ints({0, 2, 3, 1}));
    EXPECT_EQ(Proto("Permute", "").As<PermuteLayerParam>()->orders, Ints({0, 1, 2, 3}));
    ExpectRefused("Permute", "0=9", "ncnn permute order type is not supported now");

    // An array's key is -23300 minus its id, and its first value is the count: here id 0 with
    // three sizes. Axis 0 moves to 1 to make room for the batch axis.
    Proto slice("Slice", "-23300=3,4,4,-233 1=0");
    ASSERT_EQ(slice.status, KRN_OK);
    EXPECT_EQ(slice.As<SliceLayerParam>()->slices, Ints({4, 4, -233}));
    EXPECT_EQ(slice.As<SliceLayerParam>()->axis, 1);
    // A negative axis counts from the end and must not be shifted: adding one to -1 would name the
    // batch axis.
    EXPECT_EQ(Proto("Slice", "1=-1").As<SliceLayerParam>()->axis, -1);

    EXPECT_EQ(Proto("Concat", "").As<ConcatLayerParam>()->axis, 1);
    EXPECT_EQ(Proto("Concat", "0=2").As<ConcatLayerParam>()->axis, 3);

    EXPECT_EQ(Proto("ShuffleChannel", "").As<ShuffleLayerParam>()->group, 1);
    EXPECT_EQ(Proto("ShuffleChannel", "0=4 1=0").As<ShuffleLayerParam>()->group, 4);
    // The flag 1=1 moves the group into reverse_group. Without it that field stays 0 and the group
    // means a forward shuffle.
    Proto reverse("ShuffleChannel", "0=4 1=1");
    ASSERT_EQ(reverse.status, KRN_OK);
    EXPECT_EQ(reverse.As<ShuffleLayerParam>()->reverse_group, 4);
    EXPECT_EQ(Proto("ShuffleChannel", "0=4").As<ShuffleLayerParam>()->reverse_group, 0);

    // The line needs a name because As returns a pointer into the param it owns. A temporary Proto
    // would be gone before the checks that follow.
    Proto reorg_line("Reorg", "0=2");
    auto* reorg = reorg_line.As<ReorgLayerParam>();
    EXPECT_EQ(reorg->stride, 2);
    EXPECT_FALSE(reorg->forward);
    EXPECT_EQ(reorg->mode, 0);
}

TEST(NCNNShapeCoderTest, Crop) {
    // Begins and ends are stored innermost first. Offsets 0, 1, 2 are width, height, channels, and
    // 6, 7, 8 cut from the far end, so they turn into negative ends, with 0 for the whole rest.
    // Arrays come outermost first and are reversed: starts 0,0,1,1 become {1, 1, 0, 0}. Output
    // sizes of 0 count as not given.
    const struct {
        const char* pieces;
        Ints begins, ends;
    } cases[] = {
        {"0=1 1=2 2=0 6=1 7=2 8=0", {1, 2, 0, 0}, {-1, -2, 0, 0}},
        // Two dims: h rows on the channel axis, w on the height axis.
        {"0=1 1=2 6=3 7=4", {0, 1, 2, 0}, {0, -3, -4, 0}},
        {"0=5", {0, 0, 5, 0}, {0, 0, 0, 0}},
        {"-23309=4,0,0,1,1 -23310=4,0,0,5,5", {1, 1, 0, 0}, {5, 5, 0, 0}},
        {"3=0 4=0 5=0 0=2", {0, 0, 2, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Proto proto("Crop", c.pieces);
        ASSERT_EQ(proto.status, KRN_OK) << c.pieces;
        auto* p = proto.As<StrideSliceLayerParam>();
        EXPECT_EQ(p->begins, c.begins) << c.pieces;
        EXPECT_EQ(p->ends, c.ends) << c.pieces;
        EXPECT_EQ(p->strides, Ints({1, 1, 1, 1})) << c.pieces;
    }
    // Refused are a line with nothing to crop, arrays that do not have four entries, starts
    // without ends, and a nonzero output size.
    ExpectRefused("Crop", "", "ncnn crop layer invalid dims.");
    ExpectRefused("Crop", "-23309=3,0,1,1 -23310=3,0,5,5", "ncnn crop layer not fully supported now");
    ExpectRefused("Crop", "-23309=4,0,0,1,1", "ncnn crop layer not fully supported now");
    ExpectRefused("Crop", "0=1 4=8", "ncnn crop with output size is not supported now");
}

TEST(NCNNShapeCoderTest, Padding) {
    Proto pad("Padding", "0=1 1=2 2=3 3=4 4=2 5=0.5");
    ASSERT_EQ(pad.status, KRN_OK);
    auto* p = pad.As<PadLayerParam>();
    // The line gives top, bottom, left, right, but pads start with left and right, so 1, 2, 3, 4
    // becomes 3, 4, 1, 2. The channel pads of ids 7 and 8 fill the last two slots.
    EXPECT_EQ(p->pads, Ints({3, 4, 1, 2, 0, 0}));
    EXPECT_EQ(p->pad_type, 1);
    EXPECT_FLOAT_EQ(p->value, 0.5f);

    Proto plain_line("Padding", "0=1 7=2 8=3");
    auto* plain = plain_line.As<PadLayerParam>();
    EXPECT_EQ(plain->pads, Ints({0, 0, 1, 0, 2, 3}));
    EXPECT_EQ(plain->pad_type, 0);
    EXPECT_EQ(plain->value, 0.0f);
    // The two numberings are crossed: ncnn type 1 is pad_type 2, and type 2 above is pad_type 1.
    EXPECT_EQ(Proto("Padding", "4=1").As<PadLayerParam>()->pad_type, 2);
    ExpectRefused("Padding", "4=3", "ncnn padding type is not supported now");
    ExpectRefused("Padding", "6=3", "ncnn padding with per channel values is not supported now");
}

TEST(NCNNDetectionCoderTest, PriorBoxDetectionOutputRoiPooling) {
    Proto prior("PriorBox", "-23300=1,30.0 -23302=2,2.0,3.0 9=300 10=300 11=8.0 12=8.0 13=0.5");
    ASSERT_EQ(prior.status, KRN_OK);
    auto* p = prior.As<PriorBoxLayerParam>();
    EXPECT_EQ(p->min_sizes, Floats({30}));
    EXPECT_TRUE(p->max_sizes.empty());
    EXPECT_EQ(p->aspect_ratios, Floats({2, 3}));
    EXPECT_TRUE(p->flip);
    EXPECT_FALSE(p->clip);
    // The line sets no variances, so these are the defaults, as is the true flip above.
    EXPECT_EQ(p->variances, Floats({0.1f, 0.1f, 0.2f, 0.2f}));
    EXPECT_EQ(p->img_w, 300);
    EXPECT_EQ(p->img_h, 300);
    EXPECT_EQ(p->step_w, 8.0f);
    EXPECT_EQ(p->step_h, 8.0f);
    EXPECT_EQ(p->offset, 0.5f);
    // ncnn's "not set" leaves image size and steps to the generator.
    Proto unset_line("PriorBox", "7=0 8=1 9=-233 10=-233 11=-233");
    // The offset was not on the line at all and also ends as 0.
    auto* unset = unset_line.As<PriorBoxLayerParam>();
    EXPECT_FALSE(unset->flip);
    EXPECT_TRUE(unset->clip);
    EXPECT_EQ(unset->img_w, 0);
    EXPECT_EQ(unset->img_h, 0);
    EXPECT_EQ(unset->step_w, 0.0f);
    EXPECT_EQ(unset->step_h, 0.0f);
    EXPECT_EQ(unset->offset, 0.0f);

    Proto output("DetectionOutput", "0=21");
    ASSERT_EQ(output.status, KRN_OK);
    // Only the class count is given, so the rest of these values are the coder's defaults.
    auto* d = output.As<DetectionOutputLayerParam>();
    EXPECT_EQ(d->num_classes, 21);
    EXPECT_FALSE(d->variance_encoded_in_target);
    EXPECT_TRUE(d->share_location);
    EXPECT_EQ(d->background_label_id, 0);
    EXPECT_EQ(d->top_k, 300);
    EXPECT_EQ(d->keep_top_k, 100);
    EXPECT_FLOAT_EQ(d->confidence_threshold, 0.5f);
    EXPECT_FLOAT_EQ(d->nms_threshold, 0.05f);
    EXPECT_EQ(d->code_type, 2);
    EXPECT_EQ(d->eta, 1.0f);
    // A class count of -233 says that the variances are already in the target. Adding id 5 to such
    // a line contradicts this and is refused below.
    Proto encoded("DetectionOutput", "0=-233");
    ASSERT_EQ(encoded.status, KRN_OK);
    EXPECT_TRUE(encoded.As<DetectionOutputLayerParam>()->variance_encoded_in_target);
    Proto refused("DetectionOutput", "0=-233 5=0.1");
    EXPECT_EQ(refused.status, KRNERR_LAYER_ERR);
    EXPECT_EQ(refused.status.message(), "DetectionOutput Param is invalid: DetectionOutputLayerParam");

    Proto roi_line("RoiPooling", "0=7 1=6 2=0.0625");
    auto* roi = roi_line.As<RoiPoolingLayerParam>();
    EXPECT_EQ(roi->pooled_dims, Ints({7, 6}));
    EXPECT_FLOAT_EQ(roi->spatial_scale, 0.0625f);
    EXPECT_EQ(roi->pool_type, 0);
}

}  // namespace
}  // namespace ncnn
}  // namespace krni
