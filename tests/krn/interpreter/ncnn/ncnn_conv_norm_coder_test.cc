/*
 * Checks the coders that turn an ncnn param line and its weight bytes into a layer param and a
 * layer resource, chiefly those for convolution, normalization and constant layers. A Proto runs
 * the param step on a layer name and its "id=value" pieces; a Weights also runs the weight step on
 * a byte string, exposing that step's status, its resource and the bytes consumed. The registry
 * tests walk the coder table itself, matching names, layer types and refusals to save. The other
 * tests compare decoded fields and arrays with numbers worked out by hand, then give broken lines
 * and expect exact codes and messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/const_layer_param.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/flatten_layer_param.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/interpreter/layer_param/lrn_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/interpreter/layer_param/scale_layer_param.h"
#include "ncnn_test_helper.h"

namespace krni {
namespace ncnn {
namespace {

using testing_ncnn::Proto;
using testing_ncnn::WeightBytes;
using testing_ncnn::Weights;

typedef std::vector<int> Ints;
typedef std::vector<float> Floats;

// Copies the buffer out as floats so it can be compared with a vector in one check. The length is
// the byte size over 4, so it suits buffers of 32-bit floats; half data would be misread.
Floats FloatsOf(const RawBuffer& buffer) {
    const float* data = buffer.data<float>();
    return Floats(data, data + buffer.GetBytesSize() / 4);
}

// Every registered name reaches its coder, which gives the table's layer type
// for a minimal line; nothing else is registered but the test coders.
TEST(NCNNCoderRegistryTest, AllNamesReachTheirCoders) {
    // Pieces hold the least a coder accepts, so most are empty. InstanceNorm, for one, needs a
    // positive channel count in id 0. The type is a plain int, which lets bare numbers stand
    // beside the LAYER_ constants.
    const struct {
        const char* name;
        const char* pieces;
        int type;
    } cases[] = {
        {"Convolution", "", LAYER_CONVOLUTION},           {"ConvolutionDepthWise", "", LAYER_CONVOLUTION},
        {"Deconvolution", "", LAYER_DECONVOLUTION},       {"DeconvolutionDepthWise", "", LAYER_DECONVOLUTION},
        {"BatchNorm", "", LAYER_BATCH_NORM},              {"Scale", "", LAYER_SCALE},
        {"InstanceNorm", "0=1", LAYER_INST_BATCH_NORM},   {"PReLU", "", LAYER_PRELU},
        {"LRN", "", LAYER_LRN},                           {"MemoryData", "0=1", LAYER_CONST},
        {"ReLU", "", LAYER_RELU},                         {"ELU", "", LAYER_ELU},
        {"SELU", "", LAYER_SELU},                         {"HardSwish", "", LAYER_HARDSWISH},
        {"HardSigmoid", "", LAYER_HARDSIGMOID},           {"Clip", "", LAYER_CLIP},
        {"Softmax", "", LAYER_SOFTMAX},                   {"Eltwise", "0=1", LAYER_ADD},
        {"BinaryOp", "0=5", LAYER_MINIMUM},               {"UnaryOp", "0=5", LAYER_SQRT},
        {"Reduction", "0=9", LAYER_REDUCE_LOG_SUM},       {"Reshape", "", LAYER_RESHAPE},
        {"Permute", "", LAYER_PERMUTE},                   {"Slice", "", 102},
        {"Concat", "", LAYER_CONCAT},                     {"Crop", "0=1", LAYER_STRIDED_SLICE},
        {"Padding", "", LAYER_PAD},                       {"Reorg", "", LAYER_REORG},
        {"ShuffleChannel", "", LAYER_SHUFFLE_CHANNEL},    {"PriorBox", "", LAYER_PRIOR_BOX},
        {"DetectionOutput", "", LAYER_DETECTION_OUTPUT},  {"RoiPooling", "", LAYER_ROIPOOLING},
        {"AbsVal", "", LAYER_ABS},                        {"Sigmoid", "", LAYER_SIGMOID},
        {"TanH", "", LAYER_TANH},                         {"Split", "", LAYER_SPLITING},
        {"Flatten", "", LAYER_FLATTEN},                   {"Dropout", "", 11},
        {"Pooling", "", LAYER_POOLING},                   {"Interp", "0=2", LAYER_UPSAMPLE},
        {"Normalize", "", LAYER_NORMALIZE},               {"InnerProduct", "", LAYER_INNER_PRODUCT},
    };
    // Filled from the table, then compared with the registry in both directions: a newly
    // registered coder needs a row here, and a row needs a registered coder.
    std::set<std::string> expected;
    for (const auto& c : cases) {
        expected.insert(c.name);
        Proto proto(c.name, c.pieces);
        EXPECT_EQ(proto.status, KRN_OK) << c.name << ": " << proto.status.description();
        EXPECT_EQ(proto.type, c.type) << c.name;
        auto* coder = testing_ncnn::Coder(c.name);
        // Skips the save checks instead of dereferencing null, so the remaining rows still run.
        if (!coder) {
            continue;
        }
        std::ostringstream out;
        Serializer serializer(out);
        // Saving is refused by these coders: both save steps must return KRNERR_LAYER_ERR, even
        // with a valid param.
        EXPECT_EQ(coder->SaveProto(out, proto.param.get()), KRNERR_LAYER_ERR) << c.name;
        EXPECT_EQ(coder->SaveResource(serializer, proto.param.get(), nullptr), KRNERR_LAYER_ERR) << c.name;
    }
    // A set drops duplicates, so a name entered twice in the table would show up here as a lower
    // count.
    EXPECT_EQ(expected.size(), 42u);
    std::set<std::string> registered;
    for (const auto& entry : NCNNModelInterpreter::GetLayerInterpreterMap()) {
        registered.insert(entry.first);
    }
    registered.erase("Probe");
    EXPECT_EQ(registered, expected);
    // A Flatten that the removal pass keeps builds from its axis.
    Proto flatten_line("Flatten", "0=3");
    auto* flatten = flatten_line.As<FlattenLayerParam>();
    ASSERT_NE(flatten, nullptr);
    // The axis is expected to be 1 although the line carries 0=3, so the value of id 0 does not
    // become the axis.
    EXPECT_EQ(flatten->axis, 1);
}

TEST(NCNNConvCoderTest, Parameters) {
    // Ids here are 0 outputs, 1 kernel, 4 pad, 5 bias, 6 filter value count and 7 groups. The
    // count fits: 32 outputs times a 3 by 3 kernel is 288, one input channel per group.
    Proto depthwise("ConvolutionDepthWise", "0=32 1=3 4=1 5=1 6=288 7=32");
    ASSERT_EQ(depthwise.status, KRN_OK);
    auto* p = depthwise.As<ConvLayerParam>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->output_channel, 32);
    EXPECT_EQ(p->input_channel, 0);
    // A single kernel value fills both axes, as do a single stride, dilation or pad.
    EXPECT_EQ(p->kernels, Ints({3, 3}));
    EXPECT_EQ(p->strides, Ints({1, 1}));
    EXPECT_EQ(p->dilations, Ints({1, 1}));
    EXPECT_EQ(p->pads, Ints({1, 1, 1, 1}));
    EXPECT_EQ(p->group, 32);
    EXPECT_EQ(p->has_bias, 1);
    EXPECT_EQ(p->weight_data_size, 288);
    EXPECT_EQ(p->pad_type, -1);
    EXPECT_EQ(p->fusion_type, 0);

    const struct {
        const char* name;
        const char* pieces;
        // The x value comes before the y value, so "1=3 11=1" gives kernels {3, 1}, and a missing
        // y copies x. Pads run left, right, top, bottom from ids 4, 15, 14, 16. A missing right or
        // top copies left and a missing bottom copies top, so "4=1 14=2 16=3" gives {1, 1, 2, 3}.
        Ints kernels, strides, dilations, pads;
        // Becomes 0 when all four pads are -233. A single differing side, as in "4=-233 15=0",
        // gives -1 while the other sides keep their raw -233. In the last row right is 1 - 1 = 0
        // and bottom is 2 - 3 = -1.
        int pad_type;
    } cases[] = {
        {"Convolution", "4=-233", {0, 0}, {1, 1}, {1, 1}, {-233, -233, -233, -233}, 0},
        {"Convolution", "4=-233 15=0", {0, 0}, {1, 1}, {1, 1}, {-233, 0, -233, -233}, -1},
        {"Convolution", "1=3 11=1 3=2 12=3 9=1", {3, 1}, {2, 2}, {1, 3}, {0, 0, 0, 0}, -1},
        {"Convolution", "4=1 14=2 16=3", {0, 0}, {1, 1}, {1, 1}, {1, 1, 2, 3}, -1},
        // An output pad shortens the end pad; the bottom one defaults to the right one.
        {"Deconvolution", "1=4 3=2 18=1", {4, 4}, {2, 2}, {1, 1}, {0, -1, 0, -1}, -1},
        {"DeconvolutionDepthWise", "4=2 15=1 18=1 19=3", {0, 0}, {1, 1}, {1, 1}, {2, 0, 2, -1}, -1},
    };
    for (const auto& c : cases) {
        Proto proto(c.name, c.pieces);
        // Stops before the param is dereferenced below if the line was refused.
        ASSERT_EQ(proto.status, KRN_OK) << c.pieces;
        auto* conv = proto.As<ConvLayerParam>();
        EXPECT_EQ(conv->kernels, c.kernels) << c.pieces;
        EXPECT_EQ(conv->strides, c.strides) << c.pieces;
        EXPECT_EQ(conv->dilations, c.dilations) << c.pieces;
        EXPECT_EQ(conv->pads, c.pads) << c.pieces;
        EXPECT_EQ(conv->pad_type, c.pad_type) << c.pieces;
    }

    // The filter count must be a whole multiple of outputs times kernel area. 40 is no multiple of
    // 4 * 9 = 36, and 18 is none of 2 * 2 * 3 = 12. A line with four outputs and no id 6 is
    // refused as well.
    const char* filter_count = "ncnn convolution filter count does not fit its outputs and kernel";
    const struct {
        const char* name;
        const char* pieces;
        int code;
        const char* message;
    } refused[] = {
        {"Convolution", "4=-234", KRNERR_INVALID_NETCFG, "ncnn conv padding mode same_lower is not supported now"},
        {"Convolution", "8=1", KRNERR_INVALID_NETCFG, "ncnn conv int8 is not supported now"},
        {"ConvolutionDepthWise", "9=5", KRNERR_INVALID_NETCFG, "ncnn activation type 5 (mish) is not supported now"},
        {"Deconvolution", "9=7", KRNERR_INVALID_NETCFG, "ncnn activation type 7 (unknown) is not supported now"},
        {"Convolution", "9=2", KRNERR_INVALID_NETCFG,
         "ncnn activation type 2 (leaky relu) needs 1 parameters in id 10"},
        // Lines whose output size would be wrong, and filter counts that no
        // input channel count fits.
        {"Deconvolution", "21=7", KRNERR_PARAM_ERR, "ncnn deconv output_w/output_h are not supported"},
        {"DeconvolutionDepthWise", "20=7", KRNERR_PARAM_ERR, "ncnn deconv output_w/output_h are not supported"},
        {"Deconvolution", "4=-233", KRNERR_PARAM_ERR, "ncnn deconv negative pads are not supported"},
        {"DeconvolutionDepthWise", "4=1 16=-234", KRNERR_PARAM_ERR, "ncnn deconv negative pads are not supported"},
        {"Deconvolution", "18=-1", KRNERR_PARAM_ERR, "ncnn deconv output pad is negative"},
        {"Convolution", "0=4 1=3 6=40", KRNERR_PARAM_ERR, filter_count},
        {"ConvolutionDepthWise", "0=4 1=3 7=4", KRNERR_PARAM_ERR, filter_count},
        {"Deconvolution", "0=2 1=2 11=3 6=18", KRNERR_PARAM_ERR, filter_count},
    };
    for (const auto& c : refused) {
        ::testing::internal::CaptureStderr();
        // Built between capture and release so that anything the refusal prints to stderr stays
        // out of the test log. Nothing in between may return early, since gtest aborts if stderr
        // is captured twice at once.
        Proto proto(c.name, c.pieces);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(proto.status, c.code) << c.pieces;
        EXPECT_EQ(proto.status.message(), c.message) << c.pieces;
    }
}

TEST(NCNNConvCoderTest, Weights) {
    // 288 filter floats, 32 biases, then a byte of the next layer.
    WeightBytes bytes;
    // A four-byte word precedes the filter, and 0 there means plain floats. The biases follow with
    // no word of their own.
    bytes.Int(0).Floats(Floats(288, 0.5f)).Floats(Floats(32, 2.0f)).Int(7);
    Weights depthwise("ConvolutionDepthWise", "0=32 1=3 4=1 5=1 6=288 7=32", bytes.str());
    ASSERT_EQ(depthwise.status, KRN_OK);
    auto* r = depthwise.As<ConvLayerResource>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->filter_format, 0);
    EXPECT_EQ(r->filter_handle.GetDataCount(), 288);
    EXPECT_EQ(FloatsOf(r->bias_handle), Floats(32, 2.0f));
    // 4 + 1152 + 128 = 1284 bytes, which leaves the trailing four-byte 7 for the next layer.
    // Reading too much or too little would shift every later layer's weights.
    EXPECT_EQ(depthwise.Read(), 4 + 288 * 4 + 32 * 4);

    // Without a bias the next layer's arrays follow the filter directly.
    Weights no_bias("Convolution", "0=2 1=1 6=2", WeightBytes().Int(0).Floats({1, 2}).Floats({3}).str());
    ASSERT_EQ(no_bias.status, KRN_OK);
    EXPECT_EQ(no_bias.As<ConvLayerResource>()->bias_handle.GetBytesSize(), 0);
    // The word and two filter floats make 12 bytes; the third float stays in the stream.
    EXPECT_EQ(no_bias.Read(), 12);

    // The same position with this word yields half data instead of floats. One output with a 1 by
    // 3 kernel has three values, 6 bytes as halves, and the stream supplies 8.
    Weights half("Deconvolution", "0=1 1=1 11=3 6=3", WeightBytes().Int(0x01306B47).Bytes(8, 0).str());
    ASSERT_EQ(half.status, KRN_OK);
    EXPECT_EQ(half.As<ConvLayerResource>()->filter_handle.GetDataType(), DATA_TYPE_HALF);

    // Cut short, or a count the line makes negative: refused before reading.
    for (const char* pieces : {"0=2 5=1 6=2", "0=-1 5=1 6=0", "6=-5"}) {
        // The first line needs two biases, but one float remains after the filter. The second asks
        // for -1 biases and the third for -5 filter values.
        Weights bad("Convolution", pieces, WeightBytes().Int(0).Floats({1, 2, 3}).str());
        EXPECT_EQ(bad.status, KRNERR_INVALID_CONTENT) << pieces;
    }

}

// A weight step handed a layer whose record is missing or of another class
// refuses it, after handing back its new weight record.
TEST(NCNNCoderRegistryTest, WeightStepsCheckTheRecord) {
    const struct {
        const char* name;
        LayerType type;
        // Compared exactly, so the differing wording and capitals between rows matter. The ReLU
        // row uses LAYER_PRELU: with that type its coder's weight step expects a PReluLayerParam.
        const char* message;
    } cases[] = {
        {"Convolution", LAYER_CONVOLUTION, "conv layer param is nil: ConvLayerParam"},
        {"Deconvolution", LAYER_DECONVOLUTION, "layer param is nil: ConvLayerParam"},
        {"InnerProduct", LAYER_INNER_PRODUCT, "layer param is nil: InnerProductLayerParam"},
        {"BatchNorm", LAYER_BATCH_NORM, "layer param is nil: BatchNormLayerParam"},
        {"Scale", LAYER_SCALE, "Scale Layer Param is nil: ScaleLayerParam"},
        {"InstanceNorm", LAYER_INST_BATCH_NORM, "layer param is nil: InstanceNormLayerParam"},
        {"PReLU", LAYER_PRELU, "PReLU layer param is nil: PreluLayerParam"},
        {"MemoryData", LAYER_CONST, "layer param is nil: ConstLayerParam"},
        {"ReLU", LAYER_PRELU, "layer param is nil: PReluLayerParam"},
    };
    for (const auto& c : cases) {
        // The first pass leaves the param null; the second supplies a bare LayerParam, which is
        // not of the derived class the step needs.
        for (bool foreign : {false, true}) {
            std::istringstream in;
            Deserializer deserializer(in);
            auto info = std::make_shared<LayerInfo>();
            info->type = c.type;
            if (foreign) {
                info->param = std::make_shared<LayerParam>();
            }
            LayerResource* raw = nullptr;
            Status status = testing_ncnn::Coder(c.name)->InterpretResource(deserializer, info, &raw);
            // The step may hand out a resource even when it fails, and the caller owns it.
            // Wrapping it at once frees it on either outcome.
            std::unique_ptr<LayerResource> handed_out(raw);
            EXPECT_EQ(status, KRNERR_LAYER_ERR) << c.name;
            EXPECT_EQ(status.message(), c.message) << c.name;
        }
    }
}

TEST(NCNNNormCoderTest, BatchNormFoldsItsArrays) {
    // The stream holds slopes {2, 1}, means {1, 0}, variances {4, 1} and biases {0, 5}. Scale is
    // slope / sqrt(variance + eps), so 2 / 2 = 1 and 1 / 1 = 1. Bias is bias - mean * scale, so 0
    // - 1 * 1 = -1 and 5 - 0 = 5.
    Weights bn("BatchNorm", "0=2", WeightBytes().Floats({2, 1, 1, 0, 4, 1, 0, 5}).str());
    ASSERT_EQ(bn.status, KRN_OK);
    EXPECT_EQ(bn.proto.As<BatchNormLayerParam>()->eps, 0.0f);
    auto* r = bn.As<BatchNormLayerResource>();
    EXPECT_EQ(FloatsOf(r->scale_handle), Floats({1, 1}));
    EXPECT_EQ(FloatsOf(r->bias_handle), Floats({-1, 5}));
    EXPECT_EQ(bn.Read(), 32);

    // Shows that eps is added inside the root: 2 / sqrt(1 + 3) = 1, while leaving it out would
    // give 2.
    Weights eps("BatchNorm", "0=1 1=3", WeightBytes().Floats({2, 1, 1, 0}).str());
    EXPECT_EQ(FloatsOf(eps.As<BatchNormLayerResource>()->scale_handle), Floats({1}));

    // No channel count means zero channels: the step succeeds on an empty stream and leaves empty
    // arrays.
    Weights none("BatchNorm", "", "");
    EXPECT_EQ(none.status, KRN_OK);
    EXPECT_EQ(none.As<BatchNormLayerResource>()->scale_handle.GetBytesSize(), 0);
    // Two channels need eight floats and three are present.
    EXPECT_EQ(Weights("BatchNorm", "0=2", WeightBytes().Floats({1, 2, 3}).str()).status, KRNERR_INVALID_CONTENT);
    EXPECT_EQ(Weights("BatchNorm", "0=-2", "").status, KRNERR_INVALID_CONTENT);
}

TEST(NCNNNormCoderTest, ScalePReluAndInstanceNorm) {
    // Longer than the largest read below, 128 floats, so Read() shows what each layer takes and
    // not where the stream ends.
    const std::string floats = WeightBytes().Floats(Floats(130, 1.5f)).str();
    Weights scale("Scale", "0=64", floats);
    ASSERT_EQ(scale.status, KRN_OK);
    EXPECT_EQ(scale.Read(), 64 * 4);
    EXPECT_EQ(scale.As<BatchNormLayerResource>()->bias_handle.GetBytesSize(), 0);
    Weights biased("Scale", "0=64 1=1", floats);
    EXPECT_EQ(biased.Read(), 128 * 4);
    EXPECT_EQ(biased.As<BatchNormLayerResource>()->bias_handle.GetDataCount(), 64);
    auto* sp = biased.proto.As<ScaleLayerParam>();
    EXPECT_EQ(sp->axis, 1);
    EXPECT_EQ(sp->num_axes, 1);
    // This line passes the param step and is refused in the weight step, before any byte is
    // consumed.
    Weights blob_scale("Scale", "0=-233", floats);
    EXPECT_EQ(blob_scale.proto.status, KRN_OK);
    EXPECT_EQ(blob_scale.status, KRNERR_PARAM_ERR);
    EXPECT_EQ(blob_scale.status.message(), "Scale Layer Param is invalid: ScaleLayerParam");
    EXPECT_EQ(blob_scale.Read(), 0);

    const struct {
        const char* pieces;
        int shared;
        // A count of 1 given in id 0 sets channel_shared. Without id 0 there is still one slope,
        // but channel_shared stays 0.
        int slopes;
    } prelu[] = {{"0=1", 1, 1}, {"0=16", 0, 16}, {"", 0, 1}};
    for (const auto& c : prelu) {
        Weights w("PReLU", c.pieces, floats);
        ASSERT_EQ(w.status, KRN_OK) << c.pieces;
        EXPECT_EQ(w.proto.As<PReluLayerParam>()->channel_shared, c.shared) << c.pieces;
        EXPECT_EQ(w.As<PReluLayerResource>()->slope_handle.GetDataCount(), c.slopes) << c.pieces;
    }

    Weights affine("InstanceNorm", "0=3 1=0.01", floats);
    ASSERT_EQ(affine.status, KRN_OK);
    EXPECT_FLOAT_EQ(affine.proto.As<InstanceNormLayerParam>()->eps, 0.01f);
    EXPECT_EQ(affine.Read(), 24);
    // With 2=0 the stream carries no arrays, so nothing is read and the resource gets the
    // identity: scales of 1 and biases of 0. The affine case above reads 3 scales and 3 biases, 24
    // bytes.
    Weights plain("InstanceNorm", "0=3 2=0", floats);
    ASSERT_EQ(plain.status, KRN_OK);
    EXPECT_FLOAT_EQ(plain.proto.As<InstanceNormLayerParam>()->eps, 0.00001f);
    EXPECT_EQ(plain.Read(), 0);
    auto* r = plain.As<InstanceNormLayerResource>();
    EXPECT_EQ(FloatsOf(r->scale_handle), Floats(3, 1.0f));
    EXPECT_EQ(FloatsOf(r->bias_handle), Floats(3, 0.0f));
    // The weight step has its own check on the count and returns KRNERR_INVALID_CONTENT, whereas
    // the param step refuses the same pieces below with KRNERR_PARAM_ERR.
    EXPECT_EQ(Weights("InstanceNorm", "0=-3 2=0", "").status, KRNERR_INVALID_CONTENT);
    // One scale per channel, and no blob has none.
    for (const char* pieces : {"0=0", "0=-3 2=0", "1=0.1"}) {
        ::testing::internal::CaptureStderr();
        Proto channelless("InstanceNorm", pieces);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(channelless.status, KRNERR_PARAM_ERR) << pieces;
        EXPECT_EQ(channelless.status.message(), "ncnn instance norm needs a positive channel count (id 0)") << pieces;
    }
}

TEST(NCNNNormCoderTest, LRN) {
    // An empty line is valid and takes the defaults checked below.
    Proto defaults("LRN", "");
    ASSERT_EQ(defaults.status, KRN_OK);
    auto* p = defaults.As<LRNLayerParam>();
    EXPECT_EQ(p->size, 5);
    EXPECT_FLOAT_EQ(p->alpha, 1.0f);
    EXPECT_FLOAT_EQ(p->beta, 0.75f);
    EXPECT_FLOAT_EQ(p->bias, 1.0f);
    Proto within("LRN", "0=1");
    EXPECT_EQ(within.status, KRNERR_INVALID_NETCFG);
    EXPECT_EQ(within.status.message(), "ncnn lrn within channel is not supported now");
}

TEST(NCNNNormCoderTest, MemoryData) {
    const struct {
        const char* pieces;
        // Dims follow the id order 0, 1, 2, and an id that is absent is dropped instead of
        // becoming a 1, so "0=10 2=3" gives {10, 3}.
        Ints dims;
    } cases[] = {{"0=10 2=3", {10, 3}}, {"0=4", {4}}, {"0=4 1=3 2=2", {4, 3, 2}}, {"1=3 2=2", {3, 2}}};
    const std::string floats = WeightBytes().Floats(Floats(30, 0.25f)).str();
    for (const auto& c : cases) {
        Weights memory("MemoryData", c.pieces, floats);
        ASSERT_EQ(memory.status, KRN_OK) << c.pieces;
        EXPECT_EQ(memory.proto.As<ConstLayerParam>()->dims, c.dims) << c.pieces;
        // The stream must supply the product of the dims as raw floats with no leading word: 4 * 3
        // * 2 = 24 values, 96 bytes.
        int count = 1;
        for (int dim : c.dims) {
            count *= dim;
        }
        EXPECT_EQ(memory.As<ConstLayerResource>()->constant.GetDataCount(), count) << c.pieces;
        EXPECT_EQ(memory.Read(), count * 4) << c.pieces;
    }
    // A zero size is refused in the param step, before any weights are involved.
    Proto empty("MemoryData", "0=0");
    EXPECT_EQ(empty.status, KRNERR_INVALID_NETCFG);
    EXPECT_EQ(empty.status.message(), "ncnn MemoryData param error.");
    // Products past any buffer, or negative, fail before allocating.
    for (const char* pieces : {"0=65536 1=65536 2=65536", "0=-4 1=3", "0=40"}) {
        // 65536 cubed is 2^48, which a 32-bit product would wrap to 0 and so appear to fit. The
        // second product is -12, and the last needs 40 floats where the stream has 30.
        EXPECT_EQ(Weights("MemoryData", pieces, floats).status, KRNERR_INVALID_CONTENT) << pieces;
    }
}

}  // namespace
}  // namespace ncnn
}  // namespace krni
