/*
 * Checks how a layer is set up, reshaped and run, using a spy implementation whose calls are
 * recorded by name in one list shared between tests. A harness builds the blobs, constants and
 * layer record. Init has to come before Reshape or Forward, since it settles the blob types and
 * change flags that decide which calls are made later. The cases vary device, mode, constants and
 * flags and compare the resulting status, flags or call list. The last two tests use real layer
 * kinds instead, for the refusal of empty inputs and for axes derived anew at each reshape.
 */
#include "krn/layer/base_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/core/data_flag_utils.h"
#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"
#include "krn/interpreter/layer_param/topk_layer_param.h"
#include "support/layer_harness.h"
#include "support/spy_layer.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;
using nimbo_test::SpyCalls;
using Calls = std::vector<std::string>;

// Gives each test an empty call record. The record outlives a single test, so without the reset a
// test that expects no calls, or an exact list, would also see those of the test before it.
class BaseLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        nimbo_test::RegisterSpyLayer();
        SpyCalls().clear();
    }

    // A spy layer over one input; constant when the input's name is in the constant map.
    static void SetUpSpy(LayerHarness& h, bool constant_input, DimsVector dims = {1, 2, 2, 2}) {
        // The input and the constant share the name "in", and that name is the only link that
        // makes the input constant. No values are given, because these tests look at dims, types,
        // flags and calls.
        h.AddInput(dims, DATA_TYPE_FLOAT, {}, "in");
        if (constant_input) {
            h.AddConstant("in", dims, DATA_TYPE_FLOAT, {});
        }
        h.AddOutput("out");
    }

    static Calls CallsOf(const std::string& prefix) {
        Calls matching;
        for (const std::string& call : SpyCalls()) {
            // Matches at position 0 only, so "Forward" does not pick up "BeforeForward", while
            // "InferOutputShape" finds both its (true) and its (false) entries.
            if (call.rfind(prefix, 0) == 0) matching.push_back(call);
        }
        return matching;
    }
};

TEST_F(BaseLayerTest, ConstantOutputsGetNoAccOnOtherDevices) {
    LayerHarness other(nimbo_test::kSpyLayerType);
    other.device = nimbo_test::FakeHostDevice();
    // The input is constant, so the output is too, and on this device Init succeeds without making
    // an acc. The lack shows only when Reshape or Forward is called.
    SetUpSpy(other, true);
    ASSERT_EQ(other.Init(), KRN_OK);
    EXPECT_TRUE(CallsOf("Init").empty());
    // Both calls run while the list is built, before the loop body, so Forward is tried even
    // though Reshape has already failed.
    for (Status status : {other.Reshape(), other.Forward()}) {
        EXPECT_EQ(status, KRNERR_LAYER_ERR);
        EXPECT_EQ(status.message(), "layer acc is nil");
    }

    // NAIVE always makes one; so does another device when an output changes.
    LayerHarness naive(nimbo_test::kSpyLayerType);
    SetUpSpy(naive, true);
    ASSERT_EQ(naive.Init(), KRN_OK);
    LayerHarness changing(nimbo_test::kSpyLayerType);
    changing.device = nimbo_test::FakeHostDevice();
    SetUpSpy(changing, false);
    ASSERT_EQ(changing.Init(), KRN_OK);
    // The record is not cleared in between, so the two entries are one from naive and one from
    // changing; the first harness added none.
    EXPECT_EQ(CallsOf("Init"), Calls({"Init", "Init"}));
    EXPECT_EQ(changing.Reshape(), KRN_OK);
}

TEST_F(BaseLayerTest, NegativeOutputDimsFailInNormalModeOnly) {
    LayerHarness normal(nimbo_test::kSpyLayerType);
    // The spy gives its output the dims of its input, so the -1 reaches the check on output dims.
    SetUpSpy(normal, false, {1, -1, 2});
    Status status = normal.Init();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "layer output dims is invalid");

    LayerHarness folding(nimbo_test::kSpyLayerType);
    folding.runtime_mode = RUNTIME_MODE_CONST_FOLD;
    SetUpSpy(folding, false, {1, -1, 2});
    // In folding mode Init lets the negative dim pass and the same check fires at Reshape, so a
    // successful Init does not prove the dims valid in this mode.
    ASSERT_EQ(folding.Init(), KRN_OK);
    status = folding.Reshape();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "layer output dims is invalid");
}

