/*
 * Runs shape inference alone, with no forward pass, on layers that gather, repeat, pad or
 * rearrange data, and checks output dims, data types, status codes and some messages. A case
 * builds a param, hands it to a LayerHarness or to the Infer helpers, adds the blobs, infers, and
 * then reads the results. Params are held by shared_ptr, so a test can look at them again
 * afterwards: Gather leaves the caller's record alone, while Repeat writes a constant's values
 * into it. Rows of the tables that expect a failure leave their dims empty, and those are not
 * compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/interpreter/layer_param/onehot_layer_param.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "krn/interpreter/layer_param/tile_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "shape_inference_helper.h"

namespace krni {
namespace {

using testing_layers::Infer;
using testing_layers::Inferred;
using testing_layers::InferWith;

// Builds a Gather record whose two flags tell which operand comes from the layer's resource
// instead of an input blob. With data_in_resource set, the layer's only input blob is the indices.
std::shared_ptr<GatherLayerParam> Gather(int axis, bool data_in_resource, bool indices_in_resource) {
    auto param = std::make_shared<GatherLayerParam>();
    param->axis = axis;
    param->data_in_resource = data_in_resource;
    param->indices_in_resource = indices_in_resource;
    return param;
}

TEST(GatherLayersTest, ShapeAndLayoutKindsAreRegisteredUnderTheirTypes) {
    const LayerType types[] = {LAYER_RESHAPE,
                               LAYER_FLATTEN,
                               LAYER_UNSQUEEZE,
                               LAYER_PERMUTE,
                               LAYER_SHUFFLE_CHANNEL,
                               LAYER_PIXEL_SHUFFLE,
                               LAYER_EXPAND,
                               LAYER_PADV2,
                               LAYER_CONCAT,
                               LAYER_UPSAMPLE,
                               LAYER_STRIDED_SLICE,
                               LAYER_STRIDED_SLICE_V2,
                               LAYER_PAD,
                               LAYER_SPLITV,
                               LAYER_SPLITING,
                               LAYER_SQUEEZE,
                               LAYER_SIZE,
                               LAYER_GATHER,
                               LAYER_GATHERND,
                               LAYER_REPEAT,
                               LAYER_ONEHOT,
                               LAYER_REORG};
    for (LayerType type : types) {
        std::unique_ptr<BaseLayer> layer(CreateLayer(type));
        // ASSERT ends the test here, as the next check would dereference a null layer.
        ASSERT_NE(layer, nullptr) << type;
        EXPECT_EQ(layer->GetLayerType(), type);

        // A node without the inputs its kind reads is refused, not read past.
        nimbo_test::LayerHarness harness(type);
        // Only an output is added, so the layer has no input to read. Stderr is captured around
        // the inference and the text dropped, which keeps expected refusals out of the test log.
        harness.AddOutput();
        ::testing::internal::CaptureStderr();
        const Status status = harness.InferShapes();
        ::testing::internal::GetCapturedStderr();
        // Compares two booleans: Size has to succeed without inputs and each other kind has to
        // fail, with whatever error code it likes.
        EXPECT_EQ(status == KRN_OK, type == LAYER_SIZE) << type;
    }
}

TEST(GatherLayersTest, GatherReplacesTheAxisByTheIndicesDims) {
    // The data is {2, 3, 4} and the indices {5, 6}. Axis 0 puts 5, 6 in the place of the 2, giving
    // {5, 6, 3, 4}; axis 2 replaces the 4, and -1 means the same axis, as -1 + 3 = 2. For rank 3
    // the axes run from -3 to 2, so -4 and 3 are the nearest values outside on either side.
    for (auto [axis, code, dims] : std::vector<std::tuple<int, int, DimsVector>>{{0, KRN_OK, {5, 6, 3, 4}},
                                                                                 {2, KRN_OK, {2, 3, 5, 6}},
                                                                                 {-1, KRN_OK, {2, 3, 5, 6}},
                                                                                 {-4, KRNERR_PARAM_ERR, {}},
                                                                                 {3, KRNERR_PARAM_ERR, {}}}) {
        auto param = Gather(axis, false, false);
        nimbo_test::LayerHarness harness(LAYER_GATHER, param);
        harness.AddInput({2, 3, 4});
        harness.AddInput({5, 6}, DATA_TYPE_INT64);
        harness.AddOutput();
        EXPECT_EQ(static_cast<int>(harness.InferShapes()), code) << axis;
        if (code == KRN_OK) {
            EXPECT_EQ(harness.output(0)->GetBlobDesc().dims, dims);
            // The indices went in as int64: inference changes the type of the input blob itself to
            // int32. The output follows the data, not the indices.
            EXPECT_EQ(harness.input(1)->GetBlobDesc().data_type, DATA_TYPE_INT32);
            EXPECT_EQ(harness.output(0)->GetBlobDesc().data_type, DATA_TYPE_FLOAT);
        }
    }
    // Indices of one dim swap one extent for another, so the rank stays: {2, 3, 4} with {5} on the
    // last axis gives {2, 3, 5}.
    auto negative = Gather(-1, false, false);
    EXPECT_EQ(Infer(LAYER_GATHER, negative, {{2, 3, 4}, {5}}).dims, (DimsVector{2, 3, 5}));
    // Normalised in the acc's record only.
    EXPECT_EQ(negative->axis, -1);
}

TEST(GatherLayersTest, GatherDataFromTheResource) {
    auto resource = std::make_shared<GatherLayerResource>();
    // Ten rows of four two-byte halves take 80 bytes, so the buffer's size agrees with its dims.
    resource->data = RawBuffer(80, DimsVector{10, 4});
    resource->data.SetDataType(DATA_TYPE_HALF);
    nimbo_test::LayerHarness harness(LAYER_GATHER, Gather(0, true, false), resource);
    harness.AddInput({3}, DATA_TYPE_INT64);
    harness.AddOutput();
    ASSERT_EQ(harness.InferShapes(), KRN_OK);
    // The three indices replace the 10 on axis 0 of the stored {10, 4}.
    EXPECT_EQ(harness.output(0)->GetBlobDesc().dims, (DimsVector{3, 4}));
    // Stored halves are gathered by value in the float type the output holds.
    EXPECT_EQ(harness.output(0)->GetBlobDesc().data_type, DATA_TYPE_FLOAT);
    // Input 0 is the indices here, since the data has no blob, and it is retyped from int64 as in
    // the two-input case.
    EXPECT_EQ(harness.input(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);

    // The record says the indices are stored, but no resource is passed. That counts as an error
    // of the model, not of the param.
    nimbo_test::LayerHarness missing(LAYER_GATHER, Gather(0, false, true));
    missing.AddInput({2, 3});
    missing.AddOutput();
    const Status status = missing.InferShapes();
    EXPECT_EQ(static_cast<int>(status), KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "Gather resource is invalid");
}

// Indices address every dim of the data: the one kernel gathers single
// values, so slices (fewer addressed dims) and batch dims are refused for
// every device.
TEST(GatherLayersTest, GatherND) {
    auto param = std::make_shared<GatherNDLayerParam>();
    // The last dim of the indices is the length of one index tuple and must be 3, the rank of the
    // data; the dims before it become the output's. So {5, 3} gives {5}, and {3} is a single tuple
    // that leaves a scalar with empty dims. Lengths 2 and 4 are refused, and so are indices
    // without dims.
    for (auto [indices, code, dims] :
         std::vector<std::tuple<DimsVector, int, DimsVector>>{{{5, 3}, KRN_OK, {5}},
                                                              {{3}, KRN_OK, {}},
                                                              {{5, 2}, KRNERR_PARAM_ERR, {}},
                                                              {{2}, KRNERR_PARAM_ERR, {}},
                                                              {{5, 4}, KRNERR_PARAM_ERR, {}},
                                                              {DimsVector{}, KRNERR_PARAM_ERR, {}}}) {
        ::testing::internal::CaptureStderr();
        const Inferred out = Infer(LAYER_GATHERND, param, {{2, 3, 4}, indices});
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.code, code) << ::testing::PrintToString(indices);
        if (code == KRN_OK) {
            // For indices {3} the empty dims are a real expectation, not a filler as in the
            // refused rows.
            EXPECT_EQ(out.dims, dims);
        }
    }
    nimbo_test::LayerHarness slices(LAYER_GATHERND, param);
    slices.AddInput({2, 3, 4});
    slices.AddInput({5, 2});
    slices.AddOutput();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(slices.InferShapes().message(),
              "GatherNDLayer layer: indices address 2 of 3 dims: gathering slices is not supported");
    // Set only after the earlier cases have inferred, because they share this record. The indices
    // {5, 3} passed in the table above, so batch_dims is the one thing left to refuse.
    param->batch_dims = 1;
    nimbo_test::LayerHarness batched(LAYER_GATHERND, param);
    batched.AddInput({2, 3, 4});
    batched.AddInput({5, 3});
    batched.AddOutput();
    EXPECT_EQ(batched.InferShapes().message(), "GatherNDLayer layer: batch_dims 1 is not supported");
    ::testing::internal::GetCapturedStderr();
}

TEST(GatherLayersTest, TileRepeatsFromTheRecordOrAConstant) {
    auto param = std::make_shared<TileLayerParam>();
    param->reps = {2, 1, 2};
    // Three repeats for a rank-2 input: {2, 3} is read as {1, 2, 3}, and multiplying by {2, 1, 2}
    // gives {2, 2, 6}. In the next case {5} becomes {1, 5} and then {2, 15}.
    EXPECT_EQ(Infer(LAYER_REPEAT, param, {{2, 3}}).dims, (DimsVector{2, 2, 6}));
    param->reps = {2, 3};
    EXPECT_EQ(Infer(LAYER_REPEAT, param, {{5}}).dims, (DimsVector{2, 15}));

    // The record still holds {2, 3}, which would give {6, 12}. The result {3, 8} shows that the
    // constant {1, 2} wins over it.
    const Inferred constant = InferWith(LAYER_REPEAT, param, {{3, 4}, {2}}, [](nimbo_test::LayerHarness& h) {
        h.AddConstant("input1", {2}, DATA_TYPE_INT32, {1, 2});
    });
    EXPECT_EQ(constant.dims, (DimsVector{3, 8}));
    // The constant's values are written back into the caller's record, so the order of the cases
    // on this param matters.
    EXPECT_EQ(param->reps, (std::vector<int>{1, 2}));
    // Int64 repeats are read by value, as every whole list is.
    const Inferred wide = InferWith(LAYER_REPEAT, param, {{3, 4}, {2}}, [](nimbo_test::LayerHarness& h) {
        h.AddConstant("input1", {2}, DATA_TYPE_INT64, {2, 1});
    });
    EXPECT_EQ(wide.code, KRN_OK);
    // The record now holds {1, 2}, which would give {3, 8} again, so {6, 4} can only come from the
    // int64 constant.
    EXPECT_EQ(wide.dims, (DimsVector{6, 4}));
}

TEST(GatherLayersTest, OneHotInsertsTheDepth) {
    auto param = std::make_shared<OneHotLayerParam>();
    nimbo_test::LayerHarness harness(LAYER_ONEHOT, param);
    harness.AddInput({2, 3}, DATA_TYPE_INT32);
    harness.AddInput({1}, DATA_TYPE_INT32);
    harness.AddInput({2}, DATA_TYPE_FLOAT);
    harness.AddOutput();
    // The depth is the constant on input1. The third input holds the off and on values, and its
    // type becomes the output's.
    harness.AddConstant("input1", {1}, DATA_TYPE_INT32, {4});
    harness.AddConstant("input2", {2}, DATA_TYPE_FLOAT, {0.0f, 1.0f});
    ASSERT_EQ(harness.InferShapes(), KRN_OK);
    EXPECT_EQ(harness.output(0)->GetBlobDesc().dims, (DimsVector{2, 3, 4}));
    EXPECT_EQ(harness.output(0)->GetBlobDesc().data_type, DATA_TYPE_FLOAT);

    // From here no constant is registered for input1, so the depth comes from the record. It is
    // set after the first inference, which read its depth from a constant.
    param->depth = 10;
    // The axis counts in the output, whose rank is one higher than the input's: -1 puts the depth
    // last in {2, 3, 10}, and 3 and -4 fall just outside rank 3.
    for (auto [axis, code, dims] : std::vector<std::tuple<int, int, DimsVector>>{{0, KRN_OK, {10, 2, 3}},
                                                                                 {-1, KRN_OK, {2, 3, 10}},
                                                                                 {3, KRNERR_PARAM_ERR, {}},
                                                                                 {-4, KRNERR_PARAM_ERR, {}}}) {
        param->axis = axis;
        nimbo_test::LayerHarness two(LAYER_ONEHOT, param);
        two.AddInput({2, 3}, DATA_TYPE_INT32);
        two.AddInput({1}, DATA_TYPE_INT32);
        two.AddOutput();
        EXPECT_EQ(static_cast<int>(two.InferShapes()), code) << axis;
        if (code == KRN_OK) {
            EXPECT_EQ(two.output(0)->GetBlobDesc().dims, dims);
            // Without a values input the output is int32.
            EXPECT_EQ(two.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
        }
    }

    const Inferred empty =
        InferWith(LAYER_ONEHOT, std::make_shared<OneHotLayerParam>(), {{2}, {1}, {2}}, [](nimbo_test::LayerHarness& h) {
            // The empty buffer goes straight into the constants map. It still gets the int32 type,
            // so its lack of values is what is refused, not its type.
            h.constants["input1"] = std::make_shared<RawBuffer>();
            h.constants["input1"]->SetDataType(DATA_TYPE_INT32);
        });
    // An empty depth constant is refused, naming the layer and the blob: the
    // record's depth was used in its place.
    EXPECT_EQ(empty.code, KRNERR_PARAM_ERR);
}

TEST(GatherLayersTest, ReorgMovesBetweenChannelsAndSpace) {
    struct Row {
        bool forward;
        int stride;
        DimsVector input;
        int code;
        DimsVector dims;
    };
    // With stride 2, forward false folds each 2 x 2 patch into channels: 4 * 4 = 16 and 6 / 2 = 3.
    // Forward true undoes it: 16 / 4 = 4 and 3 * 2 = 6. A height of 5 does not divide by 2, nor do
    // 6 channels by 4, which are layer errors. A stride of 0 and an input of rank 3 are param
    // errors.
    const Row rows[] = {
        {false, 2, {1, 4, 6, 6}, KRN_OK, {1, 16, 3, 3}}, {true, 2, {1, 16, 3, 3}, KRN_OK, {1, 4, 6, 6}},
        {false, 2, {1, 4, 5, 6}, KRNERR_LAYER_ERR, {}},  {true, 2, {1, 6, 3, 3}, KRNERR_LAYER_ERR, {}},
        {false, 0, {1, 4, 6, 6}, KRNERR_PARAM_ERR, {}},  {false, 2, {4, 6, 6}, KRNERR_PARAM_ERR, {}},
    };
    for (const Row& row : rows) {
        auto param = std::make_shared<ReorgLayerParam>();
        param->forward = row.forward;
        param->stride = row.stride;
        const Inferred out = Infer(LAYER_REORG, param, {row.input});
        EXPECT_EQ(out.code, row.code) << ::testing::PrintToString(row.input);
        if (row.code == KRN_OK) {
            EXPECT_EQ(out.dims, row.dims);
        }
    }
}

}  // namespace
}  // namespace krni
