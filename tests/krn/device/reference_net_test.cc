#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "krn/core/instance.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/cast_layer_param.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/lrn_layer_param.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/interpreter/layer_param/squeeze_layer_param.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/interpreter/layer_param/tile_layer_param.h"
#include "krn/interpreter/layer_param/topk_layer_param.h"
#include "krn/interpreter/layer_param/unsqueeze_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"
#include "support/own_net_generator.h"
#include "support/reference_net.h"

// The reference of the kinds' rules (tests/support/reference_net.h): every
// kind the own format reads is covered or listed with its reason, its subtle
// rules give the values worked out by hand, and the CPU device gives what it
// computes on the generator's nets of every covered kind.

namespace nimbo_reference_test {
namespace {

using krni::DimsVector;
using nimbo_test::RefTensor;
using nimbo_test::ReferenceOutcome;
using nimbo_test::ReferenceRun;

TEST(ReferenceNetTest, EveryKindTheFormatReadsIsCoveredOrListedWithItsReason) {
    const std::set<krni::LayerType> covered = nimbo_test::ReferenceCoveredKinds();
    const std::vector<std::string> kinds = nimbo_test::OwnNetKinds();
    std::map<std::string, int> listed;
    for (const nimbo_test::UncoveredKind& kind : nimbo_test::ReferenceUncoveredKinds()) {
        ++listed[kind.type];
        EXPECT_NE(std::string(kind.reason), "") << kind.type << " is listed without a reason";
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kind.type), 1) << kind.type << " is no kind the format reads";
        EXPECT_EQ(covered.count(krni::GlobalConvertLayerType(kind.type)), 0u)
            << kind.type << " is listed as uncovered, and the reference has a rule for it";
    }
    for (const auto& kind : listed) EXPECT_EQ(kind.second, 1) << kind.first << " is listed twice";
    for (const std::string& kind : kinds) {
        EXPECT_TRUE(covered.count(krni::GlobalConvertLayerType(kind)) > 0 || listed.count(kind) > 0)
            << kind << " is neither covered by the reference nor listed with a reason";
    }
}

// ---- the reference's own rules, worked out by hand

RefTensor Tensor(const DimsVector& dims, const std::vector<double>& values,
                 krni::DataType type = krni::DATA_TYPE_FLOAT) {
    RefTensor tensor;
    tensor.dims = dims;
    tensor.type = type;
    tensor.values = values;
    return tensor;
}

// The tensor as a layer's output the model computes within `spread` of
// each value (RefTensor::spread).
RefTensor Computed(RefTensor tensor, double spread) {
    tensor.spread.assign(tensor.values.size(), spread);
    return tensor;
}

// The tensor computed within each element's own spread.
RefTensor ComputedEach(RefTensor tensor, std::vector<double> spreads) {
    tensor.spread = std::move(spreads);
    return tensor;
}

// A one-layer net of the kind over network inputs in0, in1, ... (their
// tensors), with its record and an optional weight record, giving "out".
struct OneLayer {
    OneLayer(std::string kind, std::shared_ptr<krni::LayerParam> record, std::vector<RefTensor> in,
             std::shared_ptr<krni::LayerResource> weights = nullptr)
        : type(std::move(kind)), param(std::move(record)), inputs(std::move(in)), resource(std::move(weights)) {}
    std::string type;
    std::shared_ptr<krni::LayerParam> param;
    std::vector<RefTensor> inputs;
    std::shared_ptr<krni::LayerResource> resource;
    size_t outputs = 1;
};

ReferenceRun RunOne(const OneLayer& net) {
    krni::NetStructure structure;
    krni::NetResource resource;
    nimbo_test::RefTensors inputs;
    auto layer = std::make_shared<krni::LayerInfo>();
    layer->type = krni::GlobalConvertLayerType(net.type);
    layer->type_str = net.type;
    layer->name = "l0";
    layer->param = net.param ? net.param : std::make_shared<krni::LayerParam>();
    for (size_t i = 0; i < net.inputs.size(); ++i) {
        const std::string name = "in" + std::to_string(i);
        structure.input_shapes[name] = net.inputs[i].dims;
        inputs[name] = net.inputs[i];
        layer->inputs.push_back(name);
    }
    for (size_t i = 0; i < net.outputs; ++i) {
        layer->outputs.push_back("out" + std::to_string(i));
        structure.outputs.insert(layer->outputs.back());
    }
    structure.layers.push_back(layer);
    if (net.resource) resource.layer_resources["l0"] = net.resource;
    return nimbo_test::ReferenceForward(structure, resource, inputs);
}

template <typename T>
std::shared_ptr<T> Param(std::function<void(T&)> fill) {
    auto param = std::make_shared<T>();
    fill(*param);
    return param;
}

std::shared_ptr<krni::LayerResource> StoredConstant(const krni::RawBuffer& buffer) {
    auto resource = std::make_shared<krni::EltwiseLayerResource>();
    resource->constant = buffer;
    return resource;
}

struct HandRow {
    HandRow(const char* text, OneLayer layer, RefTensor out, bool none = false)
        : what(text), net(std::move(layer)), expected(std::move(out)), no_value(none) {}
    const char* what;
    OneLayer net;
    // out0's dims, type and values.
    RefTensor expected;
    // The rule gives no value instead.
    bool no_value;
};