TEST_F(BaseLayerTest, OutputsAllocatedInForwardSkipShapeInference) {
    // Folding with constant inputs flags the outputs for allocation in forward.
    LayerHarness h(nimbo_test::kSpyLayerType);
    h.runtime_mode = RUNTIME_MODE_CONST_FOLD;
    SetUpSpy(h, true);
    ASSERT_EQ(h.Init(), KRN_OK);
    // Asserted rather than expected, because the empty list below only means something if the flag
    // that suppresses the inference is set.
    ASSERT_TRUE(h.output(0)->NeedAllocateInForward());
    ASSERT_EQ(h.Reshape(), KRN_OK);
    // The record has not been cleared since before Init, so this covers the shape step of Init as
    // well as that of Reshape.
    EXPECT_TRUE(CallsOf("InferOutputShape").empty());
}

TEST_F(BaseLayerTest, ForwardCallOrder) {
    struct Case {
        const char* what;
        RuntimeMode mode;
        bool constant_input;
        bool external_input;
        bool enable_const_folder;
        Calls expected;
    };
    // A constant output in normal mode skips the acc's Forward but still gets the before and after
    // hooks. Rows three and four differ only in the folder switch: with an outside input the skip
    // happens only while the folder is on. In folding mode Forward starts with shape inference,
    // and a changing layer gets a second inference in place of the acc's Forward.
    const Case cases[] = {
        {"normal, changing", RUNTIME_MODE_NORMAL, false, false, true, {"BeforeForward", "Forward", "AfterForward"}},
        {"normal, constant", RUNTIME_MODE_NORMAL, true, false, true, {"BeforeForward", "AfterForward"}},
        {"normal, constant, outside input",
         RUNTIME_MODE_NORMAL,
         true,
         true,
         false,
         {"BeforeForward", "Forward", "AfterForward"}},
        {"normal, constant, outside input, folder on",
         RUNTIME_MODE_NORMAL,
         true,
         true,
         true,
         {"BeforeForward", "AfterForward"}},
        {"folding, changing",
         RUNTIME_MODE_CONST_FOLD,
         false,
         false,
         true,
         {"InferOutputShape(true)", "BeforeForward", "InferOutputShape(false)", "AfterForward"}},
        {"folding, constant",
         RUNTIME_MODE_CONST_FOLD,
         true,
         false,
         true,
         // The acc takes the record the shape step filled, as at a reshape.
         {"InferOutputShape(true)", "BeforeForward", "AllocateRuntimeOutputBlob", "Reshape", "Forward",
          "AfterForward"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerHarness h(nimbo_test::kSpyLayerType);
        h.runtime_mode = c.mode;
        SetUpSpy(h, c.constant_input);
        if (c.external_input) {
            // The blob's device type alone marks the input as coming from outside. It is set
            // before Init, so Init and Forward both see it.
            h.input(0)->GetBlobDesc().device_type = static_cast<DeviceType>(0x1020);
        }
        ASSERT_EQ(h.Init(c.enable_const_folder), KRN_OK);
        // Init records calls of its own. Dropping them leaves exactly what one Forward makes,
        // which is compared whole and in order.
        SpyCalls().clear();
        ASSERT_EQ(h.Forward(), KRN_OK);
        EXPECT_EQ(SpyCalls(), c.expected);
    }
}

TEST_F(BaseLayerTest, FoldingRunFillsOutputFromRuntimePool) {
    LayerHarness h(nimbo_test::kSpyLayerType);
    h.runtime_mode = RUNTIME_MODE_CONST_FOLD;
    SetUpSpy(h, true, {1, 3});
    ASSERT_EQ(h.Init(), KRN_OK);
    // No memory is attached after Init in this mode. The handle is filled during Forward, so the
    // output's base must not be used earlier.
    EXPECT_EQ(h.output(0)->GetHandle().base, nullptr);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_NE(h.output(0)->GetHandle().base, nullptr);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, DimsVector({1, 3}));
}

TEST_F(BaseLayerTest, OutputTypeFollowsFirstChangingInput) {
    LayerHarness h(nimbo_test::kSpyLayerType);
    h.AddInput({2}, DATA_TYPE_FLOAT, {}, "shape");
    // The blob is declared float, but the constant of the same name is int32, and Init gives the
    // blob that type.
    h.AddConstant("shape", {2}, DATA_TYPE_INT32, {1, 2});
    h.AddInput({2}, DATA_TYPE_HALF, {}, "x");
    h.AddOutput("out", DATA_TYPE_INT8);
    ASSERT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(h.input(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
    EXPECT_EQ(h.input(0)->GetFlag(), DATA_FLAG_CHANGE_NEVER);
    // Input 0 is constant and is passed over, so the type comes from x at index 1. The int8 the
    // output was declared with is replaced.
    EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, DATA_TYPE_HALF);
    EXPECT_EQ(h.output(0)->GetFlag(), DATA_FLAG_CHANGE_ALWAYS);

    // With every input constant the first one decides.
    LayerHarness all(nimbo_test::kSpyLayerType);
    all.AddInput({2}, DATA_TYPE_FLOAT, {}, "a");
    all.AddInput({2}, DATA_TYPE_FLOAT, {}, "b");
    all.AddConstant("a", {2}, DATA_TYPE_INT32, {});
    all.AddConstant("b", {2}, DATA_TYPE_FLOAT, {});
    all.AddOutput();
    ASSERT_EQ(all.Init(), KRN_OK);
    // Both blobs were declared float, so int32 can only come from the constant behind a, the first
    // input.
    EXPECT_EQ(all.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
    EXPECT_EQ(all.output(0)->GetFlag(), DATA_FLAG_CHANGE_NEVER);
}

TEST_F(BaseLayerTest, OutputFlags) {
    struct Case {
        const char* what;
        RuntimeMode mode;
        int input_flag;
        std::vector<std::string> outputs;
        std::vector<int> expected;
    };
    const int shape_bit = DATA_FLAG_CHANGE_IF_SHAPE_DIFFER | DATA_FLAG_ALLOCATE_IN_FORWARD;
    // In normal mode a constant output drops the allocate bit from itself and from the output
    // after it, but not from the one before it: {"folded", "o1"} ends as 1 and 1, {"o1", "folded"}
    // as shape_bit and 1. In folding mode a shape-dependent input without the bit yields an output
    // with it, while a changing input yields 0.
    const Case cases[] = {
        {"folding, shape dependent", RUNTIME_MODE_CONST_FOLD, DATA_FLAG_CHANGE_IF_SHAPE_DIFFER, {"o1"}, {shape_bit}},
        {"folding, changing", RUNTIME_MODE_CONST_FOLD, DATA_FLAG_CHANGE_ALWAYS, {"o1"}, {0}},
        {"normal, constant output first", RUNTIME_MODE_NORMAL, shape_bit, {"folded", "o1"}, {1, 1}},
        {"normal, constant output last", RUNTIME_MODE_NORMAL, shape_bit, {"o1", "folded"}, {shape_bit, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerHarness h(nimbo_test::kSpyLayerType);
        h.runtime_mode = c.mode;
        h.AddInput({1, 2})->SetFlag(c.input_flag);
        // Added in each case, but it matters only where an output carries the name "folded".
        h.AddConstant("folded", {1, 2}, DATA_TYPE_FLOAT, {});
        for (const std::string& name : c.outputs) h.AddOutput(name);
        ASSERT_EQ(h.Init(), KRN_OK);
        for (size_t i = 0; i < c.outputs.size(); ++i) {
            EXPECT_EQ(h.output(i)->GetFlag(), c.expected[i]) << c.outputs[i];
        }
    }
}

TEST_F(BaseLayerTest, LayerWithoutInputsKeepsOutputTypes) {
    LayerHarness h(nimbo_test::kSpyLayerType);
    h.AddOutput("out", DATA_TYPE_INT32)->GetBlobDesc().dims = {3};
    ASSERT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
    // With no input that could change, the output counts as constant, which is why the Forward
    // below runs the two hooks and nothing between them.
    EXPECT_EQ(h.output(0)->GetFlag(), DATA_FLAG_CHANGE_NEVER);
    SpyCalls().clear();
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(SpyCalls(), Calls({"BeforeForward", "AfterForward"}));
}

TEST_F(BaseLayerTest, LayerWithoutOutputsIsRefused) {
    LayerHarness h(nimbo_test::kSpyLayerType);
    h.AddInput({1});
    Status status = h.Init();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "layer has no output blob");
}

TEST_F(BaseLayerTest, LayerChangeFlagIsSmallestOutputStatus) {
    nimbo_test::BlobFactory blobs;
    nimbo_test::SpyLayer layer;
    std::vector<Blob*> inputs;
    std::vector<Blob*> outputs;
    layer.InferShapeAhead(inputs, outputs, nullptr, nullptr);
    // With no outputs there is nothing to lower the status, so it stays at 2 and the layer counts
    // as constant.
    EXPECT_EQ(layer.GetLayerChangeFlag(), 2);
    EXPECT_TRUE(layer.IsOutputConstant());

    outputs = {blobs.Make({1}), blobs.Make({1})};
    // Both flags carry the allocate bit, which must not take part in the comparison: the statuses
    // 2 and 1 give 1.
    outputs[0]->SetFlag(DATA_FLAG_CHANGE_NEVER | DATA_FLAG_ALLOCATE_IN_FORWARD);
    outputs[1]->SetFlag(DATA_FLAG_CHANGE_IF_SHAPE_DIFFER | DATA_FLAG_ALLOCATE_IN_FORWARD);
    layer.InferShapeAhead(inputs, outputs, nullptr, nullptr);
    EXPECT_EQ(layer.GetLayerChangeFlag(), 1);
    EXPECT_TRUE(layer.IsOutputConstant());
    // Set after the last InferShapeAhead, so the answer has to come from the blobs' present flags
    // and not from a stored result.
    outputs[1]->SetFlag(DATA_FLAG_CHANGE_ALWAYS);
    EXPECT_FALSE(layer.IsOutputConstant());
}

TEST_F(BaseLayerTest, ConstantDimsReplaceInputDimsOnlyWhenNeverChanging) {
    for (int flag : {DATA_FLAG_CHANGE_NEVER, DATA_FLAG_CHANGE_IF_SHAPE_DIFFER}) {
        SCOPED_TRACE(flag);
        nimbo_test::BlobFactory blobs;
        ConstantResource constants;
        // 24 bytes are six 4-byte int32 values, which fits the dims [2, 3].
        constants["c"] = std::make_shared<RawBuffer>(24, DimsVector{2, 3});
        constants["c"]->SetDataType(DATA_TYPE_INT32);
        std::vector<Blob*> inputs = {blobs.Make({1, 1}, DATA_TYPE_FLOAT, {}, "c")};
        inputs[0]->SetFlag(flag);
        std::vector<Blob*> outputs = {blobs.MakeEmpty("out")};

        nimbo_test::SpyLayer layer;
        layer.SetConstantResource(&constants);
        ASSERT_EQ(layer.InferShapeAhead(inputs, outputs, nullptr, nullptr), KRN_OK);
        // The constant's type is taken under both flags, its dims only under the never-changing
        // one; otherwise the blob keeps [1, 1].
        EXPECT_EQ(inputs[0]->GetBlobDesc().data_type, DATA_TYPE_INT32);
        EXPECT_EQ(inputs[0]->GetBlobDesc().dims,
                  flag == DATA_FLAG_CHANGE_NEVER ? DimsVector({2, 3}) : DimsVector({1, 1}));
        EXPECT_EQ(outputs[0]->GetBlobDesc().dims, inputs[0]->GetBlobDesc().dims);
    }
}

// A layer that must compute values from an input of no element is refused
// when it is made and when a reshape empties the input, naming a record
// without a type text by its type's own-format text; a kind that reads only
// the dims takes such an input.
TEST_F(BaseLayerTest, EmptyInputIsRefusedUnlessTheKindAcceptsIt) {
    auto global = std::make_shared<PoolingLayerParam>();
    global->pad_type = -1;
    global->kernels_declared = global->kernels = {0, 0};
    global->strides = {1, 1};
    global->kernel_dim_indices = {-1, -1};
    global->pads = {0, 0, 0, 0};
    const std::string refusal = "layer layer (Pooling) has no values to compute from: blob in holds no element";

    LayerHarness made(LAYER_POOLING, global);
    made.AddInput({1, 2, 0, 3}, DATA_TYPE_FLOAT, {}, "in");
    made.AddOutput("out");
    Status status = made.Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), refusal);

    LayerHarness reshaped(LAYER_POOLING, global);
    reshaped.AddInput({1, 2, 2, 3}, DATA_TYPE_FLOAT, {}, "in");
    reshaped.AddOutput("out");
    ASSERT_EQ(reshaped.Init(), KRN_OK);
    // Init passed with 1 x 2 x 2 x 3 = 12 elements. Changing the dims afterwards makes Reshape the
    // first step to meet an empty input.
    reshaped.input(0)->GetBlobDesc().dims = {1, 2, 0, 3};
    status = reshaped.Reshape();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), refusal);

    // A Size is computed in the constant folder's run, as a Shape is.
    LayerHarness size(LAYER_SIZE);
    size.runtime_mode = RUNTIME_MODE_CONST_FOLD;
    size.AddInput({1, 2, 0, 3}, DATA_TYPE_FLOAT, {}, "in");
    size.AddOutput("out");
    ASSERT_EQ(size.Init(), KRN_OK);
    ASSERT_EQ(size.Forward(), KRN_OK);
    // 1 x 2 x 0 x 3 is 0, a valid answer that needs the dims and none of the values.
    EXPECT_EQ(size.OutputValues(), std::vector<float>{0.0f});
}

