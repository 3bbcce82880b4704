/*
 * Checks shape inference of layers that pick, convert or scatter values, and of Pow and Clip,
 * which take operands from constants. Two ways of keeping results meet here: ArgMaxOrMin and Cast
 * put what they work out into the layer's own record and leave the model's param as read, while
 * Pow and Clip write constants into the param the test holds. Refusals are compared by their full
 * message, so a changed wording in a layer has to be changed here too. ConstantInput sets up the
 * harness for the Pow and Clip cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/interpreter/layer_param/cast_layer_param.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

TEST(IndexingLayerTest, ArgMaxOrMinNormalisesItsAxis) {
    struct Case {
        int axis, keep_dims;
        DimsVector output;
        int stored_axis;
    };
    // The input is {2, 3, 4}. Axis -1 resolves to 2, and its extent becomes 1 with keep_dims 1 or
    // is dropped with 0. The stored axis is the resolved one: -1 is stored as 2, while 0 and 1
    // stay.
    const Case cases[] = {{-1, 1, {2, 3, 1}, 2}, {-1, 0, {2, 3}, 2}, {0, 1, {1, 3, 4}, 0}, {1, 0, {2, 4}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.axis) + " keep " + std::to_string(c.keep_dims));
        auto param = std::make_shared<ArgMaxOrMinLayerParam>();
        param->axis = c.axis;
        param->keep_dims = c.keep_dims;
        LayerHarness h(LAYER_ARG_MAX_OR_MIN, param);
        h.AddInput({2, 3, 4});
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.output);
        EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
        // The layer's own record holds the resolved axis, and the check after it makes sure the
        // model's param still has the axis as given. For -1 the two differ: 2 here, -1 there.
        EXPECT_EQ(static_cast<const ArgMaxOrMinLayerParam*>(h.layer()->GetAccParam())->axis, c.stored_axis);
        EXPECT_EQ(param->axis, c.axis);
    }

    // One step outside the axes -3 to 2 of a rank-3 input, on either side.
    for (int axis : {3, -4}) {
        auto param = std::make_shared<ArgMaxOrMinLayerParam>();
        param->axis = axis;
        LayerHarness h(LAYER_ARG_MAX_OR_MIN, param);
        h.AddInput({2, 3, 4});
        h.AddOutput();
        Status status = h.InferShapes();
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << axis;
        EXPECT_EQ(status.message(), "Error: layer param axis is invalid");
        // A refused axis must not be altered on the way.
        EXPECT_EQ(param->axis, axis);
    }
    LayerHarness bare(LAYER_ARG_MAX_OR_MIN);
    bare.AddInput({2, 3});
    bare.AddOutput();
    EXPECT_EQ(bare.InferShapes().message(), "Error: param is nil");
}

TEST(IndexingLayerTest, CastTakesItsTargetType) {
    auto param = std::make_shared<CastLayerParam>();
    param->to = DATA_TYPE_INT32;
    // Set to a known value so that the last check on this param can tell whether inference wrote
    // to it.
    param->from = 5;
    LayerHarness h(LAYER_CAST, param);
    h.AddInput({1, 3});
    h.AddOutput();
    ASSERT_EQ(h.InferShapes(), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 3}));
    EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
    // The source type is the input's, in the layer's own record; the model's stays as read.
    EXPECT_EQ(h.AccParam<CastLayerParam>()->from, DATA_TYPE_FLOAT);
    EXPECT_EQ(param->from, 5);

    // Neither value is a type Cast accepts. The param is shared and changed in place, but each
    // value gets a new harness so no state carries over.
    for (int to : {9, -1}) {
        param->to = to;
        LayerHarness bad(LAYER_CAST, param);
        bad.AddInput({1, 3});
        bad.AddOutput();
        Status status = bad.InferShapes();
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << to;
        EXPECT_EQ(status.message(), "CastLayer has invalid data type");
    }

    // Without its record both steps refuse.
    LayerHarness bare(LAYER_CAST);
    bare.AddInput({1, 3});
    bare.AddOutput();
    EXPECT_EQ(bare.InferShapes().message(), "Error: param is nil");
    // InferShapes reports a single refusal, so this step is called on the layer directly to see
    // that it checks for the record by itself.
    EXPECT_EQ(bare.layer()->InferOutputShape(true).message(), "Error: param is nil");
}

TEST(IndexingLayerTest, FirstInputShapeLayersAndTheirTypes) {
    struct Case {
        LayerType type;
        DataType output_type;
    };
    // Data of 2 x 2 matrices, which Inverse inverts, and operands every
    // scatter kind reads: indices [2, 2, 1] (as index tuples of one entry
    // too) and updates of its dims.
    const Case cases[] = {{LAYER_BITSHIFT, DATA_TYPE_INT32},
                          {LAYER_SCATTER, DATA_TYPE_INT32},
                          {LAYER_SCATTER_ND, DATA_TYPE_INT32},
                          {LAYER_INVERSE, DATA_TYPE_INT32},
                          {LAYER_SCATTER_ELEMENTS, DATA_TYPE_FLOAT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const bool nd = c.type == LAYER_SCATTER_ND;
        // Stays null for the kinds that infer without a record: Bitshift, ScatterND and Inverse.
        std::shared_ptr<LayerParam> param;
        if (c.type == LAYER_SCATTER) {
            param = std::make_shared<ScatterLayerParam>();
        } else if (c.type == LAYER_SCATTER_ELEMENTS) {
            param = std::make_shared<ScatterElementsLayerParam>();
        }
        LayerHarness h(c.type, param);
        h.AddInput({2, 2, 2}, DATA_TYPE_INT32);
        h.AddInput({2, 2, 1}, DATA_TYPE_INT32);
        // ScatterND updates have the dims of the indices without the last, then those of the data
        // from dim 1 on: {2, 2} and {2, 2} make {2, 2, 2, 2}. The other kinds get updates with the
        // dims of the indices.
        h.AddInput(nd ? DimsVector{2, 2, 2, 2} : DimsVector{2, 2, 1}, DATA_TYPE_INT32);
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{2, 2, 2}));
        EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, c.output_type);
    }
}

// What no device scatters is refused by the shape step, naming the layer:
// an axis naming no dim, indices and updates that do not fit the data, no
// indices at all, and stored indices outside the data.
TEST(IndexingLayerTest, ScatterKindsRefuseWhatNoDeviceScatters) {
    struct Case {
        const char* name;
        LayerType type;
        // Goes into the record of Scatter and ScatterElements; ScatterND rows have no record and
        // leave it at 0.
        int axis;
        std::vector<DimsVector> inputs;  // data, then indices and updates or updates alone
        std::vector<float> stored;       // indices of dims {2, 1} stored with the layer
        std::string message;
    };
    const DimsVector data = {2, 3};
    // The data is {2, 3}, so axis 5 and -3 name no dim. Indices {3, 1} along axis 1 fail because 3
    // exceeds the 2 of dim 0, which is off the axis. A stored 3 is just past axis 1, whose indices
    // run from 0 to 2. For ScatterND, tuples of 3 entries are longer than the rank of 2; indices
    // {2, 1} need updates {2, 3}, not {2, 2}; and the stored values 0 and 2 are two tuples of one
    // entry, the second past dim 0 of extent 2.
    const Case cases[] = {
        {"scatter along axis 5", LAYER_SCATTER, 5, {data, {2, 1}, {2, 1}}, {},
         "ScatterLayer layer: axis 5 names no dim of a rank-2 input"},
        {"scatter along axis -3", LAYER_SCATTER, -3, {data, {2, 1}, {2, 1}}, {},
         "ScatterLayer layer: axis -3 names no dim of a rank-2 input"},
        {"scatter of updates of other dims", LAYER_SCATTER, 1, {data, {2, 1}, {1, 2}}, {},
         "ScatterLayer layer: indices of dims [2, 1] and updates of dims [1, 2] differ: each update has its own "
         "index"},
        {"scatter of indices of another rank", LAYER_SCATTER, 1, {data, {2}, {2}}, {},
         "ScatterLayer layer: indices of dims [2] do not fit data of dims [2, 3]: they have its rank and no larger "
         "extent off axis 1"},
        {"scatter of indices wider off the axis", LAYER_SCATTER, 1, {data, {3, 1}, {3, 1}}, {},
         "ScatterLayer layer: indices of dims [3, 1] do not fit data of dims [2, 3]: they have its rank and no "
         "larger extent off axis 1"},
        {"scatter without updates", LAYER_SCATTER, 0, {data}, {},
         "ScatterLayer layer: it has no updates: it reads the data, the indices and the updates, or the data and "
         "the updates with stored indices"},
        {"scatter of two inputs without stored indices", LAYER_SCATTER, 0, {data, {2, 1}}, {},
         "ScatterLayer layer: it has no indices: with two inputs (the data and the updates) the indices are stored "
         "with the layer"},
        {"scatter of a stored index outside the axis", LAYER_SCATTER, 1, {data, {2, 1}}, {1, 3},
         "ScatterLayer layer: stored index 3 lies outside an axis of extent 3"},
        {"scatter elements along axis -3", LAYER_SCATTER_ELEMENTS, -3, {data, {2, 1}, {2, 1}}, {},
         "ScatterElementsLayer layer: axis -3 names no dim of a rank-2 input"},
        {"scatter elements of two inputs", LAYER_SCATTER_ELEMENTS, 0, {data, {2, 1}}, {},
         "ScatterElementsLayer layer: it reads the data, the indices and the updates, and has 2 inputs"},
        {"scatter ND of tuples longer than the rank", LAYER_SCATTER_ND, 0, {data, {2, 3}, {2}}, {},
         "ScatterNDLayer layer: index tuples of 3 entries do not fit data of dims [2, 3]"},
        {"scatter ND of updates of other dims", LAYER_SCATTER_ND, 0, {data, {2, 1}, {2, 2}}, {},
         "ScatterNDLayer layer: updates of dims [2, 2] do not fit indices of dims [2, 1] into data of dims [2, 3]: "
         "they are the indices' dims but the last, then the data's from dim 1"},
        {"scatter ND of a stored tuple outside the data", LAYER_SCATTER_ND, 0, {data, {2, 3}}, {0, 2},
         "ScatterNDLayer layer: stored index 2 lies outside dim 0 of extent 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<LayerParam> param;
        std::shared_ptr<LayerResource> resource;
        if (c.type == LAYER_SCATTER_ELEMENTS) {
            auto elements = std::make_shared<ScatterElementsLayerParam>();
            elements->axis = c.axis;
            param = elements;
        } else if (c.type == LAYER_SCATTER) {
            auto scatter = std::make_shared<ScatterLayerParam>();
            scatter->axis = c.axis;
            param = scatter;
        }
        // An empty list means no resource at all, which is how the row with two inputs and no
        // stored indices gets its message.
        if (!c.stored.empty()) {
            RawBuffer indices = nimbo_test::BlobFactory::Buffer(c.stored, DATA_TYPE_INT32);
            // The values are a flat list, shaped here into two tuples of one entry. A row with
            // stored indices must therefore list exactly two.
            indices.SetBufferDims({2, 1});
            if (c.type == LAYER_SCATTER) {
                auto stored = std::make_shared<ScatterLayerResource>();
                stored->indices = indices;
                resource = stored;
            } else {
                // Any kind but Scatter lands here, so a new row with stored indices has to be
                // Scatter or ScatterND to get a resource of its kind.
                auto stored = std::make_shared<ScatterNDLayerResource>();
                stored->indices = indices;
                resource = stored;
            }
        }
        LayerHarness h(c.type, param, resource);
        for (const DimsVector& dims : c.inputs) {
            // Compares addresses, not dims, to find the first input: only the data is float. This
            // works because the loop variable is a reference into c.inputs; a copy would never
            // match.
            h.AddInput(dims, &dims == &c.inputs[0] ? DATA_TYPE_FLOAT : DATA_TYPE_INT32);
        }
        h.AddOutput();
        ::testing::internal::CaptureStderr();
        const Status status = h.InferShapes();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), c.message);
    }
}

// A layer over input [2, 3] and a second input "operand" whose constant has
// the given type and values (none: not constant).
struct ConstantInput {
    ConstantInput(LayerType type, std::shared_ptr<LayerParam> param, DataType constant_type,
                  const std::vector<float>& values, bool constant = true, int extra_inputs = 0)
        : harness(type, std::move(param)) {
        harness.AddInput({2, 3});
        // Without values the blob still gets an extent of 1, so it is a valid input and only its
        // constant is empty.
        const DimsVector dims = {std::max(1, static_cast<int>(values.size()))};
        harness.AddInput(dims, constant_type, values, "operand");
        // An empty constant is put into the map by hand: it exists and has a type but holds no
        // values. That is a different case from constant being false, where no entry is made and
        // the layer sees an ordinary input.
        if (constant && values.empty()) {
            auto empty = std::make_shared<RawBuffer>();
            empty->SetDataType(constant_type);
            harness.constants["operand"] = empty;
        } else if (constant) {
            harness.AddConstant("operand", dims, constant_type, values);
        }
        // Adds an upper bound of 6 as the third input, for Clip. Each one uses the name "upper",
        // so at most one is meant to be asked for.
        for (int i = 0; i < extra_inputs; ++i) {
            harness.AddInput({1}, DATA_TYPE_FLOAT, {6}, "upper");
            harness.AddConstant("upper", {1}, DATA_TYPE_FLOAT, {6});
        }
        harness.AddOutput();
    }
    // Public, as the tests run the inference and read the output themselves.
    LayerHarness harness;
};

TEST(IndexingLayerTest, PowTakesItsExponentFromAConstant) {
    struct Case {
        DataType constant_type;
        std::vector<float> values;
        bool constant;
        float exponent;
        std::string failure;
    };
    // The record starts at 3, so 3 in the exponent column means that inference did not touch it
    // and 2 that the constant was taken. In the row with two values the layer refuses the
    // broadcast, yet the first value has already been stored, hence 2 together with a failure.
    const Case cases[] = {
        {DATA_TYPE_FLOAT, {2.0f}, true, 2.0f, ""},
        {DATA_TYPE_FLOAT, {2.0f}, false, 3.0f, ""},
        {DATA_TYPE_FLOAT, {2.0f, 4.0f}, true, 2.0f, "PowLayer only dont support broad cast right now"},
        // A half is read by value.
        {DATA_TYPE_HALF, {2.0f}, true, 2.0f, ""},
        {DATA_TYPE_INT32, {2.0f}, true, 3.0f, "ClipLayer has invalid data type for min value"},
        {DATA_TYPE_FLOAT, {}, true, 3.0f, "PowLayer constant is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values) + c.failure);
        auto param = std::make_shared<PowLayerParam>();
        param->exponent = 3.0f;
        ConstantInput k(LAYER_POWER, param, c.constant_type, c.values, c.constant);
        Status status = k.harness.InferShapes();
        if (c.failure.empty()) {
            ASSERT_EQ(status, KRN_OK);
            EXPECT_EQ(k.harness.output(0)->GetBlobDesc().dims, (DimsVector{2, 3}));
        } else {
            EXPECT_EQ(status, KRNERR_PARAM_ERR);
            EXPECT_EQ(status.message(), c.failure);
        }
        // Checked after failures too, since a refusal can still have changed the record.
        EXPECT_EQ(param->exponent, c.exponent);
    }

    LayerHarness bare(LAYER_POWER);
    bare.AddInput({2});
    bare.AddOutput();
    EXPECT_EQ(bare.InferShapes().message(), "Error: param is nil");
}

TEST(IndexingLayerTest, ClipTakesItsBoundsFromConstants) {
    auto param = std::make_shared<ClipLayerParam>();
    // The operand 0 is the lower bound, and the one extra input brings the upper bound of 6.
    ConstantInput bounds(LAYER_CLIP, param, DATA_TYPE_FLOAT, {0.0f}, true, 1);
    ASSERT_EQ(bounds.harness.InferShapes(), KRN_OK);
    EXPECT_EQ(param->min, 0.0f);
    EXPECT_EQ(param->max, 6.0f);
    EXPECT_EQ(bounds.harness.output(0)->GetBlobDesc().dims, (DimsVector{2, 3}));

    struct Case {
        DataType constant_type;
        std::vector<float> values;
        std::string failure;
    };
    const Case cases[] = {
        {DATA_TYPE_INT32, {1.0f}, "ClipLayer has invalid data type for min value"},
        {DATA_TYPE_FLOAT, {}, "ClipLayer constant is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        auto clip = std::make_shared<ClipLayerParam>();
        // Uses the defaults: the operand is a constant and there is no upper bound, so the lower
        // bound is what gets refused.
        ConstantInput k(LAYER_CLIP, clip, c.constant_type, c.values);
        Status status = k.harness.InferShapes();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), c.failure);
    }

    // A non-constant bound leaves the record alone.
    auto kept = std::make_shared<ClipLayerParam>();
    // Differs from the operand's 5, so a value read from the non-constant blob would show up in
    // the check below.
    kept->min = -1.0f;
    ConstantInput none(LAYER_CLIP, kept, DATA_TYPE_FLOAT, {5.0f}, false);
    ASSERT_EQ(none.harness.InferShapes(), KRN_OK);
    EXPECT_EQ(kept->min, -1.0f);

    LayerHarness bare(LAYER_CLIP);
    bare.AddInput({2});
    bare.AddOutput();
    EXPECT_EQ(bare.InferShapes().message(), "Error: param is nil");
}

}  // namespace
}  // namespace krni