TEST(ReferenceNetTest, SubtleRulesGiveTheValuesWorkedOutByHand) {
    const auto slice_v2 = [](std::vector<int> begins, std::vector<int> ends, std::vector<int> strides) {
        return Param<krni::StrideSliceV2LayerParam>([=](krni::StrideSliceV2LayerParam& p) {
            p.begins = begins;
            p.ends = ends;
            p.axes = {0};
            p.strides = strides;
        });
    };
    const RefTensor six = Tensor({6}, {0, 1, 2, 3, 4, 5});
    const auto clip = [](float low, float high) {
        return Param<krni::ClipLayerParam>([=](krni::ClipLayerParam& p) {
            p.min = low;
            p.max = high;
        });
    };
    const auto repeat = [](std::vector<int> reps) {
        return Param<krni::TileLayerParam>([=](krni::TileLayerParam& p) { p.reps = reps; });
    };
    const auto cast_to = [](int to) { return Param<krni::CastLayerParam>([=](krni::CastLayerParam& p) { p.to = to; }); };
    const HandRow rows[] = {
        {"a row broadcast down a column", {"Add", nullptr, {Tensor({2, 3}, {0, 1, 2, 3, 4, 5}), Tensor({3}, {10, 20, 30})}},
         Tensor({2, 3}, {10, 21, 32, 13, 24, 35})},
        {"a column and a row broadcast both ways", {"Sub", nullptr, {Tensor({2, 1}, {1, 2}), Tensor({1, 3}, {1, 2, 3})}},
         Tensor({2, 3}, {0, -1, -2, 1, 0, -1})},
        {"dims that do not broadcast", {"Mul", nullptr, {Tensor({2, 3}, {0, 1, 2, 3, 4, 5}), Tensor({2}, {1, 2})}},
         Tensor({}, {}), true},
        {"an int32 constant in the record beside float data, by value",
         {"Add", nullptr, {Tensor({3}, {0.5, 0.5, 0.5})}, StoredConstant(nimbo_test::Int32Buffer({2, 1, -3}, {3}))},
         Tensor({3}, {2.5, 1.5, -2.5})},
        {"a record constant first at weight_input_index 0",
         {"Sub", Param<krni::MultidirBroadcastLayerParam>([](krni::MultidirBroadcastLayerParam& p) { p.weight_input_index = 0; }),
          {Tensor({1, 2, 1, 1}, {1, 2})}, StoredConstant(nimbo_test::FloatBuffer({10, 20}, {}))},
         Tensor({1, 2, 1, 1}, {9, 18})},
        {"int32 division truncates toward zero",
         {"Div", nullptr, {Tensor({2}, {-7, 7}, krni::DATA_TYPE_INT32), Tensor({1}, {2}, krni::DATA_TYPE_INT32)}},
         Tensor({2}, {-3, 3}, krni::DATA_TYPE_INT32)},
        {"int32 division by 0 is 0, of the least value by -1 wraps",
         {"Div", nullptr,
          {Tensor({3}, {7, INT_MIN, -7}, krni::DATA_TYPE_INT32), Tensor({3}, {0, -1, 2}, krni::DATA_TYPE_INT32)}},
         Tensor({3}, {0, INT_MIN, -3}, krni::DATA_TYPE_INT32)},
        {"Abs of the least int32 wraps to itself",
         {"Abs", nullptr, {Tensor({3}, {INT_MIN, -5, 7}, krni::DATA_TYPE_INT32)}},
         Tensor({3}, {INT_MIN, 5, 7}, krni::DATA_TYPE_INT32)},
        {"Neg of the least int32 wraps to itself",
         {"Neg", nullptr, {Tensor({3}, {INT_MIN, -5, 7}, krni::DATA_TYPE_INT32)}},
         Tensor({3}, {INT_MIN, 5, -7}, krni::DATA_TYPE_INT32)},
        {"Neg of the least int8 wraps to itself", {"Neg", nullptr, {Tensor({2}, {-128, 5}, krni::DATA_TYPE_INT8)}},
         Tensor({2}, {-128, -5}, krni::DATA_TYPE_INT8)},
        {"a record constant without dims beside one dim is one dim of its count",
         {"Add", nullptr, {Tensor({3}, {1, 2, 3})}, StoredConstant(nimbo_test::FloatBuffer({10, 20, 30}, {}))},
         Tensor({3}, {11, 22, 33})},
        {"a record constant without dims broadcasts against one element of one dim",
         {"Sub", nullptr, {Tensor({1}, {1})}, StoredConstant(nimbo_test::FloatBuffer({10, 20}, {}))},
         Tensor({2}, {-9, -19})},
        {"Clip of int32 data to a fractional lower bound stays above it",
         {"Clip", clip(0.5f, 3.5f), {Tensor({3}, {0, 2, 5}, krni::DATA_TYPE_INT32)}},
         Tensor({3}, {1, 2, 3}, krni::DATA_TYPE_INT32)},
        {"Clip of int32 data to a fractional upper bound stays below it",
         {"Clip", clip(-3.5f, -0.5f), {Tensor({3}, {-5, -2, 0}, krni::DATA_TYPE_INT32)}},
         Tensor({3}, {-3, -2, -1}, krni::DATA_TYPE_INT32)},
        {"Clip to bounds of several values clips to the first of each",
         {"Clip", clip(-9, 9), {Tensor({4}, {-1, 0.25, 2, 5}), Tensor({2}, {0.5, -3}), Tensor({3}, {3, 1, 9})}},
         Tensor({4}, {0.5, 0.5, 2, 3})},
        {"Greater of int32 data and an int32 record constant",
         {"Greater", nullptr, {Tensor({3}, {1, 2, 3}, krni::DATA_TYPE_INT32)}, StoredConstant(nimbo_test::Int32Buffer({0, 2, 2}, {3}))},
         Tensor({3}, {1, 0, 1}, krni::DATA_TYPE_INT8)},
        {"Where takes x, y, then the condition",
         {"Where", nullptr, {Tensor({2}, {5, 6}), Tensor({1}, {-1}), Tensor({2}, {0, 1}, krni::DATA_TYPE_INT8)}},
         Tensor({2}, {-1, 6})},
        {"a cast to int32 truncates toward zero", {"Cast", cast_to(krni::DATA_TYPE_INT32), {Tensor({3}, {-2.9, 2.9, 1e30})}},
         Tensor({3}, {-2, 2, 2147483647}, krni::DATA_TYPE_INT32)},
        {"a cast to int8 keeps the low 8 bits", {"Cast", cast_to(krni::DATA_TYPE_INT8), {Tensor({2}, {300.7, -129})}},
         Tensor({2}, {44, 127}, krni::DATA_TYPE_INT8)},
        {"a cast to half rounds to the nearest half, held as float",
         {"Cast", cast_to(krni::DATA_TYPE_HALF), {Tensor({2}, {1.0 / 3, 70000})}},
         Tensor({2}, {0.333251953125, INFINITY})},
        {"a reversed slice through index 0", {"StridedSliceV2", slice_v2({-1}, {INT_MIN}, {-1}), {six}},
         Tensor({6}, {5, 4, 3, 2, 1, 0})},
        {"a negative stride of two from the end", {"StridedSliceV2", slice_v2({-2}, {0}, {-2}), {six}},
         Tensor({2}, {4, 2})},
        {"an empty span [2:2:2]", {"StridedSliceV2", slice_v2({2}, {2}, {2}), {six}}, Tensor({0}, {})},
        {"an end past the extent backwards holds nothing", {"StridedSliceV2", slice_v2({-1}, {100}, {-1}), {six}},
         Tensor({0}, {})},
        {"an end of the largest int", {"StridedSliceV2", slice_v2({1}, {INT_MAX}, {2}), {six}}, Tensor({3}, {1, 3, 5})},
        {"a stride of 0", {"StridedSliceV2", slice_v2({0}, {6}, {0}), {six}}, Tensor({}, {}), true},
        {"a downward span whose bounds both lie before the axis holds nothing",
         {"StridedSliceV2", slice_v2({-10}, {-20}, {-1}), {Tensor({4}, {0, 1, 2, 3})}}, Tensor({0}, {})},
        {"an axis listed twice is sliced by its last entry",
         {"StridedSliceV2", Param<krni::StrideSliceV2LayerParam>([](krni::StrideSliceV2LayerParam& p) {
              p.begins = {0, 1};
              p.ends = {2, 6};
              p.axes = {0, -1};
              p.strides = {1, 2};
          }),
          {six}},
         Tensor({3}, {1, 3, 5})},
        {"of an axis listed twice the earlier entry is not read, one of stride 0 too",
         {"StridedSliceV2", Param<krni::StrideSliceV2LayerParam>([](krni::StrideSliceV2LayerParam& p) {
              p.begins = {0, 4};
              p.ends = {6, 0};
              p.axes = {-1, 0};
              p.strides = {0, -2};
          }),
          {six}},
         Tensor({2}, {4, 2})},
        {"StridedSlice down to an end before the axis stops at index 0",
         {"StridedSlice", Param<krni::StrideSliceLayerParam>([](krni::StrideSliceLayerParam& p) {
              p.begins = {2};
              p.ends = {-10};
              p.strides = {-1};
          }),
          {Tensor({4}, {0, 1, 2, 3})}},
         Tensor({3}, {2, 1, 0})},
        {"StridedSlice lists innermost first, an end of 0 is the extent",
         {"StridedSlice", Param<krni::StrideSliceLayerParam>([](krni::StrideSliceLayerParam& p) {
              p.begins = {-2, 1};
              p.ends = {0, 2};
              p.strides = {1, 1};
          }),
          {Tensor({2, 3}, {0, 1, 2, 3, 4, 5})}},
         Tensor({1, 2}, {4, 5})},
        {"Squeeze counts a negative axis from the end",
         {"Squeeze", Param<krni::SqueezeLayerParam>([](krni::SqueezeLayerParam& p) { p.axes = {-1, -2}; }),
          {Tensor({1, 3, 1, 1}, {1, 2, 3})}},
         Tensor({1, 3}, {1, 2, 3})},
        {"Squeeze of an axis of extent 3",
         {"Squeeze", Param<krni::SqueezeLayerParam>([](krni::SqueezeLayerParam& p) { p.axes = {1}; }),
          {Tensor({1, 3}, {1, 2, 3})}},
         Tensor({}, {}), true},
        {"Unsqueeze inserts in turn, -1 appending",
         {"Unsqueeze", Param<krni::UnsqueezeLayerParam>([](krni::UnsqueezeLayerParam& p) { p.axes = {1, 0, -1}; }),
          {Tensor({3}, {1, 2, 3})}},
         Tensor({1, 3, 1, 1}, {1, 2, 3})},
        {"Permute completes its orders",
         {"Permute", Param<krni::PermuteLayerParam>([](krni::PermuteLayerParam& p) { p.orders = {2}; }),
          {Tensor({1, 2, 2}, {0, 1, 2, 3})}},
         Tensor({2, 1, 2}, {0, 2, 1, 3})},
        {"Concat on a negative axis",
         {"Concat", Param<krni::ConcatLayerParam>([](krni::ConcatLayerParam& p) { p.axis = -1; }),
          {Tensor({2, 1}, {1, 2}), Tensor({2, 2}, {3, 4, 5, 6})}},
         Tensor({2, 3}, {1, 3, 4, 2, 5, 6})},
        {"Reshape copies a 0 entry and infers -1",
         {"Reshape", Param<krni::ReshapeLayerParam>([](krni::ReshapeLayerParam& p) {
              p.num_axes = -1;
              p.shape = {0, -1};
          }),
          {Tensor({2, 3, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})}},
         Tensor({2, 6}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
        {"a Reshape whose num_axes is below -1 applies no entry of its shape",
         {"Reshape", Param<krni::ReshapeLayerParam>([](krni::ReshapeLayerParam& p) {
              p.num_axes = -2;
              p.shape = {0, -1};
          }),
          {Tensor({1}, {4}, krni::DATA_TYPE_INT32)}},
         Tensor({1, 1}, {4}, krni::DATA_TYPE_INT32)},
        // A closed gate gives x * 0, a zero of x's sign (the Rsqrt after it
        // tells them apart); NaN stays NaN.
        {"hard swish's closed gate keeps x's sign",
         {"HardSwish", Param<krni::HardSwishLayerParam>([](krni::HardSwishLayerParam& p) { p.alpha = 3; }),
          {Tensor({4}, {-0.5, 0.5, -2, 0})}},
         Tensor({4}, {-0.0, 0.5, -0.0, 0.0})},
        {"GELU far below 0 is -0", {"GELU", nullptr, {Tensor({2}, {-40, -INFINITY})}}, Tensor({2}, {-0.0, -0.0})},
        // A repeat is an extent's factor: of an extent of 0 any repeat leaves
        // 0, no element; a negative extent has no value.
        {"a repeat of -1 of an extent of 0 leaves no element",
         {"Repeat", repeat({1, 2, 1, -1}), {Tensor({0}, {})}}, Tensor({1, 2, 1, 0}, {})},
        {"a repeat of -1 of an extent of 2", {"Repeat", repeat({1, -1}), {Tensor({2}, {1, 2})}}, Tensor({}, {}), true},
        {"a repeat of -1 before the input's dims", {"Repeat", repeat({-1, 1}), {Tensor({0}, {})}}, Tensor({}, {}),
         true},
        // The -1 entry takes no extent below 1: a reshape of no element
        // beside other extents has no value.
        {"a -1 entry of a reshape of no element",
         {"Reshape", Param<krni::ReshapeLayerParam>([](krni::ReshapeLayerParam& p) {
              p.num_axes = -1;
              p.shape = {3, -1};
          }),
          {Tensor({0, 3}, {})}},
         Tensor({}, {}), true},
        {"Reshape in NHWC order",
         {"Reshape", Param<krni::ReshapeLayerParam>([](krni::ReshapeLayerParam& p) {
              p.reshape_type = 1;
              p.num_axes = -1;
              p.shape = {1, 8};
          }),
          {Tensor({1, 2, 2, 2}, {0, 1, 2, 3, 4, 5, 6, 7})}},
         Tensor({1, 8}, {0, 4, 1, 5, 2, 6, 3, 7})},
    };
    for (const HandRow& row : rows) {
        SCOPED_TRACE(row.what);
        const ReferenceRun run = RunOne(row.net);
        if (row.no_value) {
            EXPECT_EQ(run.outcome, ReferenceOutcome::kNoValue) << run.why;
            continue;
        }
        ASSERT_EQ(run.outcome, ReferenceOutcome::kComputed) << run.why;
        const RefTensor& out = run.outputs.at("out0");
        EXPECT_EQ(out.dims, row.expected.dims);
        EXPECT_EQ(out.type, row.expected.type);
        EXPECT_EQ(out.values, row.expected.values);
        for (size_t i = 0; i < out.values.size() && i < row.expected.values.size(); ++i) {
            EXPECT_EQ(std::signbit(out.values[i]), std::signbit(row.expected.values[i])) << "element " << i;
        }
    }
}

// Where a kind's rule leaves an element open (the position of one of equal
// values TopK keeps, an LRN base within rounding of 0, a Power of a base past
// float's range, an infinity on every float device), that element is judged
// only as far as the rule bounds it (a tied position points at an equal
// value of its slice), and every other one is: a wrong value there is
// caught. An output a layer reading an open element leads to is not judged,
// and the others are.
TEST(ReferenceNetTest, AnElementTheRuleLeavesOpenIsNotJudgedAndTheOthersAre) {
    const auto topk = Param<krni::TopKLayerParam>([](krni::TopKLayerParam& p) { p.k = 2; });
    // 1 - x^2 over the channel itself: 0 at x = 1.
    const auto lrn = Param<krni::LRNLayerParam>([](krni::LRNLayerParam& p) {
        p.alpha = -1.0f;
        p.beta = 1.0f;
        p.bias = 1.0f;
        p.size = 1;
    });
    const auto power = Param<krni::PowLayerParam>([](krni::PowLayerParam& p) {
        p.exponent = 1.625f;
        p.scale = 3.4e38f;
        p.shift = 0.1f;
    });
    OneLayer topk_net{"TopK", topk, {Tensor({4}, {2, 1, 2, 3})}};
    topk_net.outputs = 2;
    const struct {
        const char* what;
        OneLayer net;
        const char* output;
        int open;
        // Values the open element may hold, and values it may not.
        std::vector<float> may, may_not;
        int judged;
    } rows[] = {
        // Kept [3, 2]: the 2 at position 0 or 2, not at the 1's, the 3's or
        // past the slice.
        {"topk's position of a tied value", topk_net, "out1", 1, {0, 2}, {1, 3, 4, -1, 12345}, 0},
        {"topk's values beside a tie", topk_net, "out0", -1, {}, {}, 1},
        // Bases 0, 0.75 and -3.
        {"lrn at its pole", OneLayer{"LRN", lrn, {Tensor({1, 3, 1}, {1, 0.5, 2})}}, "out0", 0, {12345}, {}, 1},
        {"lrn far from it", OneLayer{"LRN", lrn, {Tensor({1, 3, 1}, {1, 0.5, 2})}}, "out0", 0, {12345}, {}, 2},
        // Bases -6.4e38 and 3.5.
        {"power of a base past float's range", OneLayer{"Power", power, {Tensor({2}, {-1.8828125, 1e-38})}}, "out0", 0,
         {12345, -INFINITY}, {}, 1},
        // A mean subtracted from itself, -2.79e-8 in double and computed
        // within 5e-8, is 0 in float (+inf) or of either sign, and still a
        // value of the function there (at least 6727); 1e-5 is past rounding
        // and judged, within the 0.8 its rounding carries.
        {"rsqrt within rounding of 0", OneLayer{"Rsqrt", nullptr, {Computed(Tensor({3}, {-2.79e-8, 4, 1e-5}), 5e-8)}},
         "out0", 0, {INFINITY, NAN, 9000.0f}, {-1, 0, 5987.0f}, 2},
        {"sign within rounding of 0", OneLayer{"Sign", nullptr, {Computed(Tensor({2}, {3e-8, -2}), 5e-8)}}, "out0", 0,
         {0, -1, 1}, {0.5f, 2}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const ReferenceRun expected = RunOne(row.net);
        ASSERT_EQ(expected.outcome, ReferenceOutcome::kComputed) << expected.why;
        nimbo_test::DeviceRun run;
        for (const auto& output : expected.outputs) {
            for (double v : output.second.values) run.outputs[output.first].push_back(static_cast<float>(v));
            run.dims[output.first] = output.second.dims;
        }
        std::vector<float>& got = run.outputs[row.output];
        EXPECT_EQ(nimbo_test::DescribeReferenceDisagreement(expected, run), "");
        if (row.open >= 0) {
            float& open = got[static_cast<size_t>(row.open)];
            for (float v : row.may_not) {
                open = v;
                EXPECT_NE(nimbo_test::DescribeReferenceDisagreement(expected, run), "") << v;
            }
            for (float v : row.may) {
                open = v;
                EXPECT_EQ(nimbo_test::DescribeReferenceDisagreement(expected, run), "") << v;
            }
        }
        got[static_cast<size_t>(row.judged)] += 1.0f;
        EXPECT_NE(nimbo_test::DescribeReferenceDisagreement(expected, run), "");
    }
    // TopK's positions of equal values, k 2: each points at an element of its
    // slice equal to the value kept there, no two of a slice the same.
    const struct {
        const char* what;
        RefTensor data;
        int axis;
        std::vector<float> positions;
        bool agrees;
    } ties[] = {
        {"[5, 5, 1, 0]: the two fives", Tensor({4}, {5, 5, 1, 0}), -1, {0, 1}, true},
        {"the two fives the other way", Tensor({4}, {5, 5, 1, 0}), -1, {1, 0}, true},
        {"one five twice", Tensor({4}, {5, 5, 1, 0}), -1, {1, 1}, false},
        {"past the slice", Tensor({4}, {5, 5, 1, 0}), -1, {7, 7}, false},
        {"the positions of the 1 and the 0", Tensor({4}, {5, 5, 1, 0}), -1, {2, 3}, false},
        // Columns [5, 5] and [1, 1].
        {"down each column", Tensor({2, 2}, {5, 1, 5, 1}), 0, {1, 0, 0, 1}, true},
        {"a column's position twice", Tensor({2, 2}, {5, 1, 5, 1}), 0, {0, 1, 0, 1}, false},
    };
    for (const auto& c : ties) {
        SCOPED_TRACE(c.what);
        OneLayer net{"TopK", Param<krni::TopKLayerParam>([&c](krni::TopKLayerParam& p) {
                         p.k = 2;
                         p.axis = c.axis;
                     }),
                     {c.data}};
        net.outputs = 2;
        const ReferenceRun expected = RunOne(net);
        ASSERT_EQ(expected.outcome, ReferenceOutcome::kComputed) << expected.why;
        nimbo_test::DeviceRun run;
        for (double v : expected.outputs.at("out0").values) run.outputs["out0"].push_back(static_cast<float>(v));
        run.outputs["out1"] = c.positions;
        run.dims["out0"] = run.dims["out1"] = expected.outputs.at("out1").dims;
        EXPECT_EQ(nimbo_test::DescribeReferenceDisagreement(expected, run).empty(), c.agrees)
            << nimbo_test::DescribeReferenceDisagreement(expected, run);
    }
    // Neg of the data beside Abs of the Power above: the Abs output is not
    // judged, neither its dims nor its values; the Neg output is. With no
    // other output the model leaves nothing to judge.
    const std::vector<std::string> layers = {"Neg n 1 1 data neg", "Power p 1 1 data m 1.625 3.4e38 0.1",
                                             "Abs a 1 1 m out"};
    const nimbo_test::NamedValues data = {{"data", {-1.8828125f, 1e-38f}}};
    const ReferenceRun both = nimbo_test::ReferenceForward(
        krni::MODEL_TYPE_KRN, nimbo_test::OwnDescription("1 3 2 4206624772", "data 1 2 0", "neg out", layers),
        nimbo_test::OwnModel(0), {}, data);
    ASSERT_EQ(both.outcome, ReferenceOutcome::kComputed) << both.why;
    EXPECT_EQ(both.unjudged.count("out"), 1u);
    nimbo_test::DeviceRun run;
    run.outputs = {{"neg", {1.8828125f, -1e-38f}}, {"out", {999, 999, 999}}};
    run.dims = {{"neg", {2}}, {"out", {3}}};
    EXPECT_EQ(nimbo_test::DescribeReferenceDisagreement(both, run), "");
    run.outputs["neg"] = {999, 999};
    EXPECT_NE(nimbo_test::DescribeReferenceDisagreement(both, run), "");
    const ReferenceRun alone = nimbo_test::ReferenceForward(
        krni::MODEL_TYPE_KRN,
        nimbo_test::OwnDescription("1 2 1 4206624772", "data 1 2 0", "out", {layers[1], layers[2]}),
        nimbo_test::OwnModel(0), {}, data);
    EXPECT_EQ(alone.outcome, ReferenceOutcome::kUncovered) << alone.why;
}

// A device's run meets the rule's outputs: the same dims; float values within
// each element's own spread (exactly where it has none), whatever the
// magnitudes beside it, an infinity the same infinity and a NaN a NaN; int32
// and int8 values exactly, however large.
TEST(ReferenceNetTest, ADeviceRunMeetsTheRulesFloatsWithinTheirSpreadsIntegersExactly) {
    const struct {
        const char* what;
        RefTensor expected;
        std::vector<float> got;
        krni::DimsVector got_dims;
        bool agrees;
    } cases[] = {
        {"float within its spread", Computed(Tensor({2}, {1000, 1}), 0.06), {1000.05f, 0.99f}, {2}, true},
        {"float past it", Computed(Tensor({2}, {1000, 1}), 0.06), {1000, 1.2f}, {2}, false},
        {"float past its own spread beside a large one", ComputedEach(Tensor({2}, {1000, 1}), {0.1, 1e-6}), {1000, 1.05f},
         {2}, false},
        {"an exact float off by a spacing", Tensor({2}, {1000, 1}), {1000, std::nextafter(1.0f, 2.0f)}, {2}, false},
        {"an infinity meets the same", Tensor({2}, {INFINITY, 1}), {INFINITY, 1}, {2}, true},
        {"an infinity meets a large value", Tensor({2}, {INFINITY, 1}), {3e38f, 1}, {2}, false},
        {"a NaN meets a NaN", Tensor({1}, {NAN}), {NAN}, {1}, true},
        {"int32 off by one", Tensor({2}, {100000, 7}, krni::DATA_TYPE_INT32), {100000, 8}, {2}, false},
        {"int32 exactly", Tensor({2}, {100000, 7}, krni::DATA_TYPE_INT32), {100000, 7}, {2}, true},
        {"other dims", Tensor({2, 1}, {1, 2}), {1, 2}, {1, 2}, false},
        {"one element where the rule gives none", Tensor({0}, {}), {5}, {1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReferenceRun expected;
        expected.outputs["out"] = c.expected;
        nimbo_test::DeviceRun run;
        run.outputs["out"] = c.got;
        run.dims["out"] = c.got_dims;
        EXPECT_EQ(nimbo_test::DescribeReferenceDisagreement(expected, run).empty(), c.agrees)
            << nimbo_test::DescribeReferenceDisagreement(expected, run);
    }
}

// A channel's weights scale and shift each element alone: its latitude is its
// own input's spread carried by its weight, and the rounding of its terms,
// whatever another channel holds (1e6, or a value of any rounding).
TEST(ReferenceNetTest, AChannelsWeightsCarryEachElementsOwnSpread) {
    auto weights = std::make_shared<krni::BatchNormLayerResource>();
    weights->scale_handle = nimbo_test::FloatBuffer({1, 2}, {2});
    weights->bias_handle = nimbo_test::FloatBuffer({0, 0.5f}, {2});
    const RefTensor data[] = {Tensor({1, 2, 1, 1}, {1e6, 3}),
                              ComputedEach(Tensor({1, 2, 1, 1}, {1e6, 3}), {INFINITY, 1e-6})};
    for (const RefTensor& x : data) {
        SCOPED_TRACE(x.spread.empty() ? "exact data" : "computed data");
        const ReferenceRun expected = RunOne(OneLayer{"Scale", nullptr, {x}, weights});
        ASSERT_EQ(expected.outcome, ReferenceOutcome::kComputed) << expected.why;
        nimbo_test::DeviceRun run;
        for (double v : expected.outputs.at("out0").values) run.outputs["out0"].push_back(static_cast<float>(v));
        run.dims["out0"] = x.dims;
        EXPECT_EQ(run.outputs["out0"][1], 6.5f);
        EXPECT_EQ(nimbo_test::DescribeReferenceDisagreement(expected, run), "");
        run.outputs["out0"][1] = 6.51f;
        EXPECT_NE(nimbo_test::DescribeReferenceDisagreement(expected, run), "");
    }
}

// A Cast's int32 output from a float input computed a rounding apart: the
// neighbour of the rule's whole number is met where the Cast's input lies
// within the tolerance of the turn between the two (the one farther from
// zero, as truncation turns), relative to its own magnitude, and nowhere
// else: a large element beside it excuses nothing.
TEST(ReferenceNetTest, ACastsNeighbourMeetsTheRuleOnlyWhereItsFloatInputLiesAtTheTurn) {
    const ReferenceRun cast = nimbo_test::ReferenceForward(
        krni::MODEL_TYPE_KRN,
        nimbo_test::OwnDescription("1 2 1 4206624772", "data 1 2 0", "out", {"Abs a 1 1 data m", "Cast c 1 1 m out 3"}),
        nimbo_test::OwnModel(0), {}, {{"data", {-2.5f, 3.0f}}});
    ASSERT_EQ(cast.outcome, nimbo_test::ReferenceOutcome::kComputed) << cast.why;
    ASSERT_TRUE(cast.cast_inputs.count("out"));
    EXPECT_EQ(cast.cast_inputs.at("out").values, (std::vector<double>{2.5, 3.0}));
    const struct {
        const char* what;
        double input, rule;
        float got;
        bool agrees;
        double other = 7.25;
    } cases[] = {
        {"3 at the turn from 2", 3.0, 3, 2, true},
        {"2.99999 at the turn to 3", 2.99999, 2, 3, true},
        {"-2 at the turn from -1", -2.0, -2, -1, true},
        {"-1 at the turn from 0", -1.0, -1, 0, true},
        {"2.5 is no turn", 2.5, 2, 3, false},
        {"-1.5 is no turn", -1.5, -1, -2, false},
        {"two apart", 3.0, 3, 1, false},
        {"2.6 beside 10000 is no turn", 2.6, 2, 3, false, 10000},
        {"9999.999 at the turn to 10000", 9999.999, 9999, 10000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReferenceRun expected;
        expected.outputs["out"] = Tensor({2}, {c.rule, std::trunc(c.other)}, krni::DATA_TYPE_INT32);
        expected.cast_inputs["out"] = Tensor({2}, {c.input, c.other});
        nimbo_test::DeviceRun run;
        run.outputs["out"] = {c.got, static_cast<float>(std::trunc(c.other))};
        run.dims["out"] = {2};
        EXPECT_EQ(nimbo_test::DescribeReferenceDisagreement(expected, run).empty(), c.agrees)
            << nimbo_test::DescribeReferenceDisagreement(expected, run);
    }
}

// ---- the CPU device held to the reference over the generator's nets

// The generator's net of the kind for a seed, from eight mixed bytes so that
// every seed gives other choices from the first one on.
nimbo_test::OwnNet WalkNet(const std::string& kind, uint32_t seed) {
    uint64_t state = (static_cast<uint64_t>(seed) + 0x632be59bd9b4e019ull) * 0x9e3779b97f4a7c15ull;
    uint8_t bytes[8];
    for (uint8_t& byte : bytes) {
        state ^= state >> 31;
        state *= 0xd6e8feb86659fd93ull;
        byte = static_cast<uint8_t>(state >> 56);
    }
    nimbo_test::Choices choices(bytes, sizeof(bytes));
    return nimbo_test::GenerateOwnNet(choices, kind, nimbo_test::ValuesFromDims::kNever, &nimbo_test::kAsDrawn);
}

// The covered kinds of which no generated net is held to the reference, and why.
const std::map<std::string, std::string> kCoveredButNeverHeld = {
    {"Softsign", "no device computes it: every instance is refused when made"},
};

// For every kind the reference covers, the generator's nets of that first
// kind that the CPU device computes and whose every layer the reference
// covers: their outputs are what the kinds' rules compute, and none computes
// where a rule gives no value. A covered kind of which no net is held is
// listed above with the reason, so that the walk loses none silently. Twenty
// nets a kind: a rule that differs in only some of a kind's cases (a 2-D same
// pad's larger half placed in front shows in about a third of pooling nets)
// slipped through five.
TEST(ReferenceNetTest, TheCpuDeviceGivesWhatTheKindsRulesComputeOnGeneratedNets) {
    const std::set<krni::LayerType> covered = nimbo_test::ReferenceCoveredKinds();
    constexpr int kHeldPerKind = 20;
    constexpr uint32_t kSeedsPerKind = 160;
    for (const auto& listed : kCoveredButNeverHeld) {
        EXPECT_TRUE(covered.count(krni::GlobalConvertLayerType(listed.first))) << listed.first << " is not covered";
    }
    for (const std::string& kind : nimbo_test::OwnNetKinds()) {
        if (!covered.count(krni::GlobalConvertLayerType(kind))) continue;
        int held = 0;
        for (uint32_t seed = 0; seed < kSeedsPerKind && held < kHeldPerKind; ++seed) {
            const nimbo_test::OwnNet net = WalkNet(kind, seed);
            const ReferenceRun expected =
                nimbo_test::ReferenceForward(krni::MODEL_TYPE_KRN, net.description, net.model, {}, net.inputs);
            if (expected.outcome == ReferenceOutcome::kUncovered) continue;
            const nimbo_test::NcnnInstance made = nimbo_test::CreateModelInstance(
                krni::MODEL_TYPE_KRN, net.description, net.model, krni::DEVICE_NAIVE, krni::PRECISION_HIGH);
            if (!made.instance) continue;
            const nimbo_test::DeviceRun run = nimbo_test::ForwardEveryOutput(*made.instance, net.inputs);
            if (run.status != krni::KRN_OK) continue;
            ++held;
            SCOPED_TRACE(kind + " seed " + std::to_string(seed) + ":\n" + net.summary);
            if (expected.outcome == ReferenceOutcome::kNoValue) {
                ADD_FAILURE() << "the CPU device computes where the rule gives no value: " << expected.why;
                continue;
            }
            EXPECT_EQ(nimbo_test::DescribeReferenceDisagreement(expected, run), "");
        }
        const auto listed = kCoveredButNeverHeld.find(kind);
        if (listed == kCoveredButNeverHeld.end()) {
            EXPECT_GT(held, 0) << "no generated net of " << kind << " is held to the reference";
        } else {
            EXPECT_EQ(held, 0) << kind << " is listed as never held (" << listed->second << "), and a net is";
        }
    }
}

// An index outside data of no element addresses nothing, and the kind's rule
// gives no value: on every device that makes the instance the forward fails,
// though the output holds no element either (its acceleration once was
// skipped and the empty output stood). Where the indexed axis itself holds no
// element, no index value is valid: the dims alone refuse the layer when the
// instance is made, naming it. Data of no element comes from a Range of none
// or a SplitV piece of none; the indices are fed.
TEST(ReferenceNetTest, AnIndexOutsideDataOfNoElementFailsTheForward) {
    const std::string range = "Range r 3 1 k0 k1 k2 e";
    const std::string split = "SplitV s 1 2 data e x 1 2 0 3";
    const struct {
        const char* what;
        std::string inputs;
        std::vector<std::string> layers;
        nimbo_test::NamedValues fed;
        bool range_constants;
        // The refusal when the instance is made, where the indexed axis holds
        // no element; empty: made, and the forward fails.
        std::string refusal;
    } cases[] = {
        {"Scatter into the empty output of a Range", "idx 1 1 3 : upd 1 1 0", {range, "Scatter sc 3 1 e idx upd out -1"},
         {{"idx", {0}}, {"upd", {-0.125f}}}, true,
         "ScatterLayer sc: indices of dims [1] place 1 index along dim 0 of data of dims [0]"},
        {"ScatterElements into the empty output of a Range", "idx 1 1 3 : upd 1 1 0",
         {range, "ScatterElements sc 3 1 e idx upd out 0 0"}, {{"idx", {0}}, {"upd", {2.0f}}}, true,
         "ScatterElementsLayer sc: indices of dims [1] place 1 index along dim 0 of data of dims [0]"},
        {"ScatterND into data with an empty dim", "data 2 2 3 0 : idx 2 1 1 3 : upd 2 1 3 0",
         {split, "SplitV t 1 2 upd ue ux 1 2 0 3", "ScatterND sc 3 1 e idx ue out"},
         {{"data", {1, 2, 3, 4, 5, 6}}, {"idx", {2}}, {"upd", {7, 8, 9}}}, false, ""},
        {"Gather from data with an empty dim off the axis", "data 2 2 3 0 : idx 1 1 3",
         {split, "Gather g 2 1 e idx out 0 0 0"}, {{"data", {1, 2, 3, 4, 5, 6}}, {"idx", {2}}}, false, ""},
    };
    // Range (0, 0, 1): no element.
    const std::function<void(krni::Serializer&)> range_constants = [](krni::Serializer& out) {
        nimbo_test::PutConstants(out, {{"k0", nimbo_test::FloatBuffer({0}, {1})},
                                       {"k1", nimbo_test::FloatBuffer({0}, {1})},
                                       {"k2", nimbo_test::FloatBuffer({1}, {1})}});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string description = nimbo_test::OwnDescription("1 2 1 4206624772", c.inputs, "out", c.layers);
        const std::string model = nimbo_test::OwnModel(0, c.range_constants ? range_constants : nullptr);
        const ReferenceRun expected = nimbo_test::ReferenceForward(krni::MODEL_TYPE_KRN, description, model, {}, c.fed);
        EXPECT_EQ(expected.outcome, ReferenceOutcome::kNoValue) << expected.why;
        for (const krni::DeviceType device : {krni::DEVICE_NAIVE, krni::DEVICE_ARM, krni::DEVICE_METAL}) {
            SCOPED_TRACE("device " + std::to_string(static_cast<int>(device)));
            const nimbo_test::NcnnInstance made = nimbo_test::CreateModelInstance(krni::MODEL_TYPE_KRN, description,
                                                                                  model, device, krni::PRECISION_HIGH);
            if (!c.refusal.empty()) {
                // The packed and Metal devices, which have no scatter, refuse
                // that first.
                const std::string refusal =
                    device == krni::DEVICE_NAIVE ? c.refusal : "has no implementation on device";
                EXPECT_FALSE(made.instance);
                EXPECT_NE(made.status.message().find(refusal), std::string::npos) << made.status.description();
                continue;
            }
            if (device == krni::DEVICE_NAIVE) {
                ASSERT_TRUE(made.instance) << made.status.description();
            }
            if (made.instance) {
                EXPECT_NE(nimbo_test::ForwardEveryOutput(*made.instance, c.fed).status, krni::KRN_OK);
            }
        }
    }
}

}  // namespace
}  // namespace nimbo_reference_test
