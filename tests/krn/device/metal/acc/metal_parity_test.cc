/*
 * Builds a table of single-layer cases and runs each one through ExpectDeviceMatchesNaive, once
 * per device. The small helpers return either a factory for a layer's param or resource, or a
 * whole ParityRow; ParityRows() collects the rows in blocks, and gtest turns each row into one
 * test. The test body picks the devices, drops those for which KnownParityGaps() names the row,
 * then fills the harness in a fixed order: data inputs, constants, outputs. Random data come from
 * constant seeds, so a row meets the same numbers on each device. The row name ties a case to its
 * gap entry and to its gtest name, so a rename has to be made in both tables.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "krn/device/metal/acc/convolution/metal_conv_test_kit.h"
#include "krn/device/arm/arm_device.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/cast_layer_param.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/flatten_layer_param.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/interpreter/layer_param/grid_sample_layer_param.h"
#include "krn/interpreter/layer_param/hdr_guide_layer_param.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/interpreter/layer_param/lrn_layer_param.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/interpreter/layer_param/normalize_layer_param.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/interpreter/layer_param/prior_box_layer_param.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"
#include "krn/interpreter/layer_param/squeeze_layer_param.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/interpreter/layer_param/tile_layer_param.h"
#include "krn/interpreter/layer_param/unsqueeze_layer_param.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"
#include "support/metal_layer_harness.h"
#include "support/test_values.h"

// Every Metal kind as rows, each run on the Metal device (0x1010), and on the
// ARM device (0x20) where that device has the kind, against the CPU device
// through the one cross-device judgement (ExpectDeviceMatchesNaive). To add a
// kind, append a block of rows to ParityRows(); a kind a device cannot run yet
// goes into KnownParityGaps() with the reason.

namespace krni {
namespace {

// An extra input held in the constant map (a shape list, weights).
struct ParityConstant {
    // The product of the dims has to equal the length of values: {3} goes with three values, {4,
    // 5} with twenty.
    DimsVector dims;
    DataType data_type;
    // Held as floats whatever data_type says, so an int32 shape list is written as {1, 5, 12} in
    // floats too. A float holds whole numbers exactly up to 2^24, far above the shapes and pads
    // used here.
    std::vector<float> values;
};

// One case of the table. Rows are copied and moved on their way into gtest and are used long after
// the helper that built them has returned, so the factories in them must own what they need: the
// helpers capture by value, not by reference.
struct ParityRow {
    // Must be unique once characters other than letters and digits have become '_', since gtest
    // refuses two parameters with the same test name. ParityGapReason() compares it exactly.
    std::string name;
    // Also decides whether the row runs on the ARM device: the test looks this type up in the ARM
    // device's creator map.
    LayerType type;
    // A fresh record per run; null for a bare LayerParam.
    std::function<std::shared_ptr<LayerParam>()> param;
    // Data inputs, filled with values drawn from [low, high).
    std::vector<DimsVector> inputs;
    // One range serves all data inputs of the row; an operand that needs its own range has to come
    // in as a constant or a resource. With an int32 data_type the drawn values are cut toward zero
    // afterwards, so [0, 5) yields 0 to 4.
    float low = -3.0f;
    float high = 3.0f;
    // The type of each data input in the row. Constants carry their own type, so a float input can
    // stand beside an int32 shape list.
    DataType data_type = DATA_TYPE_FLOAT;
    // Inputs after the data inputs, named "constant<i>".
    std::vector<ParityConstant> constants;
    // Builds the weights anew for each device run, or is empty for a layer that takes none; the
    // test then passes null.
    std::function<std::shared_ptr<LayerResource>()> resource;
    // How many output blobs the harness declares. A layer with several results needs this set by
    // hand, as the split rows do; nothing derives it from the param.
    size_t outputs = 1;
};

// Rows a device does not run, with the reason.
struct ParityGap {
    // A gap holds for this device alone, so a row listed for the ARM device is still run on Metal.
    DeviceType device;
    // Matched letter for letter with ParityRow::name. An entry whose name fits no row has no
    // effect and raises no error.
    std::string row;
    // Must not be null: ParityGapReason() returns this pointer, and the test reads null as "no
    // gap".
    const char* reason;
};

// Builds a row with a single data input. The range is the caller's means of staying inside a
// function's domain: acos and asin draw from [-0.95, 0.95), reciprocal stays at least 0.3 away
// from zero, and tan stops at 1.2, short of pi / 2 (about 1.57).
ParityRow ParityUnary(const std::string& name, LayerType type, DimsVector dims, float low = -3.0f, float high = 3.0f,
                      std::function<std::shared_ptr<LayerParam>()> param = nullptr) {
    ParityRow row;
    row.name = name;
    row.type = type;
    row.param = std::move(param);
    row.inputs = {std::move(dims)};
    row.low = low;
    row.high = high;
    return row;
}

// Builds a row for several inputs with a range of [-40, 40). Most of its users move values rather
// than compute with them, so a wide range helps to tell elements apart, above all for int32: cut
// to whole numbers, [-3, 3) would leave little more than -2 to 2, while this range gives -39 to
// 39. Callers that need another range overwrite low and high on the returned row.
ParityRow ParityShaped(const std::string& name, LayerType type, std::vector<DimsVector> inputs,
                       std::function<std::shared_ptr<LayerParam>()> param) {
    ParityRow row;
    row.name = name;
    row.type = type;
    row.param = std::move(param);
    row.inputs = std::move(inputs);
    row.low = -40.0f;
    row.high = 40.0f;
    return row;
}

std::function<std::shared_ptr<LayerParam>()> ParityElu(float alpha) {
    // Captured by value, since the factory runs only when the test does, after this call has
    // ended. Each call makes a new record, so a layer that changed its param on one device could
    // not affect the run on the next. The other factories here work the same way.
    return [=] {
        auto param = std::make_shared<EluLayerParam>();
        param->alpha = alpha;
        return param;
    };
}

std::function<std::shared_ptr<LayerParam>()> ParitySignedMul(float alpha, float beta, float gamma) {
    return [=] {
        auto param = std::make_shared<SignedMulLayerParam>();
        param->alpha = alpha;
        param->beta = beta;
        param->gamma = gamma;
        return param;
    };
}

std::function<std::shared_ptr<LayerParam>()> ParityConcat(int axis) {
    return [=] {
        auto param = std::make_shared<ConcatLayerParam>();
        param->axis = axis;
        return param;
    };
}

// Serves any param record with an `axes` list; squeeze and unsqueeze use it. Param cannot be
// deduced from the argument, so callers name it. Negative axes are passed on unresolved: {-2} on
// {1, 3, 1, 4} means axis 2, whose size is 1 and can be squeezed.
template <typename Param>
std::function<std::shared_ptr<LayerParam>()> ParityAxes(std::vector<int> axes) {
    return [=] {
        auto param = std::make_shared<Param>();
        param->axes = axes;
        return param;
    };
}

std::function<std::shared_ptr<LayerParam>()> ParityReshape(std::vector<int> shape, int reshape_type) {
    return [=] {
        auto param = std::make_shared<ReshapeLayerParam>();
        param->shape = shape;
        // Derived from the shape so that the two cannot disagree: {1, 5, 12} gives 3. The target
        // must hold as many values as the input; {1, 3, 4, 5} and {1, 5, 12} both hold 60.
        param->num_axes = static_cast<int>(shape.size());
        // The rows use 0 for a reshape in NCHW order and 1 for one in NHWC order. The element
        // order differs between them even where the target shape is the same.
        param->reshape_type = reshape_type;
        return param;
    };
}

// Matrix multiply, LSTM, instance norm, grid sample, prior box, reorg, pixel
// shuffle and HDR guide. Weights of layer resources are drawn as values a half
// holds, so that the device's half upload does not count against it.
std::vector<float> ParityHalfValues(size_t count, uint32_t seed, float low, float high) {
    std::vector<float> values = nimbo_test::RandomFloats(count, seed, low, high);
    for (float& v : values) {
        // Rounding moves a value slightly: 0.1 becomes 0.0999755859375. It can also reach the
        // upper bound that the draw itself excludes, as 1.9999 rounds to 2.0, so callers should
        // not rely on values staying below `high`.
        v = nimbo_test::HalfRounded(v);
    }
    return values;
}

// The rows use -1 when both operands are inputs, 0 when the resource holds the first operand and 1
// when it holds the second. The weight shape has to follow: at position 1 an input of {2, 3, 4}
// meets a weight of {4, 5}, at position 0 an input of {2, 4, 5} meets {3, 4}. Both give {2, 3, 5}.
std::function<std::shared_ptr<LayerParam>()> ParityMatMul(int weight_position) {
    return [=] {
        auto param = std::make_shared<MatMulLayerParam>();
        param->weight_position = weight_position;
        return param;
    };
}

std::function<std::shared_ptr<LayerParam>()> ParitySelu(float alpha, float gamma) {
    return [=] {
        auto param = std::make_shared<SeluLayerParam>();
        param->alpha = alpha;
        param->gamma = gamma;
        return param;
    };
}

// The seed is fixed inside the factory, so each call yields the same weights although it builds a
// new resource.
std::function<std::shared_ptr<LayerResource>()> ParityMatMulWeight(DimsVector dims) {
    return [=] {
        auto resource = std::make_shared<MatMulLayerResource>();
        resource->weight = nimbo_test::BlobFactory::Buffer(
            ParityHalfValues(static_cast<size_t>(DimsVectorUtils::Count(dims)), 31, -2.0f, 2.0f));
        // The buffer is made from a flat list of values, so its shape has to be added afterwards.
        // Without it, twenty values could not be told apart as {4, 5} or {5, 4}.
        resource->weight.SetBufferDims(dims);
        return resource;
    };
}

// X [T, Bt, F] and the LSTM's constants (W, R, B, then `states` of h0 and
// c0), naming the first `outputs` of Y, Y_h and Y_c.
ParityRow ParityLstm(const std::string& name, DimsVector x, int hidden, int direction, int states,
                     int outputs = 3) {
    ParityRow row;
    row.name = name;
    row.type = LAYER_LSTMONNX;
    row.param = [=] {
        auto param = std::make_shared<LSTMONNXLayerParam>();
        param->hidden_size = hidden;
        // By the row names, 0 runs forward, 1 in reverse and 2 both ways. Only 2 doubles the
        // leading dimension of the constants below.
        param->direction = direction;
        return param;
    };
    row.inputs = {x};
    row.low = -1.0f;
    row.high = 1.0f;
    row.outputs = outputs;
    // d counts the directions and f the input features. For lstm_bidirectional, x = {6, 1, 4} and
    // hidden = 9 give d = 2, h = 9 and f = 4, so W is {2, 36, 4} with 288 values, R is {2, 36, 9}
    // with 648 and B is {2, 72} with 144.
    const int d = direction == 2 ? 2 : 1, h = hidden, f = x[2];
    // The order matters, as the test adds these as inputs right after X. The factor 4 is one block
    // per gate (three gates and the cell candidate), and B has 8 because the input and the
    // recurrent side each bring their own bias. The values are drawn here, once, when the row is
    // built; the param factory above runs later, for each device.
    row.constants = {
        {{d, 4 * h, f}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(static_cast<size_t>(d * 4 * h * f), 41, -0.6f, 0.6f)},
        {{d, 4 * h, h}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(static_cast<size_t>(d * 4 * h * h), 42, -0.6f, 0.6f)},
        {{d, 8 * h}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(static_cast<size_t>(d * 8 * h), 43, -0.3f, 0.3f)},
    };
    // With `states` 0 the layer gets four inputs, with 1 it gets h0 alone and with 2 both h0 and
    // c0. Unlike the ONNX operator, whose sequence lengths sit between B and h0, these rows let
    // the states follow B directly. The seeds 44 and 45 keep h0 and c0 apart, so swapping them
    // would change the result.
    for (int i = 0; i < states; ++i) {
        row.constants.push_back({{d, x[1], h},
                                 DATA_TYPE_FLOAT,
                                 nimbo_test::RandomFloats(static_cast<size_t>(d * x[1] * h), 44 + i)});
    }
    return row;
}

// eps counts only when it is near the variance of the data. Values spread evenly over [-3, 3) have
// a variance of about 3, against which 1e-5 vanishes. Over [-0.05, 0.05), as in
// instance_norm_epsilon, it is 0.1 * 0.1 / 12, about 0.00083, so an eps of 0.001 more than halves
// the normalised variance.
std::function<std::shared_ptr<LayerParam>()> ParityInstanceNorm(float eps) {
    return [=] {
        auto param = std::make_shared<InstanceNormLayerParam>();
        param->eps = eps;
        return param;
    };
}

// `channels` must equal dimension 1 of the row's input, 5 for {2, 5, 3, 4}, because there is one
// scale and one bias per channel. Nothing here checks that the two agree.
std::function<std::shared_ptr<LayerResource>()> ParityInstanceNormWeights(int channels) {
    return [=] {
        auto resource = std::make_shared<InstanceNormLayerResource>();
        resource->scale_handle = nimbo_test::BlobFactory::Buffer(ParityHalfValues(channels, 51, 0.5f, 1.5f));
        resource->bias_handle = nimbo_test::BlobFactory::Buffer(ParityHalfValues(channels, 52, -1.0f, 1.0f));
        return resource;
    };
}

// The stride has to fit the shape. The forward rows have channels that divide by the squared
// stride (8 by 4, 18 by 9), and the backward rows have a height and width that divide by the
// stride itself (4 x 6 and 6 x 4 by 2). Each direction is run with both modes.
std::function<std::shared_ptr<LayerParam>()> ParityReorg(int stride, bool forward, int mode) {
    return [=] {
        auto param = std::make_shared<ReorgLayerParam>();
        param->stride = stride;
        param->forward = forward;
        param->mode = mode;
        return param;
    };
}

// The channel count must divide by the squared factor, since each output pixel block is fed from
// that many channels: {1, 16, 3, 3} with factor 2 becomes {1, 4, 6, 6}, and {1, 9, 2, 3} with
// factor 3 becomes {1, 1, 6, 9}.
std::function<std::shared_ptr<LayerParam>()> ParityPixelShuffle(int factor) {
    return [=] {
        auto param = std::make_shared<PixelShuffleLayerParam>();
        param->upscale_factor = factor;
        return param;
    };
}

// Bounds should lie inside the row's input range, or the clamping goes untested. The clip row
// draws from [-3, 3) and clamps to -1 and 1.5, so both ends are cut.
std::function<std::shared_ptr<LayerParam>()> ParityClip(float min, float max) {
    return [=] {
        auto param = std::make_shared<ClipLayerParam>();
        param->min = min;
        param->max = max;
        return param;
    };
}

// A fractional exponent needs a base that is not negative, or the result is NaN. The root row
// therefore draws from [0, 4) with a positive scale and shift, while the squaring row may go down
// to -2.
std::function<std::shared_ptr<LayerParam>()> ParityPow(float exponent, float scale, float shift) {
    return [=] {
        auto param = std::make_shared<PowLayerParam>();
        param->exponent = exponent;
        param->scale = scale;
        param->shift = shift;
        return param;
    };
}

// A plain function rather than one that returns a lambda: its name is passed as the row's factory,
// and each run calls it for a new record. min_sizes and max_sizes are paired by position, 24 with
// 40 and 40 with 64, so they must stay equally long. The four variances belong to the four box
// coordinates.
std::shared_ptr<LayerParam> ParityPriorBox() {
    auto param = std::make_shared<PriorBoxLayerParam>();
    param->min_sizes = {24.0f, 40.0f};
    param->max_sizes = {40.0f, 64.0f};
    param->aspect_ratios = {2.0f, 0.5f};
    param->clip = true;
    param->variances = {0.1f, 0.1f, 0.2f, 0.2f};
    return param;
}

// Used as a factory directly, as it takes no arguments. The buffer sizes suit an input of three
// channels: nine values make a 3 x 3 matrix and three its bias. Separate seeds keep the buffers
// from sharing one sequence, so reading shifts in place of slopes would show.
std::shared_ptr<LayerResource> ParityHdrGuideWeights() {
    auto resource = std::make_shared<HdrGuideLayerResource>();
    resource->ccm_weight = nimbo_test::BlobFactory::Buffer(ParityHalfValues(9, 61, -0.5f, 1.0f));
    resource->ccm_bias = nimbo_test::BlobFactory::Buffer(ParityHalfValues(3, 62, -0.1f, 0.1f));
    resource->shifts = nimbo_test::BlobFactory::Buffer(ParityHalfValues(12, 63, -0.2f, 0.8f));
    resource->slopes = nimbo_test::BlobFactory::Buffer(ParityHalfValues(12, 64, 0.0f, 0.8f));
    resource->projection_weight = nimbo_test::BlobFactory::Buffer(ParityHalfValues(3, 65, 0.1f, 0.6f));
    resource->projection_bias = nimbo_test::BlobFactory::Buffer(ParityHalfValues(1, 66, 0.0f, 0.2f));
    return resource;
}

// Per-channel, pooling, upsample, normalisation, broadcast and reduce rows.
using ParityParam = std::function<std::shared_ptr<LayerParam>()>;
using ParityResource = std::function<std::shared_ptr<LayerResource>()>;

// The general row builder, with an explicit range and an optional resource. A nullptr for param or
// resource becomes an empty std::function, which the test body checks before calling it.
// data_type, constants and outputs keep their defaults, so callers that need others change the
// returned row.
ParityRow ParityOf(const std::string& name, LayerType type, ParityParam param, std::vector<DimsVector> inputs,
                   float low, float high, ParityResource resource = nullptr) {
    ParityRow row;
    row.name = name;
    row.type = type;
    row.param = std::move(param);
    row.inputs = std::move(inputs);
    row.low = low;
    row.high = high;
    row.resource = std::move(resource);
    return row;
}

// Keeps full floats, without the rounding that ParityHalfValues() applies. `count` and `dims` are
// not compared, so the caller must pass the product of the dims as the count, as
// ParityConstantOperand() does.
RawBuffer ParityFloatBuffer(size_t count, uint32_t seed, float low, float high, const DimsVector& dims = {}) {
    const std::vector<float> values = nimbo_test::RandomFloats(count, seed, low, high);
    // RawBuffer is sized in bytes, so five values ask for 20. With no dims the shorter constructor
    // is used and the buffer gets no shape from here.
    RawBuffer buffer = dims.empty() ? RawBuffer(static_cast<int>(count * sizeof(float)))
                                    : RawBuffer(static_cast<int>(count * sizeof(float)), dims);
    std::memcpy(buffer.data<char>(), values.data(), count * sizeof(float));
    return buffer;
}

// `scales` scales (1: shared), and as many biases or none.
ParityResource ParityChannelWeights(size_t scales, bool biases) {
    return [=] {
        // The batch norm, batch norm EX and scale rows share this record. The number of scales
        // must be either the channel count or 1, which applies a single scale to all channels.
        auto resource = std::make_shared<BatchNormLayerResource>();
        resource->scale_handle = ParityFloatBuffer(scales, 21, -2.0f, 2.0f);
        // When biases are not wanted the handle is left as the resource's constructor made it; no
        // buffer of zeros is put in its place.
        if (biases) {
            resource->bias_handle = ParityFloatBuffer(scales, 22, -1.0f, 1.0f);
        }
        return resource;
    };
}

// Hard sigmoid clamps alpha * x + beta to [0, 1]. With 0.2 and 0.5 it saturates at x = -2.5 and x
// = 2.5, and with 0.5 and 0.25 at -0.5 and 1.5. The rows draw beyond these points, so both flat
// ends and the slope between them are compared.
ParityParam ParityHardSigmoid(float alpha, float beta) {
    return [=] {
        auto param = std::make_shared<HardSigmoidLayerParam>();
        param->alpha = alpha;
        param->beta = beta;
        return param;
    };
}

// By the row names, pool_type 0 is max and 1 is average. The kernel and stride are square. Global
// pooling is written as a kernel as large as the plane, 7 on 7 x 7 or 6 on 6 x 6, which leaves one
// output value per channel.
ParityParam ParityPool(int pool_type, int kernel, int stride, std::vector<int> pads) {
    return [=] {
        auto param = std::make_shared<PoolingLayerParam>();
        param->pool_type = pool_type;
        param->kernels = param->kernels_declared = {kernel, kernel};
        param->strides = {stride, stride};
        param->pads = pads;
        // Rounds the output size down. Over a width of 7 with kernel 2 and stride 2, (7 - 2) / 2 +
        // 1 gives 3, and the last column is left out; rounding up would give 4.
        param->ceil_mode = 0;
        param->kernel_dim_indices = {-1, -1};
        return param;
    };
}

// The output size is given width first, while the dims of a row put height first. (8, 6) on {1, 5,
// 3, 4} therefore means height 3 to 6 and width 4 to 8, giving {1, 5, 6, 8}. By the row names,
// mode 1 is nearest, 2 bilinear and 3 cubic.
ParityParam ParityUpsample(int mode, int align_corners, int ow, int oh) {
    return [=] {
        auto param = std::make_shared<UpsampleLayerParam>();
        param->mode = mode;
        param->align_corners = align_corners;
        param->sizes = {ow, oh};
        // The layer asks for scales too; the sizes decide.
        param->scales = {static_cast<float>(ow), static_cast<float>(oh)};
        return param;
    };
}

ParityParam ParityNormalize(int p) {
    return [=] {
        auto param = std::make_shared<NormalizeLayerParam>();
        param->p = p;
        param->epsilon = 1e-6f;
        return param;
    };
}

// Layer norm over the trailing `count` dims of `dims`, its scale and bias constants.
ParityRow ParityLayerNorm(const std::string& name, const DimsVector& dims, int count) {
    ParityRow row = ParityOf(name, LAYER_LAYER_NORM,
                             [=] {
                                 auto param = std::make_shared<LayerNormLayerParam>();
                                 param->reduce_dims_size = count;
                                 param->eps = 1e-5f;
                                 return param;
                             },
                             {dims}, -3.0f, 3.0f);
    // Takes the trailing dims as the weight shape: {2, 3, 4, 5} with count 2 gives {4, 5} and 20
    // values, {1, 5, 13} with count 1 gives {13}. count must not exceed the rank, or the iterator
    // would start before the vector.
    const DimsVector weights(dims.end() - count, dims.end());
    const size_t n = static_cast<size_t>(DimsVectorUtils::Count(weights));
    // Scale first, then bias: the test adds the constants as inputs in this order, after the data.
    // They share a shape, so a swap would raise no shape error and would show in the values alone.
    row.constants = {{weights, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(n, 31, -1.5f, 1.5f)},
                     {weights, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(n, 32, -1.0f, 1.0f)}};
    return row;
}

// Tells which operand the constant of ParityConstantOperand() stands for: 1 for the second, 0 for
// the first. That matters for sub and div, where swapping the operands changes the result. The
// rows with two data inputs pass 1 and no resource.
ParityParam ParityBroadcast(int weight_input_index) {
    return [=] {
        auto param = std::make_shared<MultidirBroadcastLayerParam>();
        param->weight_input_index = weight_input_index;
        return param;
    };
}

// The dims travel with the buffer because they steer the broadcast. {5, 1, 1} is aligned with the
// trailing dims of {1, 5, 3, 3}, so it gives one value per channel. In div_constant_first the
// constant is the dividend; the divisor is the input, which is drawn from [0.5, 3) to stay clear
// of zero.
ParityResource ParityConstantOperand(DimsVector dims, float low, float high) {
    return [=] {
        auto resource = std::make_shared<EltwiseLayerResource>();
        resource->constant =
            ParityFloatBuffer(static_cast<size_t>(DimsVectorUtils::Count(dims)), 41, low, high, dims);
        return resource;
    };
}

// An empty axis list reduces over all dimensions. With keep_dims 0 the reduced axes vanish, so {1,
// 5, 3, 4} over axis 1 becomes {1, 3, 4}; with 1 they stay with size 1, giving {1, 1, 3, 4}.
ParityParam ParityReduce(std::vector<int> axes, int keep_dims) {
    return [=] {
        auto param = std::make_shared<ReduceLayerParam>();
        param->axes = axes;
        param->keep_dims = keep_dims;
        return param;
    };
}

// Returns one block for ParityRows(). Ranges follow the arithmetic. The log-sum rows draw positive
// values, as the logarithm needs a positive sum. The product rows draw from [0.5, 1.5), so their
// products of four factors stay below 1.5^4, about 5.1, and the absolute error stays small.
std::vector<ParityRow> ParityChannelToReduceRows() {
    return {
        ParityOf("batch_norm_c5", LAYER_BATCH_NORM, nullptr, {{1, 5, 3, 7}}, -3.0f, 3.0f, ParityChannelWeights(5, true)),
        ParityOf("batch_norm_shared", LAYER_BATCH_NORM, nullptr, {{2, 3, 4, 5}}, -3.0f, 3.0f,
                 ParityChannelWeights(1, true)),
        ParityOf("batch_norm_ex_c13", LAYER_BATCH_NORM_EX, nullptr, {{1, 13, 2, 3}}, -3.0f, 3.0f,
                 ParityChannelWeights(13, true)),
        ParityOf("scale_no_bias_c8", LAYER_SCALE, nullptr, {{1, 8, 3, 3}}, -3.0f, 3.0f, ParityChannelWeights(8, false)),
        ParityOf("hard_sigmoid", LAYER_HARDSIGMOID, ParityHardSigmoid(0.2f, 0.5f), {{1, 5, 3, 7}}, -4.0f, 4.0f),
        ParityOf("hard_sigmoid_5d", LAYER_HARDSIGMOID, ParityHardSigmoid(0.5f, 0.25f), {{1, 3, 2, 3, 4}}, -3.0f,
                 3.0f),
        ParityOf("max_pool_3x3_s2_pads", LAYER_POOLING, ParityPool(0, 3, 2, {1, 1, 1, 1}), {{1, 5, 9, 9}}, -3.0f,
                 3.0f),
        ParityOf("max_pool_2x2", LAYER_POOLING, ParityPool(0, 2, 2, {0, 0, 0, 0}), {{2, 4, 8, 7}}, -3.0f, 3.0f),
        ParityOf("avg_pool_3x3_pads", LAYER_POOLING, ParityPool(1, 3, 1, {1, 1, 1, 1}), {{2, 3, 7, 7}}, -3.0f, 3.0f),
        ParityOf("global_max_pool", LAYER_POOLING, ParityPool(0, 7, 1, {0, 0, 0, 0}), {{1, 13, 7, 7}}, -3.0f, 3.0f),
        ParityOf("global_avg_pool", LAYER_POOLING, ParityPool(1, 6, 1, {0, 0, 0, 0}), {{2, 8, 6, 6}}, -3.0f, 3.0f),
        ParityOf("upsample_nearest", LAYER_UPSAMPLE, ParityUpsample(1, 0, 8, 6), {{1, 5, 3, 4}}, -3.0f, 3.0f),
        ParityOf("upsample_nearest_down", LAYER_UPSAMPLE, ParityUpsample(1, 0, 3, 2), {{1, 3, 5, 7}}, -3.0f, 3.0f),
        ParityOf("upsample_bilinear_align", LAYER_UPSAMPLE, ParityUpsample(2, 1, 9, 7), {{1, 3, 4, 5}}, -3.0f, 3.0f),
        ParityOf("upsample_bilinear_noalign", LAYER_UPSAMPLE, ParityUpsample(2, 0, 10, 8), {{2, 8, 5, 4}}, -3.0f,
                 3.0f),
        ParityOf("upsample_cubic_align", LAYER_UPSAMPLE, ParityUpsample(3, 1, 7, 9), {{1, 5, 4, 4}}, -3.0f, 3.0f),
        ParityOf("upsample_cubic_noalign", LAYER_UPSAMPLE, ParityUpsample(3, 0, 8, 8), {{1, 3, 4, 4}}, -3.0f, 3.0f),
        ParityOf("normalize_p2_c3", LAYER_NORMALIZE, ParityNormalize(2), {{1, 3, 4, 5}}, -3.0f, 3.0f),
        ParityOf("normalize_p2_c8", LAYER_NORMALIZE, ParityNormalize(2), {{2, 8, 3, 3}}, -3.0f, 3.0f),
        ParityOf("normalize_p2_c5", LAYER_NORMALIZE, ParityNormalize(2), {{1, 5, 2, 7}}, -3.0f, 3.0f),
        ParityOf("normalize_p1_c13", LAYER_NORMALIZE, ParityNormalize(1), {{1, 13, 2, 3}}, -3.0f, 3.0f),
        ParityLayerNorm("layer_norm_two_dims", {2, 3, 4, 5}, 2),
        ParityLayerNorm("layer_norm_last_dim", {1, 5, 13}, 1),
        ParityOf("mul_normal", LAYER_MUL, ParityBroadcast(1), {{1, 5, 3, 7}, {1, 5, 3, 7}}, -3.0f, 3.0f),
        ParityOf("mul_channel_constant", LAYER_MUL, ParityBroadcast(1), {{1, 8, 4, 4}}, -3.0f, 3.0f,
                 ParityConstantOperand({1, 8, 1, 1}, -2.0f, 2.0f)),
        ParityOf("mul_plane_input", LAYER_MUL, ParityBroadcast(1), {{2, 5, 3, 4}, {1, 1, 3, 4}}, -3.0f, 3.0f),
        ParityOf("mul_5d_channel_rows", LAYER_MUL, ParityBroadcast(1), {{2, 8, 3, 4, 5}, {2, 8, 1, 1, 5}}, -3.0f,
                 3.0f),
        ParityOf("div_normal", LAYER_DIV, ParityBroadcast(1), {{2, 3, 4, 5}, {2, 3, 4, 5}}, 0.5f, 3.0f),
        ParityOf("div_constant_first", LAYER_DIV, ParityBroadcast(0), {{1, 5, 3, 3}}, 0.5f, 3.0f,
                 ParityConstantOperand({5, 1, 1}, 0.5f, 2.0f)),
        ParityOf("div_width_row", LAYER_DIV, ParityBroadcast(1), {{1, 3, 4, 5}, {1, 1, 1, 5}}, 0.5f, 3.0f),
        ParityOf("min_normal", LAYER_MINIMUM, ParityBroadcast(1), {{1, 13, 2, 3}, {1, 13, 2, 3}}, -3.0f, 3.0f),
        ParityOf("min_scalar_constant", LAYER_MINIMUM, ParityBroadcast(1), {{1, 5, 3, 4}}, -3.0f, 3.0f,
                 ParityConstantOperand({1}, 0.0f, 0.5f)),
        ParityOf("min_first_operand_broadcasts", LAYER_MINIMUM, ParityBroadcast(1), {{1, 5, 1, 1}, {1, 5, 3, 4}},
                 -3.0f, 3.0f),
        ParityOf("reduce_l1_channels", LAYER_REDUCE_L1, ParityReduce({1}, 0), {{1, 5, 3, 4}}, -3.0f, 3.0f),
        ParityOf("reduce_log_sum_height", LAYER_REDUCE_LOG_SUM, ParityReduce({2}, 1), {{1, 5, 3, 4}}, 0.5f, 2.0f),
        ParityOf("reduce_min_batch", LAYER_REDUCE_MIN, ParityReduce({0}, 0), {{3, 5, 2, 3}}, -3.0f, 3.0f),
        ParityOf("reduce_min_channels_keep", LAYER_REDUCE_MIN, ParityReduce({1}, 1), {{2, 13, 2, 3}}, -3.0f, 3.0f),
        ParityOf("reduce_prod_width", LAYER_REDUCE_PROD, ParityReduce({3}, 0), {{1, 5, 3, 4}}, 0.5f, 1.5f),
        ParityOf("reduce_sum_square_two_axes", LAYER_REDUCE_SUM_SQUARE, ParityReduce({1, 3}, 0), {{2, 5, 3, 4}},
                 -2.0f, 2.0f),
        ParityOf("reduce_prod_batch_and_height_keep", LAYER_REDUCE_PROD, ParityReduce({0, 2}, 1), {{2, 13, 2, 3}},
                 0.5f, 1.5f),
        ParityOf("reduce_sum_square_all", LAYER_REDUCE_SUM_SQUARE, ParityReduce({}, 0), {{1, 3, 2, 2}}, -2.0f, 2.0f),
        ParityOf("reduce_min_5d_last", LAYER_REDUCE_MIN, ParityReduce({4}, 0), {{1, 3, 2, 3, 4}}, -3.0f, 3.0f),
        ParityOf("reduce_l1_5d_axis_3_keep", LAYER_REDUCE_L1, ParityReduce({3}, 1), {{2, 3, 2, 3, 4}}, -3.0f, 3.0f),
        ParityOf("reduce_log_sum_3d_channels", LAYER_REDUCE_LOG_SUM, ParityReduce({1}, 0), {{2, 6, 5}}, 0.5f, 2.0f),
    };
}

// A convolution-family layer of the case: its record (1-D along the height
// for LAYER_CONVOLUTION_1D) and its weights (transposed for a deconvolution).
ParityRow ParityConv(const std::string& name, LayerType type, const metal_conv_test::ConvCase& c) {
    ParityRow row;
    row.name = name;
    row.type = type;
    // A 1-D convolution takes rank-3 input, so the case's width is left out of the dims: In(8, 20,
    // 1) becomes {n, 8, 20}.
    const bool one_axis = type == LAYER_CONVOLUTION_1D;
    // The case is copied into the lambda. Callers pass a temporary built by a chain of setters,
    // and a reference to it would dangle by the time the test calls the factory. The spelled-out
    // return type makes both makers' results convert to the base pointer.
    row.param = [=]() -> std::shared_ptr<LayerParam> {
        return one_axis ? metal_conv_test::MakeConv1DParam(c) : arm_conv_test::MakeConvParam(c);
    };
    row.inputs = {one_axis ? DimsVector{c.n, c.ic, c.ih} : DimsVector{c.n, c.ic, c.ih, c.iw}};
    row.resource = [=]() -> std::shared_ptr<LayerResource> {
        return metal_conv_test::MakeConvResource(c, type == LAYER_DECONVOLUTION);
    };
    return row;
}

ParityRow ParityInnerProduct(const std::string& name, DimsVector dims, int outputs, bool bias) {
    ParityRow row;
    row.name = name;
    row.type = LAYER_INNER_PRODUCT;
    row.param = [=] {
        auto param = std::make_shared<InnerProductLayerParam>();
        param->num_output = outputs;
        // Set from the same flag that decides below whether bias_handle is filled, so that the
        // param and the resource cannot contradict each other.
        param->has_bias = bias ? 1 : 0;
        param->axis = 1;
        return param;
    };
    row.inputs = {dims};
    row.resource = [=] {
        auto resource = std::make_shared<InnerProductLayerResource>();
        // Each output has one weight per value of an input item, the product of the dims from axis
        // 1 on. {2, 13, 3, 3} with 10 outputs needs 117 * 10 = 1170 weights; the batch of 2 does
        // not count.
        const size_t weights = static_cast<size_t>(outputs * DimsVectorUtils::Count(dims, 1));
        resource->weight_handle = nimbo_test::BlobFactory::Buffer(arm_conv_test::ConvWave(weights, 0.3f, 1));
        if (bias) {
            resource->bias_handle = nimbo_test::BlobFactory::Buffer(arm_conv_test::ConvWave(outputs, 0.8f, 2));
        }
        return resource;
    };
    return row;
}

// Pad, permute, split, flatten, gather and strided slice.
std::function<std::shared_ptr<LayerParam>()> ParityPad(std::vector<int> pads, int pad_type, float value) {
    // The list length depends on the layer: the pad rows give six values and the padv2 rows eight,
    // two for each dimension of a rank-4 input. By the row names, pad_type 0 fills with `value`
    // and 1 reflects. An empty list goes with pads that arrive as a constant input.
    return [=] {
        auto param = std::make_shared<PadLayerParam>();
        param->pads = pads;
        param->pad_type = pad_type;
        param->value = value;
        return param;
    };
}

// orders[i] names the input axis that becomes output axis i, not the other way round. {0, 2, 3, 1}
// turns {1, 8, 4, 6} into {1, 4, 6, 8}, and {3, 0, 1, 2} turns {2, 3, 4, 5} into {5, 2, 3, 4}.
std::function<std::shared_ptr<LayerParam>()> ParityPermute(std::vector<int> orders) {
    return [=] {
        auto param = std::make_shared<PermuteLayerParam>();
        param->orders = orders;
        return param;
    };
}

// The slices must add up to the size of the split axis, as 4 + 5 + 3 = 12 channels do. The row's
// output count has to be set to the number of slices separately.
std::function<std::shared_ptr<LayerParam>()> ParitySplitV(int axis, std::vector<int> slices) {
    return [=] {
        auto param = std::make_shared<SplitVLayerParam>();
        param->axis = axis;
        param->slices = slices;
        return param;
    };
}

std::function<std::shared_ptr<LayerParam>()> ParityFlatten(int axis) {
    return [=] {
        auto param = std::make_shared<FlattenLayerParam>();
        param->axis = axis;
        return param;
    };
}

// The two flags tell the layer where to look for each operand, so they must agree with what
// ParityGatherResource() fills and with the row's inputs: an operand held in the resource is not
// also added as an input.
std::function<std::shared_ptr<LayerParam>()> ParityGather(int axis, bool data_in_resource, bool indices_in_resource) {
    return [=] {
        auto param = std::make_shared<GatherLayerParam>();
        param->axis = axis;
        param->data_in_resource = data_in_resource;
        param->indices_in_resource = indices_in_resource;
        return param;
    };
}

// Gather constants: float data of the dims (values -2.5, -2.25, ...) and int32 indices.
std::function<std::shared_ptr<LayerResource>()> ParityGatherResource(DimsVector data_dims, std::vector<int> indices) {
    return [=] {
        auto resource = std::make_shared<GatherLayerResource>();
        if (!data_dims.empty()) {
            std::vector<float> data(static_cast<size_t>(DimsVectorUtils::Count(data_dims)));
            for (size_t i = 0; i < data.size(); ++i) {
                // A ramp in steps of 0.25 that starts again after 23 values: index 22 holds 3.0
                // and index 23 holds -2.5. Quarter steps of this size are exact in half precision
                // as well, so uploading them as halves loses nothing. 23 is prime, so rows of six
                // values do not repeat one another early.
                data[i] = -2.5f + 0.25f * static_cast<float>(i % 23);
            }
            resource->data = RawBuffer(static_cast<int>(data.size() * sizeof(float)), data_dims);
            std::memcpy(resource->data.data<char>(), data.data(), data.size() * sizeof(float));
        }
        // An empty list means that the indices come in as an input, so the resource's index buffer
        // is left alone. The same holds for empty data dims above.
        if (!indices.empty()) {
            resource->indices = RawBuffer(static_cast<int>(indices.size() * sizeof(int)),
                                          DimsVector{static_cast<int>(indices.size())});
            std::memcpy(resource->indices.data<char>(), indices.data(), indices.size() * sizeof(int));
            // The constructor is given only a byte count and dims, so the type has to be set
            // apart. A reader that took these four-byte integers for floats would get useless
            // indices.
            resource->indices.SetDataType(DATA_TYPE_INT32);
        }
        return resource;
    };
}

// The lists name no axes, and the rows fit only if they run from the innermost axis outward. In
// stride_slice on {1, 8, 6, 7}, the first begin of 1 is for the width; for the batch of size 1 it
// would already lie past the end. An end of 0 stands for the end of the axis. Width 1, 3, 5,
// height 0 to 4 and channels 2 to 7 give {1, 6, 5, 3}.
std::function<std::shared_ptr<LayerParam>()> ParitySlice(std::vector<int> begins, std::vector<int> ends,
                                                         std::vector<int> strides) {
    return [=] {
        auto param = std::make_shared<StrideSliceLayerParam>();
        param->begins = begins;
        param->ends = ends;
        param->strides = strides;
        return param;
    };
}

// Here `axes` says which dimension each entry is for, so the four lists run in parallel and must
// be equally long, in any axis order. Ends are exclusive and negative begins count from the end:
// on {1, 8, 10, 10}, begin -4 with end 10 takes rows 6 to 9. A negative stride walks down: from 8
// to 0 by -2 takes 8, 6, 4 and 2.
std::function<std::shared_ptr<LayerParam>()> ParitySliceV2(std::vector<int> begins, std::vector<int> ends,
                                                           std::vector<int> axes, std::vector<int> strides) {
    return [=] {
        auto param = std::make_shared<StrideSliceV2LayerParam>();
        param->begins = begins;
        param->ends = ends;
        param->axes = axes;
        param->strides = strides;
        return param;
    };
}

// Broadcast, hard swish, PRelu, reduce, softmax, arg max/min, cast, tile,
// channel shuffle, LRN and inverse rows.
ParityParam ParitySoftmax(int axis) {
    return [=] {
        auto param = std::make_shared<SoftmaxLayerParam>();
        param->axis = axis;
        return param;
    };
}

// By the row names, mode 1 is arg max and 0 is arg min. With keep_dims 0 the searched axis
// disappears: {2, 5, 3, 4} along axis 3 gives {2, 5, 3}.
ParityParam ParityArgMaxOrMin(int mode, int axis, int keep_dims) {
    return [=] {
        auto param = std::make_shared<ArgMaxOrMinLayerParam>();
        param->mode = mode;
        param->axis = axis;
        param->keep_dims = keep_dims;
        return param;
    };
}

// The gate alpha * x + beta is clamped to [0, 1]. With 1/6 and 0.5 the clamp sets in at x = -3 and
// x = 3, with 0.2 and 0.5 at -2.5 and 2.5; rows draw from [-4, 4) so that the zero, sloped and
// full parts of the gate are reached.
ParityParam ParityHardSwish(float alpha, float beta) {
    return [=] {
        auto param = std::make_shared<HardSwishLayerParam>();
        param->alpha = alpha;
        param->beta = beta;
        return param;
    };
}

// `slopes` slopes, the flag as given.
ParityRow ParityPRelu(const std::string& name, DimsVector dims, size_t slopes, int channel_shared) {
    // channel_shared is not derived from `slopes`, so callers keep them in step: 5 slopes with
    // flag 0 for five channels, 1 slope with flag 1.
    return ParityOf(
        name, LAYER_PRELU,
        [=] {
            auto param = std::make_shared<PReluLayerParam>();
            param->channel_shared = channel_shared;
            return param;
        },
        {std::move(dims)}, -3.0f, 3.0f,
        [=] {
            auto resource = std::make_shared<PReluLayerResource>();
            // Kept above zero and below one, so negative inputs shrink without vanishing. An
            // implementation that dropped the slope, or treated the layer as a plain relu, would
            // give different values.
            resource->slope_handle = ParityFloatBuffer(slopes, 51, 0.05f, 0.6f);
            return resource;
        });
}

ParityRow ParityCast(const std::string& name, DimsVector dims, DataType from, int to) {
    ParityRow row = ParityOf(name, LAYER_CAST,
                             [=] {
                                 auto param = std::make_shared<CastLayerParam>();
                                 param->to = to;
                                 return param;
                             },
                             {std::move(dims)}, -40.0f, 40.0f);
    // ParityOf() leaves the input type at float, so the source type is put in here. Float sources
    // keep their fractions, which makes the float to int32 row compare how the devices round;
    // int32 sources are cut to whole numbers by the test before the cast.
    row.data_type = from;
    return row;
}

// One factor per dimension, each multiplying that size: {1, 3, 2, 2} with {2, 2, 2, 3} becomes {2,
// 6, 4, 6}. The list is as long as the input's rank in each row.
ParityParam ParityTile(std::vector<int> reps) {
    return [=] {
        auto param = std::make_shared<TileLayerParam>();
        param->reps = reps;
        return param;
    };
}

// The group count must divide the channels: 12 by 3, 6 by 2, 15 by 5. Channels are laid out as
// groups and read across them, so six channels in two groups come out in the order 0, 3, 1, 4, 2,
// 5.
ParityParam ParityShuffle(int group) {
    return [=] {
        auto param = std::make_shared<ShuffleLayerParam>();
        param->group = group;
        return param;
    };
}

// `size` is the number of neighbouring channels that are summed, and the rows use odd sizes so
// that the window is centred. With a bias of 1 or 2 and a positive alpha the base of the power
// stays at least 1, so a fractional beta is defined.
ParityParam ParityLrn(float alpha, float beta, float bias, int size) {
    return [=] {
        auto param = std::make_shared<LRNLayerParam>();
        param->alpha = alpha;
        param->beta = beta;
        param->bias = bias;
        param->size = size;
        return param;
    };
}

// Returns the last block for ParityRows(). The hard swish rows vary the gate's shape, since each
// broadcast form (channel, single value, plane, row, batch) can take another path in a kernel. The
// inverse rows need equal last dims, as each 2 x 2 plane is one matrix. A change of seed or range
// there could draw a nearly singular matrix, whose inverse magnifies rounding beyond any
// tolerance.
std::vector<ParityRow> ParityBroadcastToInverseRows() {
    return {
        ParityOf("add_normal", LAYER_ADD, ParityBroadcast(1), {{1, 5, 3, 7}, {1, 5, 3, 7}}, -3.0f, 3.0f),
        ParityOf("add_channel_input", LAYER_ADD, ParityBroadcast(1), {{1, 13, 4, 4}, {1, 13, 1, 1}}, -3.0f, 3.0f),
        ParityOf("add_channel_constant", LAYER_ADD, ParityBroadcast(1), {{2, 8, 3, 3}}, -3.0f, 3.0f,
                 ParityConstantOperand({1, 8, 1, 1}, -2.0f, 2.0f)),
        ParityOf("add_5d_channel_rows", LAYER_ADD, ParityBroadcast(1), {{2, 8, 3, 4, 5}, {2, 8, 1, 1, 5}}, -3.0f,
                 3.0f),
        ParityOf("sub_normal", LAYER_SUB, ParityBroadcast(1), {{2, 3, 4, 5}, {2, 3, 4, 5}}, -3.0f, 3.0f),
        ParityOf("sub_constant_first", LAYER_SUB, ParityBroadcast(0), {{1, 5, 3, 3}}, -3.0f, 3.0f,
                 ParityConstantOperand({5, 1, 1}, -2.0f, 2.0f)),
        ParityOf("sub_plane_input", LAYER_SUB, ParityBroadcast(1), {{2, 5, 3, 4}, {1, 1, 3, 4}}, -3.0f, 3.0f),
        ParityOf("max_normal", LAYER_MAXIMUM, ParityBroadcast(1), {{1, 13, 2, 3}, {1, 13, 2, 3}}, -3.0f, 3.0f),
        ParityOf("max_scalar_constant", LAYER_MAXIMUM, ParityBroadcast(1), {{1, 5, 3, 4}}, -3.0f, 3.0f,
                 ParityConstantOperand({1}, -0.5f, 0.5f)),
        ParityOf("max_width_row", LAYER_MAXIMUM, ParityBroadcast(1), {{1, 3, 4, 5}, {1, 1, 1, 5}}, -3.0f, 3.0f),
        ParityOf("reduce_l2_channels", LAYER_REDUCE_L2, ParityReduce({1}, 0), {{2, 5, 3, 4}}, -3.0f, 3.0f),
        ParityOf("reduce_l2_two_axes_keep", LAYER_REDUCE_L2, ParityReduce({2, 3}, 1), {{1, 8, 3, 4}}, -3.0f, 3.0f),
        ParityOf("reduce_log_sum_exp_batch", LAYER_REDUCE_LOG_SUM_EXP, ParityReduce({0}, 0), {{3, 5, 2, 3}}, -3.0f,
                 3.0f),
        ParityOf("reduce_log_sum_exp_width", LAYER_REDUCE_LOG_SUM_EXP, ParityReduce({3}, 1), {{1, 3, 2, 7}}, -3.0f,
                 3.0f),
        ParityOf("reduce_max_height", LAYER_REDUCE_MAX, ParityReduce({2}, 0), {{2, 13, 3, 4}}, -3.0f, 3.0f),
        ParityOf("reduce_max_channels_keep", LAYER_REDUCE_MAX, ParityReduce({1}, 1), {{1, 5, 3, 4}}, -3.0f, 3.0f),
        ParityOf("reduce_max_5d_last", LAYER_REDUCE_MAX, ParityReduce({4}, 0), {{1, 3, 2, 3, 4}}, -3.0f, 3.0f),
        ParityOf("reduce_mean_channels", LAYER_REDUCE_MEAN, ParityReduce({1}, 0), {{1, 8, 4, 4}}, -3.0f, 3.0f),
        ParityOf("reduce_mean_batch_and_channels", LAYER_REDUCE_MEAN, ParityReduce({0, 1}, 0), {{2, 5, 3, 3}}, -3.0f,
                 3.0f),
        ParityOf("reduce_mean_all", LAYER_REDUCE_MEAN, ParityReduce({}, 1), {{1, 3, 4, 5}}, -3.0f, 3.0f),
        ParityOf("reduce_sum_width", LAYER_REDUCE_SUM, ParityReduce({3}, 0), {{1, 8, 4, 5}}, -3.0f, 3.0f),
        ParityOf("reduce_sum_5d_last", LAYER_REDUCE_SUM, ParityReduce({4}, 1), {{2, 3, 2, 3, 4}}, -3.0f, 3.0f),
        ParityOf("reduce_sum_5d_axis_3", LAYER_REDUCE_SUM, ParityReduce({3}, 0), {{1, 5, 2, 3, 4}}, -3.0f, 3.0f),
        ParityOf("reduce_sum_two_axes", LAYER_REDUCE_SUM, ParityReduce({2, 3}, 0), {{1, 8, 4, 5}}, -3.0f, 3.0f),
        ParityOf("reduce_sum_3d_channels", LAYER_REDUCE_SUM, ParityReduce({1}, 0), {{2, 6, 5}}, -3.0f, 3.0f),
        ParityOf("softmax_c1", LAYER_SOFTMAX, ParitySoftmax(1), {{1, 1, 3, 5}}, -3.0f, 3.0f),
        ParityOf("softmax_c3", LAYER_SOFTMAX, ParitySoftmax(1), {{1, 3, 4, 5}}, -3.0f, 3.0f),
        ParityOf("softmax_c4", LAYER_SOFTMAX, ParitySoftmax(1), {{2, 4, 3, 2}}, -3.0f, 3.0f),
        ParityOf("softmax_c6", LAYER_SOFTMAX, ParitySoftmax(1), {{1, 6, 2, 5}}, -3.0f, 3.0f),
        ParityOf("softmax_c8", LAYER_SOFTMAX, ParitySoftmax(1), {{2, 8, 3, 3}}, -3.0f, 3.0f),
        ParityOf("softmax_c13_5d", LAYER_SOFTMAX, ParitySoftmax(1), {{1, 13, 2, 2, 3}}, -3.0f, 3.0f),
        ParityOf("softmax_last_axis", LAYER_SOFTMAX, ParitySoftmax(-1), {{1, 5, 3, 7}}, -3.0f, 3.0f),
        ParityOf("softmax_height", LAYER_SOFTMAX, ParitySoftmax(2), {{2, 3, 4, 5}}, -3.0f, 3.0f),
        ParityOf("softmax_batch", LAYER_SOFTMAX, ParitySoftmax(0), {{3, 5, 2, 3}}, -3.0f, 3.0f),
        ParityOf("softmax_3d_last", LAYER_SOFTMAX, ParitySoftmax(2), {{2, 6, 5}}, -3.0f, 3.0f),
        ParityOf("arg_max_channels", LAYER_ARG_MAX_OR_MIN, ParityArgMaxOrMin(1, 1, 1), {{1, 6, 4, 5}}, -3.0f, 3.0f),
        ParityOf("arg_min_channels_c13", LAYER_ARG_MAX_OR_MIN, ParityArgMaxOrMin(0, 1, 1), {{2, 13, 2, 3}}, -3.0f,
                 3.0f),
        ParityOf("arg_max_height", LAYER_ARG_MAX_OR_MIN, ParityArgMaxOrMin(1, 2, 1), {{1, 6, 4, 5}}, -3.0f, 3.0f),
        ParityOf("arg_min_width_dropped", LAYER_ARG_MAX_OR_MIN, ParityArgMaxOrMin(0, 3, 0), {{2, 5, 3, 4}}, -3.0f,
                 3.0f),
        ParityOf("arg_max_batch", LAYER_ARG_MAX_OR_MIN, ParityArgMaxOrMin(1, 0, 1), {{3, 5, 2, 3}}, -3.0f, 3.0f),
        ParityOf("hard_swish_one_input", LAYER_HARDSWISH, ParityHardSwish(1.0f / 6.0f, 0.5f), {{1, 5, 3, 7}}, -4.0f,
                 4.0f),
        ParityOf("hard_swish_two_inputs", LAYER_HARDSWISH, ParityHardSwish(0.2f, 0.5f), {{2, 8, 3, 4}, {2, 8, 3, 4}},
                 -4.0f, 4.0f),
        ParityOf("hard_swish_channel_gate", LAYER_HARDSWISH, ParityHardSwish(0.2f, 0.5f),
                 {{1, 13, 3, 4}, {1, 13, 1, 1}}, -4.0f, 4.0f),
        ParityOf("hard_swish_value_gate", LAYER_HARDSWISH, ParityHardSwish(0.25f, 0.5f), {{1, 3, 2, 5}, {1, 1, 1, 1}},
                 -4.0f, 4.0f),
        ParityOf("hard_swish_plane_gate", LAYER_HARDSWISH, ParityHardSwish(0.2f, 0.4f), {{2, 3, 4, 5}, {1, 1, 4, 5}},
                 -4.0f, 4.0f),
        ParityOf("hard_swish_row_gate", LAYER_HARDSWISH, ParityHardSwish(0.2f, 0.5f), {{1, 5, 4, 5}, {1, 1, 1, 5}},
                 -4.0f, 4.0f),
        ParityOf("hard_swish_batch_gate", LAYER_HARDSWISH, ParityHardSwish(0.2f, 0.5f), {{2, 5, 2, 3}, {1, 5, 2, 3}},
                 -4.0f, 4.0f),
        ParityOf("hard_swish_first_operand_broadcasts", LAYER_HARDSWISH, ParityHardSwish(0.2f, 0.5f),
                 {{1, 5, 1, 1}, {1, 5, 3, 4}}, -4.0f, 4.0f),
        ParityPRelu("prelu_c5", {1, 5, 3, 7}, 5, 0),
        ParityPRelu("prelu_c13_batch", {2, 13, 2, 3}, 13, 0),
        ParityPRelu("prelu_shared", {2, 8, 3, 3}, 1, 1),
        ParityCast("cast_float_to_int32", {1, 5, 3, 7}, DATA_TYPE_FLOAT, DATA_TYPE_INT32),
        ParityCast("cast_int32_to_float", {2, 3, 2, 5}, DATA_TYPE_INT32, DATA_TYPE_FLOAT),
        ParityCast("cast_float_to_float", {1, 13, 2, 3}, DATA_TYPE_FLOAT, DATA_TYPE_FLOAT),
        ParityCast("cast_int32_to_int32", {1, 6, 3, 3}, DATA_TYPE_INT32, DATA_TYPE_INT32),
        ParityOf("tile_all_axes", LAYER_REPEAT, ParityTile({2, 2, 2, 3}), {{1, 3, 2, 2}}, -3.0f, 3.0f),
        ParityOf("tile_channels_c5", LAYER_REPEAT, ParityTile({1, 3, 1, 1}), {{2, 5, 3, 2}}, -3.0f, 3.0f),
        ParityOf("tile_5d_last", LAYER_REPEAT, ParityTile({1, 1, 1, 1, 2}), {{1, 2, 2, 2, 3}}, -3.0f, 3.0f),
        ParityOf("tile_6d", LAYER_REPEAT, ParityTile({2, 1, 2, 1, 3, 2}), {{1, 3, 1, 2, 2, 3}}, -3.0f, 3.0f),
        ParityOf("channel_shuffle_g3", LAYER_SHUFFLE_CHANNEL, ParityShuffle(3), {{1, 12, 3, 4}}, -3.0f, 3.0f),
        ParityOf("channel_shuffle_g2_c6", LAYER_SHUFFLE_CHANNEL, ParityShuffle(2), {{2, 6, 2, 5}}, -3.0f, 3.0f),
        ParityOf("channel_shuffle_g5_c15", LAYER_SHUFFLE_CHANNEL, ParityShuffle(5), {{1, 15, 3, 3}}, -3.0f, 3.0f),
        ParityOf("lrn_c10", LAYER_LRN, ParityLrn(0.5f, 0.75f, 1.0f, 5), {{1, 10, 4, 5}}, -3.0f, 3.0f),
        ParityOf("lrn_c5_size3", LAYER_LRN, ParityLrn(1.0f, 0.5f, 2.0f, 3), {{2, 5, 3, 3}}, -3.0f, 3.0f),
        ParityOf("inverse_c4", LAYER_INVERSE, nullptr, {{1, 4, 2, 2}}, -3.0f, 3.0f),
        ParityOf("inverse_c5_batch", LAYER_INVERSE, nullptr, {{2, 5, 2, 2}}, 0.5f, 3.0f),
    };
}

// Takes the block by value and moves its rows out, so the constants and factories in them are not
// copied a second time. The order of the rows is kept.
void AppendParityRows(std::vector<ParityRow>& rows, std::vector<ParityRow> block) {
    for (ParityRow& row : block) {
        rows.push_back(std::move(row));
    }
}

// Evaluated when gtest registers the parameters, before any test body runs. LSTM, layer norm and
// other constants are drawn at that point, while params and resources exist only as factories
// until their test calls them.
std::vector<ParityRow> ParityRows() {
    std::vector<ParityRow> rows;
    // One-operand family, concat, squeeze and reshape: channels 1, 3, 4, 5,
    // 8 and 13, odd widths, five dims.
    AppendParityRows(
        rows,
        {
            ParityUnary("abs", LAYER_ABS, {1, 5, 3, 7}),
            ParityUnary("acos", LAYER_ACOS, {1, 3, 4, 5}, -0.95f, 0.95f),
            ParityUnary("ceil", LAYER_CEIL, {1, 13, 2, 3}, -4.0f, 4.0f),
            ParityUnary("cos", LAYER_COS, {1, 8, 3, 3}),
            ParityUnary("elu", LAYER_ELU, {1, 5, 3, 7}, -3.0f, 3.0f, ParityElu(0.7f)),
            ParityUnary("floor_5d", LAYER_FLOOR, {1, 4, 5, 7, 2}, -4.0f, 4.0f),
            ParityUnary("gelu", LAYER_GELU, {1, 13, 2, 3}),
            ParityUnary("log_sigmoid", LAYER_LOGSIGMOID, {1, 1, 5, 7}, -4.0f, 4.0f),
            ParityUnary("neg", LAYER_NEG, {2, 3, 3, 5}),
            ParityUnary("reciprocal", LAYER_RECIPROCAL, {1, 5, 3, 7}, 0.3f, 3.0f),
            ParityUnary("reciprocal_negative", LAYER_RECIPROCAL, {1, 3, 2, 2}, -3.0f, -0.3f),
            ParityUnary("relu", LAYER_RELU, {1, 5, 3, 7}),
            ParityUnary("relu_5d", LAYER_RELU, {2, 3, 2, 3, 5}),
            ParityUnary("sigmoid", LAYER_SIGMOID, {1, 8, 2, 5}, -5.0f, 5.0f),
            ParityUnary("sign", LAYER_SIGN, {1, 5, 3, 7}),
            ParityUnary("signed_mul_3", LAYER_SIGNED_MUL, {1, 3, 4, 5}, -1.0f, 1.0f,
                        ParitySignedMul(0.25f, 0.5f, 2.0f)),
            ParityUnary("signed_mul_4", LAYER_SIGNED_MUL, {2, 4, 3, 5}, -1.0f, 1.0f,
                        ParitySignedMul(-0.25f, 1.0f, 0.5f)),
            ParityUnary("signed_mul_8", LAYER_SIGNED_MUL, {1, 8, 3, 3}, -1.0f, 1.0f, ParitySignedMul(0.0f, 0.5f, 4.0f)),
            ParityUnary("tan", LAYER_TAN, {1, 5, 3, 7}, -1.2f, 1.2f),
            ParityShaped("concat_two_channels", LAYER_CONCAT, {{1, 3, 8, 8}, {1, 5, 8, 8}}, ParityConcat(1)),
            ParityShaped("concat_two_channels_5d", LAYER_CONCAT, {{1, 3, 2, 2, 3}, {1, 5, 2, 2, 3}}, ParityConcat(1)),
            ParityShaped("concat_three_channels", LAYER_CONCAT, {{1, 1, 3, 5}, {1, 4, 3, 5}, {1, 13, 3, 5}},
                         ParityConcat(1)),
            ParityShaped("concat_height", LAYER_CONCAT, {{1, 8, 4, 5}, {1, 8, 6, 5}}, ParityConcat(2)),
            ParityShaped("concat_width_odd", LAYER_CONCAT, {{1, 5, 2, 3}, {1, 5, 2, 7}}, ParityConcat(3)),
            ParityShaped("concat_batch", LAYER_CONCAT, {{1, 5, 2, 3}, {2, 5, 2, 3}}, ParityConcat(0)),
            ParityShaped("concat_last_5d", LAYER_CONCAT, {{1, 3, 2, 2, 3}, {1, 3, 2, 2, 1}}, ParityConcat(4)),
            ParityShaped("squeeze_channel", LAYER_SQUEEZE, {{1, 1, 16}}, ParityAxes<SqueezeLayerParam>({1})),
            ParityShaped("squeeze_height", LAYER_SQUEEZE, {{1, 3, 1, 5}}, ParityAxes<SqueezeLayerParam>({2})),
            ParityShaped("squeeze_batch", LAYER_SQUEEZE, {{1, 5, 3, 4}}, ParityAxes<SqueezeLayerParam>({0})),
            ParityShaped("squeeze_negative", LAYER_SQUEEZE, {{1, 3, 1, 4}}, ParityAxes<SqueezeLayerParam>({-2})),
            ParityShaped("unsqueeze_width", LAYER_UNSQUEEZE, {{1, 8, 16}}, ParityAxes<UnsqueezeLayerParam>({3})),
            ParityShaped("unsqueeze_batch", LAYER_UNSQUEEZE, {{5, 7}}, ParityAxes<UnsqueezeLayerParam>({0})),
            ParityShaped("unsqueeze_channel", LAYER_UNSQUEEZE, {{2, 13, 3}}, ParityAxes<UnsqueezeLayerParam>({1})),
            ParityShaped("unsqueeze_three", LAYER_UNSQUEEZE, {{5, 7}}, ParityAxes<UnsqueezeLayerParam>({-2, 2, 3})),
            ParityShaped("reshape_nchw", LAYER_RESHAPE, {{1, 3, 4, 5}}, ParityReshape({1, 5, 12}, 0)),
            ParityShaped("reshape_nhwc", LAYER_RESHAPE, {{1, 3, 4, 5}}, ParityReshape({1, 4, 15}, 1)),
            ParityShaped("reshape_nhwc_channels", LAYER_RESHAPE, {{2, 13, 3, 1}}, ParityReshape({2, 3, 13, 1}, 1)),
            ParityShaped("reshape_flat", LAYER_RESHAPE, {{1, 5, 4, 3}}, ParityReshape({1, 60}, 0)),
            ParityShaped("reshape_5d", LAYER_RESHAPE, {{1, 2, 3, 4, 5}}, ParityReshape({1, 6, 20}, 0)),
        });
    ParityRow squeeze_int32 =
        ParityShaped("squeeze_int32", LAYER_SQUEEZE, {{1, 1, 6}}, ParityAxes<SqueezeLayerParam>({1}));
    // The drawn values are cut to whole numbers by the test; the wide range set by ParityShaped()
    // keeps the six of them from being mostly alike.
    squeeze_int32.data_type = DATA_TYPE_INT32;
    ParityRow reshape_shape_input =
        ParityShaped("reshape_shape_input", LAYER_RESHAPE, {{1, 3, 4, 5}}, ParityReshape({1, 60}, 0));
    // The param says {1, 60} and this input says {1, 5, 12}. Both fit the 60 values, so the output
    // shape tells which one the layer followed. The outer braces hold the list of constants, the
    // inner ones a single entry: its dims {3}, its type and its values.
    reshape_shape_input.constants = {{{3}, DATA_TYPE_INT32, {1, 5, 12}}};
    AppendParityRows(rows, {squeeze_int32, reshape_shape_input});
    // Matrix multiply, LSTM (four and six inputs, each direction), instance
    // norm, grid sample, prior box, reorg, pixel shuffle and HDR guide.
    ParityRow grid_sample = ParityShaped("grid_sample", LAYER_GRIDSAMPLE, {{2, 5, 6, 7}, {2, 4, 3, 2}},
                                         [] { return std::make_shared<GridSampleLayerParam>(); });
    // Grid coordinates run from -1 to 1 across the image, so this range puts some samples beyond
    // the border and exercises the handling there. The image shares the range, as a row has just
    // one. The grid {2, 4, 3, 2} holds an x and y for each of 4 x 3 output points, so the output
    // is {2, 5, 4, 3}.
    grid_sample.low = -1.2f;
    grid_sample.high = 1.2f;
    // Constant second operands, uploaded by the constant converters.
    ParityRow grid_sample_constant = ParityShaped("grid_sample_constant_grid", LAYER_GRIDSAMPLE, {{1, 3, 6, 6}},
                                                  [] { return std::make_shared<GridSampleLayerParam>(); });
    // As a constant the grid has its own range and may pass the border slightly, while the image
    // keeps [-40, 40). 32 is the product of {1, 4, 4, 2}.
    grid_sample_constant.constants = {{{1, 4, 4, 2}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(32, 71, -1.1f, 1.1f)}};
    ParityRow matmul_constant = ParityShaped("matmul_constant_b", LAYER_MATMUL, {{2, 3, 4}}, ParityMatMul(-1));
    // The constant reaches the layer as a second input, not through a MatMulLayerResource, hence
    // the weight position of -1. {2, 3, 4} times {4, 5} gives {2, 3, 5}.
    matmul_constant.constants = {{{4, 5}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(20, 72, -2.0f, 2.0f)}};
    ParityRow hdr_guide =
        ParityOf("hdr_guide", LAYER_HDRGUIDE, nullptr, {{2, 3, 4, 5}}, -0.2f, 1.2f, ParityHdrGuideWeights);
    // In matmul_vector the one-dimensional operand counts as a row vector whose added dimension is
    // dropped again: {7} times {3, 7, 2} gives {3, 2}. In prior_box the second input stands for
    // the image; 48 / 3 and 80 / 5 both put the box centres 16 pixels apart.
    AppendParityRows(
        rows,
        {
            ParityShaped("matmul_batch_b_1", LAYER_MATMUL, {{2, 3, 4}, {4, 5}}, ParityMatMul(-1)),
            ParityShaped("matmul_equal_batches", LAYER_MATMUL, {{2, 3, 5}, {2, 5, 2}}, ParityMatMul(-1)),
            ParityShaped("matmul_vector", LAYER_MATMUL, {{7}, {3, 7, 2}}, ParityMatMul(-1)),
            ParityOf("matmul_weight_second", LAYER_MATMUL, ParityMatMul(1), {{2, 3, 4}}, -3.0f, 3.0f,
                     ParityMatMulWeight({4, 5})),
            ParityOf("matmul_weight_first", LAYER_MATMUL, ParityMatMul(0), {{2, 4, 5}}, -3.0f, 3.0f,
                     ParityMatMulWeight({3, 4})),
            ParityLstm("lstm_forward", {5, 2, 6}, 7, 0, 0),
            ParityLstm("lstm_reverse_states", {4, 3, 5}, 6, 1, 2),
            ParityLstm("lstm_bidirectional", {6, 1, 4}, 9, 2, 0),
            ParityLstm("lstm_bidirectional_states", {3, 2, 3}, 5, 2, 2),
            // The final states are optional outputs; a hidden state without a
            // cell state is ignored.
            ParityLstm("lstm_sequence_alone", {5, 2, 6}, 7, 0, 0, 1),
            ParityLstm("lstm_bidirectional_hidden_state", {3, 2, 3}, 5, 2, 2, 2),
            ParityLstm("lstm_hidden_state_alone_ignored", {4, 3, 5}, 6, 1, 1),
            ParityOf("instance_norm_5", LAYER_INST_BATCH_NORM, ParityInstanceNorm(1e-5f), {{2, 5, 3, 4}}, -3.0f, 3.0f,
                     ParityInstanceNormWeights(5)),
            ParityOf("instance_norm_13", LAYER_INST_BATCH_NORM, ParityInstanceNorm(1e-5f), {{1, 13, 7, 9}}, -3.0f,
                     3.0f, ParityInstanceNormWeights(13)),
            grid_sample,
            ParityShaped("prior_box", LAYER_PRIOR_BOX, {{1, 8, 3, 5}, {1, 3, 48, 80}}, ParityPriorBox),
            ParityShaped("reorg_forward_0", LAYER_REORG, {{1, 8, 3, 5}}, ParityReorg(2, true, 0)),
            ParityShaped("reorg_forward_1", LAYER_REORG, {{2, 18, 2, 3}}, ParityReorg(3, true, 1)),
            ParityShaped("reorg_backward_0", LAYER_REORG, {{1, 3, 4, 6}}, ParityReorg(2, false, 0)),
            ParityShaped("reorg_backward_1", LAYER_REORG, {{2, 5, 6, 4}}, ParityReorg(2, false, 1)),
            ParityShaped("pixel_shuffle_2", LAYER_PIXEL_SHUFFLE, {{1, 16, 3, 3}}, ParityPixelShuffle(2)),
            ParityShaped("pixel_shuffle_odd", LAYER_PIXEL_SHUFFLE, {{2, 12, 2, 3}}, ParityPixelShuffle(2)),
            ParityShaped("pixel_shuffle_3", LAYER_PIXEL_SHUFFLE, {{1, 9, 2, 3}}, ParityPixelShuffle(3)),
            hdr_guide,
            grid_sample_constant,
            matmul_constant,
            // A variance near the epsilon: the model's epsilon counts.
            ParityOf("instance_norm_epsilon", LAYER_INST_BATCH_NORM, ParityInstanceNorm(1e-3f), {{1, 6, 4, 5}}, -0.05f,
                     0.05f, ParityInstanceNormWeights(6)),
        });
    // Twelve more one-operand members: channels 1, 3, 4, 5, 8 and 13, odd
    // widths, five dims.
    AppendParityRows(
        rows, {
                  ParityUnary("sqrt", LAYER_SQRT, {1, 5, 3, 7}, 0.0f, 9.0f),
                  ParityUnary("sin", LAYER_SIN, {1, 3, 4, 5}, -6.0f, 6.0f),
                  ParityUnary("asin", LAYER_ASIN, {1, 13, 2, 3}, -0.95f, 0.95f),
                  ParityUnary("atan", LAYER_ATAN, {2, 4, 3, 3}, -8.0f, 8.0f),
                  ParityUnary("tanh", LAYER_TANH, {1, 8, 2, 5}, -4.0f, 4.0f),
                  ParityUnary("log", LAYER_LOG, {1, 1, 5, 7}, 0.05f, 20.0f),
                  ParityUnary("exp", LAYER_EXP, {1, 5, 3, 7}, -4.0f, 4.0f),
                  ParityUnary("softplus_5d", LAYER_SOFTPLUS, {1, 3, 2, 2, 5}, -6.0f, 6.0f),
                  ParityUnary("relu6", LAYER_RELU6, {1, 5, 3, 7}, -9.0f, 9.0f),
                  ParityUnary("selu", LAYER_SELU, {1, 13, 2, 3}, -3.0f, 3.0f, ParitySelu(1.6733f, 1.0507f)),
                  ParityUnary("clip", LAYER_CLIP, {2, 3, 3, 5}, -3.0f, 3.0f, ParityClip(-1.0f, 1.5f)),
                  ParityUnary("pow_square", LAYER_POWER, {1, 5, 3, 7}, -2.0f, 2.0f, ParityPow(2.0f, 3.0f, 1.0f)),
                  ParityUnary("pow_root", LAYER_POWER, {1, 4, 2, 3}, 0.0f, 4.0f, ParityPow(0.5f, 2.0f, 0.5f)),
              });
    AppendParityRows(rows, ParityChannelToReduceRows());
    // Convolution family: every kernel, channels 1, 3, 5, 13, groups, pads,
    // strides, dilations, bias or none, activations 0, 1, 2 and 256.
    using metal_conv_test::ConvCase;
    // The setters take height before width, and Pads takes both height pads before both width
    // pads. Kernel(1, 5) with Pads(0, 0, 2, 2) on a plane 6 high and 11 wide thus pads the width
    // and keeps it: 11 + 4 - 5 + 1 = 11. The row names conv_depthwise_5x1 and 1x5 put the width
    // first. Groups must divide both channel counts; a depthwise row has as many groups as input
    // and output channels.
    AppendParityRows(
        rows,
        {
            ParityConv("conv_common_3to5_s2", LAYER_CONVOLUTION,
                       ConvCase().In(3, 9, 11).Out(5).Stride(2, 2).Pads(1, 1, 1, 1).Act(1)),
            ParityConv("conv_common_1to1_batch2", LAYER_CONVOLUTION,
                       ConvCase().In(1, 6, 7, 2).Out(3).Kernel(2, 3).Stride(2, 1).NoBias()),
            ParityConv("conv_common_g2_dilated", LAYER_CONVOLUTION,
                       ConvCase().In(8, 9, 10).Out(8).Group(2).Dilation(2, 2).Pads(2, 1, 0, 2).Act(2)),
            ParityConv("conv_common_g2_odd", LAYER_CONVOLUTION,
                       ConvCase().In(6, 7, 8).Out(10).Group(2).Kernel(3, 2).Stride(1, 2).Pads(1, 1, 0, 1).Act(256)),
            ParityConv("conv_depthwise_13", LAYER_CONVOLUTION,
                       ConvCase().In(13, 7, 9).Out(13).Group(13).Pads(1, 1, 1, 1).Act(1)),
            ParityConv("conv_depthwise_s2_batch2", LAYER_CONVOLUTION,
                       ConvCase().In(5, 8, 9, 2).Out(5).Group(5).Stride(2, 2).Pads(1, 1, 1, 1).Act(2).NoBias()),
            ParityConv("conv_depthwise_5x1", LAYER_CONVOLUTION,
                       ConvCase().In(5, 6, 11).Out(5).Group(5).Kernel(1, 5).Pads(0, 0, 2, 2)),
            ParityConv("conv_depthwise_1x5", LAYER_CONVOLUTION,
                       ConvCase().In(8, 11, 6).Out(8).Group(8).Kernel(5, 1).Pads(2, 2, 0, 0).Act(256)),
            ParityConv("conv_1x1_13to7", LAYER_CONVOLUTION, ConvCase().In(13, 5, 7).Out(7).Kernel(1, 1).Act(1)),
            ParityConv("conv_1x1_right_pad", LAYER_CONVOLUTION,
                       ConvCase().In(5, 4, 5, 2).Out(6).Kernel(1, 1).Pads(0, 1, 0, 1)),
            ParityConv("conv_1x1_g2_common", LAYER_CONVOLUTION,
                       ConvCase().In(12, 4, 5).Out(6).Kernel(1, 1).Group(2).Act(256)),
            ParityConv("conv_1x1_g2_quads", LAYER_CONVOLUTION,
                       ConvCase().In(16, 3, 5).Out(8).Kernel(1, 1).Group(2).Act(2)),
            ParityConv("conv_winograd_odd", LAYER_CONVOLUTION,
                       ConvCase().In(45, 7, 7).Out(46).Pads(1, 1, 1, 1).Act(256)),
            ParityConv("conv_winograd_batch2", LAYER_CONVOLUTION, ConvCase().In(48, 6, 6, 2).Out(48).Act(2)),
            ParityConv("conv1d_dilated", LAYER_CONVOLUTION_1D,
                       ConvCase().In(8, 20, 1).Out(16).Kernel(3, 1).Stride(2, 1).Pads(1, 1, 0, 0).Dilation(2, 1).Act(1)),
            ParityConv("conv1d_g2", LAYER_CONVOLUTION_1D,
                       ConvCase().In(6, 11, 1).Out(4).Group(2).Kernel(3, 1).Pads(1, 0, 0, 0)),
            ParityInnerProduct("inner_product", {2, 13, 3, 3}, 10, true),
            ParityInnerProduct("inner_product_no_bias", {1, 37, 1, 1}, 5, false),
            ParityConv("deconv_4x", LAYER_DECONVOLUTION,
                       ConvCase().In(5, 4, 5).Out(7).Stride(2, 2).Pads(1, 1, 1, 1).Act(1)),
            ParityConv("deconv_g4_quads", LAYER_DECONVOLUTION,
                       ConvCase().In(16, 3, 4).Out(16).Group(4).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1)),
            ParityConv("deconv_s3_d2", LAYER_DECONVOLUTION,
                       ConvCase().In(4, 4, 3).Out(3).Stride(3, 3).Dilation(2, 2).Act(2)),
            ParityConv("deconv_g2_in2_out1", LAYER_DECONVOLUTION,
                       ConvCase().In(4, 3, 4, 2).Out(2).Group(2).Stride(2, 2).Pads(1, 0, 0, 1)),
            ParityConv("deconv_g2_general", LAYER_DECONVOLUTION,
                       ConvCase().In(6, 3, 3).Out(4).Group(2).Stride(2, 2).Pads(1, 1, 1, 1).Act(256)),
            ParityConv("deconv_depthwise", LAYER_DECONVOLUTION,
                       ConvCase().In(13, 4, 5).Out(13).Group(13).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1).Act(2)),
            ParityConv("deconv_depthwise_dilated", LAYER_DECONVOLUTION,
                       ConvCase().In(5, 3, 4, 2).Out(5).Group(5).Stride(2, 2).Dilation(2, 2).NoBias()),
        });
    // Pad, permute, split, flatten, gather and strided slice.
    ParityRow split_channels = ParityShaped("splitv_channels", LAYER_SPLITV, {{1, 12, 4, 4}}, ParitySplitV(1, {4, 5, 3}));
    // Must match the three slices {4, 5, 3}, because a row declares one output unless told
    // otherwise. The rows below are set in the same way.
    split_channels.outputs = 3;
    ParityRow split_height = ParityShaped("splitv_height", LAYER_SPLITV, {{2, 8, 6, 4}}, ParitySplitV(2, {2, 4}));
    split_height.outputs = 2;
    ParityRow split_width = ParityShaped("splitv_width_odd", LAYER_SPLITV, {{1, 5, 2, 7}}, ParitySplitV(3, {3, 1, 3}));
    split_width.outputs = 3;
    ParityRow gather_constant_indices =
        ParityShaped("gather_constant_indices", LAYER_GATHER, {{2, 3, 4}}, ParityGather(1, false, true));
    // Along an axis of size 3, -1 counts from the end and means 2, so the row picks 2, 0 and 2: a
    // negative index, a repeated one and a descending order in one case.
    gather_constant_indices.resource = ParityGatherResource({}, {2, 0, -1});
    ParityRow gather_constant_data = ParityShaped("gather_constant_data", LAYER_GATHER, {{4}}, ParityGather(0, true, false));
    gather_constant_data.resource = ParityGatherResource({5, 6}, {});
    // With the data in the resource, the row's one input is the index blob, so the input type and
    // range describe indices. The upper bound of 5 is exclusive and matches the first dimension of
    // the data {5, 6}; after cutting, the indices are 0 to 4. A wider range would read past the
    // data.
    gather_constant_data.data_type = DATA_TYPE_INT32;
    gather_constant_data.low = 0.0f;
    gather_constant_data.high = 5.0f;
    ParityRow gather_last_axis = ParityShaped("gather_last_axis", LAYER_GATHER, {{3, 5, 7}}, ParityGather(2, false, true));
    // Along the last axis of size 7 these are both ends written two ways: 6 is the last element, 0
    // the first, and -7 the first again. The 3 is repeated. Five indices turn {3, 5, 7} into {3,
    // 5, 5}.
    gather_last_axis.resource = ParityGatherResource({}, {6, 0, 3, 3, -7});
    // The pads as a constant input, which stays a host blob.
    ParityRow padv2_pads_input = ParityShaped("padv2_pads_input", LAYER_PADV2, {{1, 3, 4, 5}}, ParityPad({}, 0, 1.0f));
    // All begin pads come first, then all end pads, in the order of the dims. On {1, 3, 4, 5} this
    // adds one channel on each side, one row at the bottom and two columns at the left, so the
    // output is {1, 5, 5, 7}. The param's own list is empty, leaving this input as the source of
    // the pads.
    padv2_pads_input.constants = {{{8}, DATA_TYPE_INT32, {0, 1, 0, 2, 0, 1, 1, 0}}};
    AppendParityRows(
        rows,
        {
            ParityShaped("pad_const", LAYER_PAD, {{1, 5, 3, 4}}, ParityPad({1, 2, 0, 1, 1, 2}, 0, 0.5f)),
            ParityShaped("pad_const_channel4", LAYER_PAD, {{1, 8, 3, 5}}, ParityPad({0, 1, 2, 0, 4, 1}, 0, -1.5f)),
            ParityShaped("pad_reflect", LAYER_PAD, {{2, 5, 4, 5}}, ParityPad({2, 1, 1, 3, 0, 0}, 1, 0.0f)),
            ParityShaped("padv2_const", LAYER_PADV2, {{1, 3, 4, 5}}, ParityPad({0, 2, 1, 3, 0, 2, 1, 3}, 0, 2.0f)),
            padv2_pads_input,
            ParityShaped("padv2_reflect_channels", LAYER_PADV2, {{1, 6, 3, 4}},
                         ParityPad({0, 2, 1, 0, 0, 3, 2, 3}, 1, 0.0f)),
            ParityShaped("permute_2d", LAYER_PERMUTE, {{3, 5}}, ParityPermute({1, 0})),
            ParityShaped("permute_3d", LAYER_PERMUTE, {{2, 5, 7}}, ParityPermute({0, 2, 1})),
            ParityShaped("permute_to_nhwc", LAYER_PERMUTE, {{1, 8, 4, 6}}, ParityPermute({0, 2, 3, 1})),
            ParityShaped("permute_batch_channel", LAYER_PERMUTE, {{2, 5, 3, 4}}, ParityPermute({1, 0, 3, 2})),
            ParityShaped("permute_to_wnch", LAYER_PERMUTE, {{2, 3, 4, 5}}, ParityPermute({3, 0, 1, 2})),
            ParityShaped("permute_5d", LAYER_PERMUTE, {{1, 3, 2, 4, 5}}, ParityPermute({0, 4, 1, 3, 2})),
            split_channels,
            split_height,
            split_width,
            ParityShaped("flatten", LAYER_FLATTEN, {{1, 3, 4, 5}}, ParityFlatten(1)),
            ParityShaped("flatten_axis_2", LAYER_FLATTEN, {{2, 5, 3, 3}}, ParityFlatten(2)),
            gather_constant_indices,
            gather_constant_data,
            gather_last_axis,
            ParityShaped("stride_slice", LAYER_STRIDED_SLICE, {{1, 8, 6, 7}},
                         ParitySlice({1, 0, 2, 0}, {0, 5, 0, 0}, {2, 1, 1, 1})),
            ParityShaped("stride_slice_negative_begin", LAYER_STRIDED_SLICE, {{2, 5, 6, 7}},
                         ParitySlice({-3, -4, 1, 1}, {0, 0, 4, 0}, {1, 2, 3, 1})),
            ParityShaped("stride_slice_v2", LAYER_STRIDED_SLICE_V2, {{1, 8, 10, 10}},
                         ParitySliceV2({-4, 1}, {10, 9}, {2, 3}, {1, 2})),
            ParityShaped("stride_slice_v2_unsorted", LAYER_STRIDED_SLICE_V2, {{1, 8, 5, 6}},
                         ParitySliceV2({1, 1}, {6, 7}, {3, 1}, {2, 3})),
            ParityShaped("stride_slice_v2_backwards", LAYER_STRIDED_SLICE_V2, {{1, 3, 4, 10}},
                         ParitySliceV2({8}, {0}, {3}, {-2})),
            ParityShaped("stride_slice_v2_3d", LAYER_STRIDED_SLICE_V2, {{2, 5, 9}}, ParitySliceV2({1}, {8}, {2}, {3})),
            ParityShaped("stride_slice_v2_5d", LAYER_STRIDED_SLICE_V2, {{1, 4, 6, 8, 10}},
                         ParitySliceV2({1, 2, -3}, {5, 8, 10}, {2, 3, -1}, {2, 3, 1})),
            ParityShaped("stride_slice_v2_6d", LAYER_STRIDED_SLICE_V2, {{2, 5, 3, 4, 2, 3}},
                         ParitySliceV2({1, 1, 1}, {3, 2, 4}, {0, 1, 3}, {1, 1, 2})),
        });
    AppendParityRows(rows, ParityBroadcastToInverseRows());
    return rows;
}

// Each entry names the ARM device, so the whole table runs on Metal. An entry is needed only for a
// kind that the ARM device's creator map contains, as other kinds are not tried there. Rank alone
// does not excuse a row: squeeze_channel has a rank-3 input and no entry, so it is run.
const std::vector<ParityGap>& KnownParityGaps() {
    // The ARM device packs rank-4 blobs only: its accelerations list no
    // format for other ranks.
    const char* const arm_rank = "the ARM device packs only rank-4 blobs";
    // In a network the layout pass gives them NCHW blobs; the ARM harness
    // packs rank-4 float blobs in NC4HW4.
    const char* const arm_nchw = "the ARM squeeze and unsqueeze are registered for NCHW blobs only";
    // It writes its output in the input's packed layout, which a network's
    // layout pass gives the output too; the ARM harness leaves an output of
    // another rank in an automatic, unpacked format (and the acceleration
    // would overrun it).
    const char* const arm_reshape = "the ARM reshape needs an output in its input's packed layout";
    // Its F(6 x 6, 3 x 3) transforms round beyond the float tolerance over
    // 48 input channels (6.6e-5 on an output range of about 6).
    const char* const arm_winograd = "the ARM Winograd rounds beyond the float tolerance on this row";
    // The ARM harness packs rank-4 float blobs in NC4HW4.
    const char* const arm_nchw_only = "the ARM acceleration is registered for NCHW blobs only";
    // A network's layout pass gives both one layout; the ARM harness leaves the
    // output in the layout the acceleration picks for the new type.
    const char* const arm_cast = "the ARM cast needs its output in its input's layout";
    // Built on the first call and kept for the rest of the program. The entries store bare
    // pointers, which stay valid because the reasons are string literals; a reason put together at
    // run time would need an owner that lives as long.
    static const std::vector<ParityGap> gaps = {
        {DEVICE_ARM, "floor_5d", arm_rank},
        {DEVICE_ARM, "relu_5d", arm_rank},
        {DEVICE_ARM, "concat_two_channels_5d", arm_rank},
        {DEVICE_ARM, "concat_last_5d", arm_rank},
        {DEVICE_ARM, "squeeze_height", arm_nchw},
        {DEVICE_ARM, "squeeze_batch", arm_nchw},
        {DEVICE_ARM, "squeeze_negative", arm_nchw},
        {DEVICE_ARM, "unsqueeze_width", arm_nchw},
        {DEVICE_ARM, "unsqueeze_channel", arm_nchw},
        {DEVICE_ARM, "reshape_nchw", arm_reshape},
        {DEVICE_ARM, "reshape_nhwc", arm_reshape},
        {DEVICE_ARM, "reshape_flat", arm_reshape},
        {DEVICE_ARM, "reshape_5d", arm_reshape},
        {DEVICE_ARM, "reshape_shape_input", arm_reshape},
        {DEVICE_ARM, "softplus_5d", arm_rank},
        // Per-channel, pooling, upsample, normalisation, broadcast and reduce rows.
        {DEVICE_ARM, "hard_sigmoid_5d", arm_rank},
        {DEVICE_ARM, "mul_5d_channel_rows", arm_rank},
        {DEVICE_ARM, "reduce_min_5d_last", arm_rank},
        {DEVICE_ARM, "reduce_l1_5d_axis_3_keep", arm_rank},
        {DEVICE_ARM, "reduce_log_sum_3d_channels", arm_rank},
        {DEVICE_ARM, "layer_norm_two_dims", "the ARM layer norm is registered for NCHW blobs only; the ARM harness "
                                             "packs rank-4 floats in NC4HW4"},
        {DEVICE_ARM, "conv1d_dilated", arm_rank},
        {DEVICE_ARM, "conv1d_g2", arm_rank},
        {DEVICE_ARM, "conv_winograd_batch2", arm_winograd},
        // Pad, permute, split, flatten, gather and strided slice.
        {DEVICE_ARM, "padv2_reflect_channels", "the ARM pad kernels mirror rows and columns only"},
        {DEVICE_ARM, "permute_2d", arm_rank},
        {DEVICE_ARM, "permute_3d", arm_rank},
        {DEVICE_ARM, "permute_5d", arm_rank},
        {DEVICE_ARM, "flatten", arm_reshape},
        {DEVICE_ARM, "flatten_axis_2", arm_reshape},
        {DEVICE_ARM, "stride_slice_v2_3d", arm_rank},
        {DEVICE_ARM, "stride_slice_v2_5d", arm_rank},
        {DEVICE_ARM, "stride_slice_v2_6d", arm_rank},
        // Broadcast, hard swish, PRelu, reduce, softmax, arg max/min, cast, tile,
        // channel shuffle, LRN and inverse rows.
        {DEVICE_ARM, "add_5d_channel_rows", arm_rank},
        {DEVICE_ARM, "reduce_max_5d_last", arm_rank},
        {DEVICE_ARM, "reduce_sum_5d_last", arm_rank},
        {DEVICE_ARM, "reduce_sum_5d_axis_3", arm_rank},
        {DEVICE_ARM, "reduce_sum_3d_channels", arm_rank},
        {DEVICE_ARM, "softmax_c13_5d", arm_rank},
        {DEVICE_ARM, "softmax_3d_last", arm_rank},
        {DEVICE_ARM, "tile_5d_last", arm_rank},
        {DEVICE_ARM, "tile_6d", arm_rank},
        {DEVICE_ARM, "softmax_batch", "the ARM softmax does not run along the batch"},
        {DEVICE_ARM, "arg_max_channels", arm_nchw_only},
        {DEVICE_ARM, "arg_min_channels_c13", arm_nchw_only},
        {DEVICE_ARM, "arg_max_height", arm_nchw_only},
        {DEVICE_ARM, "arg_min_width_dropped", arm_nchw_only},
        {DEVICE_ARM, "arg_max_batch", arm_nchw_only},
        {DEVICE_ARM, "tile_all_axes", arm_nchw_only},
        {DEVICE_ARM, "tile_channels_c5", arm_nchw_only},
        {DEVICE_ARM, "inverse_c4", arm_nchw_only},
        {DEVICE_ARM, "inverse_c5_batch", arm_nchw_only},
        {DEVICE_ARM, "cast_float_to_int32", arm_cast},
        {DEVICE_ARM, "cast_int32_to_int32", arm_cast},
    };
    return gaps;
}

// Returns the reason of the first entry that matches both device and name, or null when the row
// should run. The search is linear, which is cheap for a table of this size.
const char* ParityGapReason(DeviceType device, const std::string& row) {
    for (const ParityGap& gap : KnownParityGaps()) {
        if (gap.device == device && gap.row == row) {
            return gap.reason;
        }
    }
    return nullptr;
}

// Holds no state of its own: a test gets its row from GetParam(), and the devices, harness and
// seeds are set up in the test body.
class MetalParityTest : public testing::TestWithParam<ParityRow> {};

TEST_P(MetalParityTest, MatchesTheCpuDevice) {
    const ParityRow& row = GetParam();
    std::vector<DeviceType> devices = {DEVICE_METAL};
    // Looks for the layer type, not for the row, so a kind that is added to the ARM device brings
    // all its rows into the ARM run at once; rows it cannot handle then need a gap entry.
    if (ArmDevice::GetLayerCreatorMap().count(row.type) > 0) {
        devices.push_back(DEVICE_ARM);
    }
    for (DeviceType device : devices) {
        if (const char* reason = ParityGapReason(device, row.name)) {
            std::cout << "[ gap      ] device " << device << ": " << reason << "\n";
            // Moves on to the next device. GTEST_SKIP() would leave the whole test here and mark
            // it as skipped, although the row may already have been compared on Metal. The price
            // is that a gap shows only in the printed line and the test still counts as passed.
            continue;
        }
        // One test covers several devices, so a failure inside the shared comparison has to say
        // which one it belongs to. The trace ends with this turn of the loop. It prints in
        // hexadecimal, so ARM appears here as 0x20.
        SCOPED_TRACE(testing::Message() << "device 0x" << std::hex << device);
        uint32_t seed = 7;
        // The param and resource factories are called inside the loop, so each device gets its own
        // objects. The lambda captures by reference, which is sound as long as the harness uses it
        // during this call, while row and seed are alive.
        nimbo_test::ExpectDeviceMatchesNaive(
            device, row.type, row.param ? row.param() : nullptr,
            [&](nimbo_test::LayerHarness& h) {
                // Each device in its most exact form (the ARM device has faster ones).
                h.precision = PRECISION_HIGH;
                // Set back on each call, so that calling this setup again fills the same inputs.
                // Without it a second call would go on from the last seed, and two sides filled by
                // separate calls would be compared on different data.
                seed = 7;
                for (const DimsVector& dims : row.inputs) {
                    const size_t count = static_cast<size_t>(DimsVectorUtils::Count(dims));
                    // The seed moves on with each input. Were it the same for two inputs of equal
                    // shape, they would hold equal values, and sub would give zeros, div ones, and
                    // min and max the input itself, hiding most mistakes.
                    std::vector<float> values = nimbo_test::RandomFloats(count, seed++, row.low, row.high);
                    if (row.data_type == DATA_TYPE_INT32) {
                        for (float& v : values) {
                            // Cuts toward zero, so -2.7 becomes -2. The harness is given floats
                            // for int32 inputs as well, and this makes sure that each of them
                            // already is a whole number and does not depend on a later conversion.
                            v = static_cast<float>(static_cast<int>(v));
                        }
                    }
                    h.AddInput(dims, row.data_type, values);
                }
                for (size_t i = 0; i < row.constants.size(); ++i) {
                    const ParityConstant& c = row.constants[i];
                    const std::string name = "constant" + std::to_string(i);
                    // Each constant is given twice under one name: here as a constant and in the
                    // next statement as an input. The shared name connects the two, so it must be
                    // the same in both calls.
                    h.AddConstant(name, c.dims, c.data_type, c.values);
                    // Added after all data inputs, so constants take the later input positions in
                    // the order of the row: for an LSTM, X comes first, then W, R, B and the
                    // states. A layer whose constant must come before its data cannot be written
                    // as such a row.
                    h.AddInput(c.dims, c.data_type, c.values, name);
                }
                for (size_t i = 0; i < row.outputs; ++i) {
                    h.AddOutput();
                }
            },
            row.resource ? row.resource() : nullptr);
    }
}

// Gives each row its name instead of an index, so that a single case can be chosen with a filter,
// for example Rows/MetalParityTest.MatchesTheCpuDevice/abs.
INSTANTIATE_TEST_SUITE_P(Rows, MetalParityTest, testing::ValuesIn(ParityRows()),
                         [](const testing::TestParamInfo<ParityRow>& info) {
                             std::string name;
                             for (char c : info.param.name) {
                                 // gtest accepts only letters, digits and underscores in a
                                 // parameter name. The cast matters because std::isalnum is
                                 // undefined for negative values, which a plain char can have.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace krni
