/*
 * Checks shape inference for 1-D, 2-D and 3-D convolutions and for deconvolutions: output dims,
 * the pads derived for each pad type, weight counts, and refusals. MakeConv builds the model's
 * record, ConvInfer runs the shape step on a harness, and AccRecord reads back the layer's own
 * copy, where the derived pads are stored. The pads are written before the group is checked and
 * the output dims after it, so a refused step leaves the output as it was. Kernels, strides and
 * pads start with the width, while blob dims end with it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

// A convolution record of `axes` axes with the same values on each.
std::shared_ptr<ConvLayerParam> MakeConv(size_t axes, int pad_type, int kernel, int stride, int dilation = 1,
                                         int pad = 0) {
    auto param = std::make_shared<ConvLayerParam>();
    param->pad_type = pad_type;
    // The same for all the tests, which is why the accepted shapes have 8 at index 1.
    param->output_channel = 8;
    param->kernels.assign(axes, kernel);
    param->strides.assign(axes, stride);
    param->dilations.assign(axes, dilation);
    // Each axis has a begin and an end pad side by side, so a 2-D record holds four values and a
    // 3-D one six.
    param->pads.assign(2 * axes, pad);
    return param;
}

// The record the layer's acceleration reads: its own copy, with the pads the
// shape step derived.
const ConvLayerParam& AccRecord(LayerHarness& h) {
    // Handed out when the layer has no acc record or one of another type, since the cast then
    // gives null. It is static so that the returned reference stays valid.
    static const ConvLayerParam none;
    auto* record = dynamic_cast<ConvLayerParam*>(h.layer()->GetAccParam());
    return record ? *record : none;
}

// Runs shape inference of one input and one output (dims {9} beforehand).
Status ConvInfer(LayerHarness& h, const DimsVector& input, std::string* log = nullptr) {
    h.AddInput(input);
    // No accepted case produces [9], so finding it afterwards shows that the refused step did not
    // write the output dims.
    h.AddOutput()->GetBlobDesc().dims = {9};
    ::testing::internal::CaptureStderr();
    Status status = h.InferShapes();
    const std::string captured = ::testing::internal::GetCapturedStderr();
    // Stderr is captured whether or not the caller wants the text, so expected refusals do not
    // clutter the test output.
    if (log) {
        *log = captured;
    }
    return status;
}

// The sizes apply to each axis alike. The field pad is what the model's record is filled with, and
// pads is what the shape step must derive from it.
struct ShapeCase {
    const char* name;
    LayerType type;
    int pad_type;
    int kernel;
    int stride;
    int dilation;
    int pad;
    DimsVector input;
    DimsVector output;
    std::vector<int> pads;
};

TEST(ConvLayerTest, OutputDimsAndWrittenPads) {
    // Explicit: (5 + 2 - 3) / 2 + 1 = 3. Same: 8 / 4 = 2 outputs need (2 - 1) x 4 + 1 - 8 = -3
    // pads, split into -1 and -2, and the end is clamped to 0. Dilation 2 widens kernel 3 to 5, so
    // 4 outputs from 7 need 3 x 2 + 5 - 7 = 4 pads, 2 a side. Valid ignores the given pad 5.
    // Deconvolution types 0 and 3 both give 4 x 2 = 8 and differ in the side that takes the odd
    // pad.
    const ShapeCase cases[] = {
        {"2-D explicit", LAYER_CONVOLUTION, -1, 3, 2, 1, 1, {1, 3, 5, 5}, {1, 8, 3, 3}, {1, 1, 1, 1}},
        // The negative begin pad only shifts the windows.
        {"2-D same, kernel 1", LAYER_CONVOLUTION, 0, 1, 4, 1, 0, {1, 3, 8, 8}, {1, 8, 2, 2}, {-1, 0, -1, 0}},
        {"2-D same, dilated", LAYER_CONVOLUTION, 0, 3, 2, 2, 0, {1, 3, 7, 7}, {1, 8, 4, 4}, {2, 2, 2, 2}},
        {"2-D valid", LAYER_CONVOLUTION, 1, 3, 2, 1, 5, {2, 3, 7, 7}, {2, 8, 3, 3}, {0, 0, 0, 0}},
        {"1-D valid, dilated", LAYER_CONVOLUTION_1D, 1, 3, 1, 2, 0, {1, 3, 10}, {1, 8, 6}, {0, 0}},
        {"1-D same", LAYER_CONVOLUTION_1D, 0, 1, 4, 1, 0, {1, 3, 8}, {1, 8, 2}, {-1, 0}},
        {"1-D explicit", LAYER_CONVOLUTION_1D, -1, 3, 1, 1, 1, {1, 3, 10}, {1, 8, 10}, {1, 1}},
        {"3-D explicit", LAYER_CONVOLUTION_3D, -1, 3, 2, 1, 1, {1, 4, 5, 9, 9}, {1, 8, 3, 5, 5}, {1, 1, 1, 1, 1, 1}},
        {"3-D same", LAYER_CONVOLUTION_3D, 0, 3, 2, 1, 0, {1, 4, 5, 9, 9}, {1, 8, 3, 5, 5}, {1, 1, 1, 1, 1, 1}},
        // Width and height clamp the end pad, depth the begin pad.
        {"3-D same, kernel 1",
         LAYER_CONVOLUTION_3D,
         0,
         1,
         4,
         1,
         0,
         {1, 4, 8, 8, 8},
         {1, 8, 2, 2, 2},
         {-1, 0, -1, 0, 0, -2}},
        {"deconv explicit", LAYER_DECONVOLUTION, -1, 3, 2, 1, 1, {1, 16, 4, 4}, {1, 8, 7, 7}, {1, 1, 1, 1}},
        {"deconv type 0", LAYER_DECONVOLUTION, 0, 3, 2, 1, 0, {1, 16, 4, 4}, {1, 8, 8, 8}, {0, 1, 0, 1}},
        {"deconv type 1", LAYER_DECONVOLUTION, 1, 3, 2, 1, 0, {1, 16, 4, 4}, {1, 8, 9, 9}, {0, 0, 0, 0}},
        {"deconv type 2", LAYER_DECONVOLUTION, 2, 3, 2, 1, 0, {1, 16, 4, 4}, {1, 8, 5, 5}, {2, 2, 2, 2}},
        {"deconv type 3", LAYER_DECONVOLUTION, 3, 3, 2, 1, 0, {1, 16, 4, 4}, {1, 8, 8, 8}, {1, 0, 1, 0}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Batch and channel are the two dims that are not axes, so rank 3 gives one axis and rank
        // 5 three.
        const size_t axes = c.input.size() - 2;
        auto param = MakeConv(axes, c.pad_type, c.kernel, c.stride, c.dilation, c.pad);
        LayerHarness h(c.type, param);
        Status status = ConvInfer(h, c.input);
        ASSERT_EQ(status, KRN_OK) << status.description();
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.output);
        EXPECT_EQ(AccRecord(h).pads, c.pads);
        // The model's record keeps its own pads.
        EXPECT_EQ(param->pads, std::vector<int>(2 * axes, c.pad));
        if (c.type == LAYER_CONVOLUTION_3D) {
            EXPECT_EQ(h.output(0)->GetBlobDesc().data_format, DATA_FORMAT_NCDHW);
        }
    }

    // Explicit deconvolution pads are a begin and an end pad; a negative end
    // pad (an output padding) adds rows and columns.
    auto padded = MakeConv(2, -1, 3, 2);
    // Width comes first: from width 4 it is 3 x 2 + 3 - 1 + 1 = 9, the negative end pad adding
    // one. Height 5 gives 4 x 2 + 3 - 0 - 2 = 9.
    padded->pads = {1, -1, 0, 2};
    LayerHarness deconv(LAYER_DECONVOLUTION, padded);
    ASSERT_EQ(ConvInfer(deconv, {1, 16, 5, 4}), KRN_OK);
    EXPECT_EQ(deconv.output(0)->GetBlobDesc().dims, (DimsVector{1, 8, 9, 9}));

    // Width is index 0 of every list, height index 1.
    auto param = MakeConv(2, 1, 1, 1);
    // Without pads, width 10 gives (10 - 1) / 2 + 1 = 5 and height 6 gives (6 - 3) / 1 + 1 = 4.
    // Reading the lists in the other order would give height 3 and width 8.
    param->kernels = {1, 3};
    param->strides = {2, 1};
    LayerHarness h(LAYER_CONVOLUTION, param);
    ASSERT_EQ(ConvInfer(h, {1, 3, 6, 10}), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 8, 4, 5}));
}

TEST(ConvLayerTest, Refusals) {
    const std::string param_nil = "Error: param is nil";
    // A refused input or record: the status says what the log line says
    // (class, layer name, reason), not only "param is nil".
    const std::string logged = "<the log line>";
    const std::string conv_pad = "Error: ConvLayer dont support pad type";
    const std::string conv_size = "invalid conv param, height_out or width_out is less than zero";
    const std::string conv3d_size = "Error: invalid conv param, height_out or width_out is less than zero";
    const std::string deconv_size = "Error: invalid deconv param, height_out or width_out is less than zero";
    // Edits the record it is handed and passes the same pointer on, which lets a single field be
    // broken inside the table.
    auto with = [](std::shared_ptr<ConvLayerParam> param, void (*edit)(ConvLayerParam&)) {
        edit(*param);
        return param;
    };
    struct Case {
        const char* name;
        LayerType type;
        std::shared_ptr<LayerParam> param;
        DimsVector input;
        int code;
        std::string message;
        const char* log;  // null: no line
    };
    // A kernel of 2^30 with dilation 4 spans about 2^32, and 2^12 inputs at stride 2^20 also reach
    // 2^32, both past the int maximum of 2^31 - 1. Among the size cases, 2 - 5 + 1 = -2 and 3 - 5
    // + 1 = -1, and the deconvolution of type 2 gives 5 - 2 x 4 = -3. The shallow 3-D input gives
    // a depth of 2 - 3 + 1 = 0, so zero is refused as well as negative sizes.
    const Case cases[] = {
        {"foreign record", LAYER_CONVOLUTION, std::make_shared<LayerParam>(), {1, 3, 4, 4}, 0x1000, param_nil, nullptr},
        {"rank 3", LAYER_CONVOLUTION, MakeConv(2, 0, 3, 1), {1, 3, 4}, 0x1000, logged, "too few dims"},
        {"rank 4 for 3-D", LAYER_CONVOLUTION_3D, MakeConv(3, 0, 3, 1), {1, 3, 4, 4}, 0x1000, logged, "too few dims"},
        {"short kernels",
         LAYER_DECONVOLUTION,
         with(MakeConv(2, 0, 3, 1), [](ConvLayerParam& p) { p.kernels = {3}; }),
         {1, 3, 4, 4},
         0x1000,
         logged,
         "too few kernels"},
        {"stride 0", LAYER_CONVOLUTION_1D, MakeConv(1, 0, 3, 0), {1, 3, 4}, 0x1000, logged, "stride below 1"},
        {"dilation 0", LAYER_CONVOLUTION, MakeConv(2, 0, 3, 1, 0), {1, 3, 4, 4}, 0x1000, logged, "dilation below 1"},
        {"short pads",
         LAYER_CONVOLUTION_3D,
         with(MakeConv(3, 0, 3, 1),
              [](ConvLayerParam& p) {
                  p.pads = {0, 0};
              }),
         {1, 3, 4, 4, 4},
         0x1000,
         logged,
         "too few pads"},
        // Sizes beyond the int range are refused, not wrapped.
        {"huge kernel",
         LAYER_CONVOLUTION,
         MakeConv(2, 0, 1 << 30, 1, 4),
         {1, 3, 4, 4},
         0x1000,
         logged,
         "outside the int range"},
        {"huge 1-D kernel",
         LAYER_CONVOLUTION_1D,
         MakeConv(1, -1, 1 << 30, 1, 4),
         {1, 3, 4},
         0x1000,
         logged,
         "outside the int range"},
        {"huge 3-D kernel",
         LAYER_CONVOLUTION_3D,
         MakeConv(3, -1, 1 << 30, 1, 4),
         {1, 3, 4, 4, 4},
         0x1000,
         logged,
         "outside the int range"},
        {"huge deconv stride",
         LAYER_DECONVOLUTION,
         MakeConv(2, 0, 3, 1 << 20),
         {1, 3, 1 << 12, 1 << 12},
         0x1000,
         logged,
         "outside the int range"},
        {"pad type 2", LAYER_CONVOLUTION, MakeConv(2, 2, 3, 1), {1, 3, 4, 4}, 0x1000, conv_pad, "pad type: 2"},
        {"1-D pad type 3", LAYER_CONVOLUTION_1D, MakeConv(1, 3, 3, 1), {1, 3, 4}, 0x1000, conv_pad, "pad type: 3"},
        {"3-D pad type 2",
         LAYER_CONVOLUTION_3D,
         MakeConv(3, 2, 3, 1),
         {1, 3, 4, 4, 4},
         0x1000,
         "Error: Conv3DLayer dont support pad type",
         "Conv3DLayer dont support pad type: 2"},
        {"deconv pad type 4",
         LAYER_DECONVOLUTION,
         MakeConv(2, 4, 3, 1),
         {1, 3, 4, 4},
         0x1000,
         "Error: DeconvLayer dont support pad type",
         "DeconvLayer dont support pad type: 4"},
        {"too small",
         LAYER_CONVOLUTION,
         MakeConv(2, -1, 5, 1),
         {1, 3, 2, 3},
         0x1000,
         conv_size,
         "height_out(-2) or width_out(-1)"},
        {"1-D too small",
         LAYER_CONVOLUTION_1D,
         MakeConv(1, 1, 5, 1),
         {1, 3, 2},
         0x1000,
         conv_size,
         "height_out(-2) less than zero"},
        {"3-D too shallow", LAYER_CONVOLUTION_3D, MakeConv(3, -1, 3, 1), {1, 3, 2, 4, 4}, 0x1000, conv3d_size, nullptr},
        {"deconv too small",
         LAYER_DECONVOLUTION,
         MakeConv(2, 2, 5, 1),
         {1, 3, 1, 1},
         0x1000,
         deconv_size,
         "height_out(-3) or width_out(-3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerHarness h(c.type, c.param);
        std::string log;
        Status status = ConvInfer(h, c.input, &log);
        EXPECT_EQ(status, c.code);
        // The wording differs from case to case here, so it is taken from the status and looked
        // for in the log up to the end of the line.
        if (c.message == logged) {
            EXPECT_NE(log.find("Error: " + status.message() + "\n"), std::string::npos) << status.message() << log;
        } else {
            EXPECT_EQ(status.message(), c.message);
        }
        // A case without log text must print nothing at all, so an unrelated line fails it too.
        if (c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{9}));
        ::testing::internal::CaptureStderr();
        // Passing true keeps the status code but silences the log, so a caller can try a shape
        // without printing an error.
        EXPECT_EQ(h.layer()->InferOutputShape(true), c.code);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

// The filter holds output x input / group x kernel values (input x output /
// group for a deconvolution), the bias one per output: no more, no fewer.
TEST(ConvLayerTest, WeightCountsMatchTheShape) {
    // For two groups the filter count is 8 x (4 / 2) x 9, and for a deconvolution of four groups
    // it is 16 x (8 / 4) x 9. An empty bias is accepted even with has_bias set, while 7 or 9
    // values for 8 outputs are refused.
    struct Case {
        const char* name;
        LayerType type;
        DimsVector input;
        int group;
        int filter;
        int bias;
        const char* message;  // null: accepted
    };
    const char* filter = "convolution filter count does not match its shape";
    const char* bias = "convolution bias count does not match its outputs";
    // Kernel 3 on every axis, 8 outputs.
    const Case cases[] = {
        {"2-D group 2", LAYER_CONVOLUTION, {1, 4, 6, 6}, 2, 8 * 2 * 9, 8, nullptr},
        {"2-D group 2, one more", LAYER_CONVOLUTION, {1, 4, 6, 6}, 2, 8 * 2 * 9 + 1, 8, filter},
        {"2-D group 2, ungrouped count", LAYER_CONVOLUTION, {1, 4, 6, 6}, 2, 8 * 4 * 9, 8, filter},
        {"2-D, short bias", LAYER_CONVOLUTION, {1, 4, 6, 6}, 1, 8 * 4 * 9, 7, bias},
        {"2-D, no bias given", LAYER_CONVOLUTION, {1, 4, 6, 6}, 1, 8 * 4 * 9, 0, nullptr},
        {"1-D", LAYER_CONVOLUTION_1D, {1, 3, 9}, 1, 8 * 3 * 3, 8, nullptr},
        {"1-D, 2-D count", LAYER_CONVOLUTION_1D, {1, 3, 9}, 1, 8 * 3 * 9, 8, filter},
        {"3-D", LAYER_CONVOLUTION_3D, {1, 4, 5, 5, 5}, 1, 8 * 4 * 27, 8, nullptr},
        {"3-D, long bias", LAYER_CONVOLUTION_3D, {1, 4, 5, 5, 5}, 1, 8 * 4 * 27, 9, bias},
        {"deconv group 4", LAYER_DECONVOLUTION, {1, 16, 4, 4}, 4, 16 * 2 * 9, 8, nullptr},
        {"deconv group 4, short", LAYER_DECONVOLUTION, {1, 16, 4, 4}, 4, 16 * 2 * 9 - 1, 8, filter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Explicit pads of 1 with kernel 3 and stride 1 give valid sizes for each input in the
        // table, so a refusal can only come from the weight counts.
        auto param = MakeConv(c.input.size() - 2, -1, 3, 1, 1, 1);
        param->group = c.group;
        param->has_bias = 1;
        auto weights = std::make_shared<ConvLayerResource>();
        // The size is in bytes, four per value. No dims are given, so the count is all there is to
        // check against the record and the input.
        weights->filter_handle = RawBuffer(c.filter * 4);
        weights->bias_handle = RawBuffer(c.bias * 4);
        LayerHarness h(c.type, param, weights);
        const Status status = ConvInfer(h, c.input);
        if (!c.message) {
            EXPECT_EQ(status, KRN_OK) << status.description();
            continue;
        }
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), c.message);
    }
}

TEST(ConvLayerTest, GroupZeroFailsAfterThePadsAreWritten) {
    struct Case {
        LayerType type;
        DimsVector input;
        const char* message;
        std::vector<int> pads;
    };
    // Kernel 1, stride 4 and size 8 give a pad total of -3, split into -1 and -2. The convolutions
    // clamp one side to 0, the end for width and height and the beginning for depth, while the
    // deconvolution clamps neither.
    const Case cases[] = {
        {LAYER_CONVOLUTION, {1, 3, 8, 8}, "ConvLayer Error: invalid group param", {-1, 0, -1, 0}},
        {LAYER_CONVOLUTION_1D, {1, 3, 8}, "ConvLayer Error: invalid group param", {-1, 0}},
        {LAYER_CONVOLUTION_3D, {1, 3, 8, 8, 8}, "Error: invalid group param", {-1, 0, -1, 0, 0, -2}},
        {LAYER_DECONVOLUTION, {1, 3, 8, 8}, "Error: invalid group param", {-1, -2, -1, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The given pad of 7 occurs in no expected list, so a record that still held the model's
        // pads would fail the comparison.
        auto param = MakeConv(c.input.size() - 2, 0, 1, 4, 1, 7);
        param->group = 0;
        LayerHarness h(c.type, param);
        Status status = ConvInfer(h, c.input);
        EXPECT_EQ(status, KRNERR_INVALID_GROUP);
        EXPECT_EQ(status.message(), c.message);
        // A failed step can therefore leave new pads in the layer's record beside old output dims,
        // and the record must not be taken as proof that the step succeeded.
        EXPECT_EQ(AccRecord(h).pads, c.pads);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{9}));
    }
}

}  // namespace
}  // namespace krni