// Kinds whose accs read a normalised axis get it in the acc's own record,
// from the model's axis at every shape step: stored into the model's record,
// axis -1 became 3 at rank 4 and named no dim after a reshape to rank 3.
TEST_F(BaseLayerTest, NormalisedAxesFollowAReshapeToAnotherRank) {
    struct Case {
        LayerType type;
        std::shared_ptr<LayerParam> param;
        int inputs;
        int outputs;
        DimsVector at_rank_4;
        DimsVector at_rank_3;
    };
    auto arg_max = std::make_shared<ArgMaxOrMinLayerParam>();
    arg_max->mode = 1;
    arg_max->axis = -1;
    auto concat = std::make_shared<ConcatLayerParam>();
    concat->axis = -1;
    auto reduce = std::make_shared<ReduceLayerParam>();
    reduce->axes = {-1};
    auto top_k = std::make_shared<TopKLayerParam>();
    top_k->k = 2;
    auto split = std::make_shared<SplitVLayerParam>();
    split->axis = -1;
    split->slices_specified = false;
    auto gather = std::make_shared<GatherLayerParam>();
    gather->axis = -1;
    // The indices then come from a second input, which the loop below adds for this kind alone.
    gather->indices_in_resource = false;
    // The last dim is 6 at rank 4 and 24 at rank 3: concat of two inputs gives 12 and 48, a split
    // in two gives 3 and 12, and arg-max leaves 1. Top-k is given no axis, and its default lands
    // on the last dim at both ranks.
    const Case cases[] = {
        {LAYER_ARG_MAX_OR_MIN, arg_max, 1, 1, {2, 3, 4, 1}, {2, 3, 1}},
        {LAYER_CONCAT, concat, 2, 1, {2, 3, 4, 12}, {2, 3, 48}},
        {LAYER_REDUCE_SUM, reduce, 1, 1, {2, 3, 4}, {2, 3}},
        {LAYER_TOPK, top_k, 1, 2, {2, 3, 4, 2}, {2, 3, 2}},
        {LAYER_SPLITV, split, 1, 2, {2, 3, 4, 3}, {2, 3, 12}},
        {LAYER_GATHER, gather, 1, 1, {2, 3, 4, 2}, {2, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LayerHarness h(c.type, c.param);
        for (int i = 0; i < c.inputs; ++i) {
            h.AddInput({2, 3, 4, 6});
        }
        if (c.type == LAYER_GATHER) {
            h.AddInput({2}, DATA_TYPE_INT32, {0.0f, 1.0f});
        }
        for (int i = 0; i < c.outputs; ++i) {
            h.AddOutput();
        }
        ASSERT_EQ(h.Init(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.at_rank_4);
        for (int i = 0; i < c.inputs; ++i) {
            // [2, 3, 24] holds the same 144 values as [2, 3, 4, 6], so the input buffers still fit
            // at the Forward below. Gather's index input keeps its dims.
            h.input(i)->GetBlobDesc().dims = {2, 3, 24};
        }
        const Status status = h.Reshape();
        ASSERT_EQ(status, KRN_OK) << status.description();
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.at_rank_3);
        ASSERT_EQ(h.Forward(), KRN_OK);
    }
    // The model's records must read as they were given, negative axes and empty slices included,
    // because the next shape step starts from them again.
    EXPECT_EQ(arg_max->axis, -1);
    EXPECT_EQ(reduce->axes, std::vector<int>{-1});
    EXPECT_EQ(split->slices, std::vector<int>{});
}

}  // namespace
}  // namespace krni
