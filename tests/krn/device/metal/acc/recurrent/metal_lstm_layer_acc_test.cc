/*
 * Tests the Metal LSTM, which runs as two dispatches: the first multiplies the input by the
 * weights and writes gate values to a private scratch buffer, the second steps through the
 * sequence from that scratch and fills the three outputs. A helper builds a layer with drawn
 * inputs and constants, and the tests compare buffer lengths, bindings, grids and the record that
 * both dispatches share. The weights are uploaded once and kept over a Reshape, while scratch and
 * record follow the sequence length. The remaining tests expect Init to fail, with a given code
 * and message, for inputs, sizes or device limits that cannot work.
 */
#include "krn/device/metal/acc/recurrent/metal_lstm_layer_acc.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/metal_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::DispatchGrid;
using nimbo_test::MetalBindingHalves;
using nimbo_test::MetalDispatchProbe;
using nimbo_test::MetalLayerHarness;

// Direction is 0 for forward, 1 for reverse and 2 for both. Other values are passed on as they
// are, so that tests can see them refused.
std::shared_ptr<LSTMONNXLayerParam> LstmParamOf(int hidden, int direction) {
    auto param = std::make_shared<LSTMONNXLayerParam>();
    param->hidden_size = hidden;
    param->direction = direction;
    return param;
}

// An LSTM of T steps, Bt items, F features and H units with its constants W,
// R, B and, for `inputs` above 4, initial states (all float, drawn values);
// `weights` replaces W's values when given. The record may declare another
// hidden size than the constants have.
std::unique_ptr<MetalDispatchProbe> LstmProbe(int steps, int batch, int features, int hidden, int direction,
                                              size_t inputs = 4, std::vector<float> weights = {},
                                              int declared_hidden = -1) {
    // Any negative value means that the record declares the real hidden size. 0 is a value of its
    // own, used to declare a layer without units.
    auto probe = std::make_unique<MetalDispatchProbe>(
        LAYER_LSTMONNX, LstmParamOf(declared_hidden < 0 ? hidden : declared_hidden, direction));
    MetalLayerHarness* h = &probe->harness;
    // Only direction 2 doubles the constants. Values out of range, such as -1 and 3, get the sizes
    // of one direction, so nothing but the direction is wrong with them.
    const int d = direction == 2 ? 2 : 1;
    // Each blob is drawn from its own fixed seed, so runs repeat and no two of them hold the same
    // values.
    h->AddInput({steps, batch, features}, DATA_TYPE_FLOAT,
                nimbo_test::RandomFloats(static_cast<size_t>(steps * batch * features), 5));
    if (weights.empty()) {
        weights = nimbo_test::RandomFloats(static_cast<size_t>(d * 4 * hidden * features), 6, -0.5f, 0.5f);
    }
    // In input order: W, R, B, h0, c0. W and R have 4 rows per unit, one for each gate block. B
    // has 8 values per unit because it holds one set of biases for W and one for R.
    const std::vector<std::pair<DimsVector, std::vector<float>>> constants = {
        {{d, 4 * hidden, features}, weights},
        {{d, 4 * hidden, hidden},
         nimbo_test::RandomFloats(static_cast<size_t>(d * 4 * hidden * hidden), 7, -0.5f, 0.5f)},
        {{d, 8 * hidden}, nimbo_test::RandomFloats(static_cast<size_t>(d * 8 * hidden), 8)},
        {{d, batch, hidden}, nimbo_test::RandomFloats(static_cast<size_t>(d * batch * hidden), 9)},
        {{d, batch, hidden}, nimbo_test::RandomFloats(static_cast<size_t>(d * batch * hidden), 10)},
    };
    // The count includes X, hence i + 1: 4 inputs add W, R and B, 5 add h0 as well and 6 add c0
    // too.
    for (size_t i = 0; i + 1 < inputs && i < constants.size(); ++i) {
        const std::string name = "lstm_constant" + std::to_string(i);
        // The same name goes to the constant and to the input blob, which is how the layer finds
        // the data of an input that is constant. Tests that swap or erase a constant go by this
        // name.
        h->AddConstant(name, constants[i].first, DATA_TYPE_FLOAT, constants[i].second);
        h->AddInput(constants[i].first, DATA_TYPE_FLOAT, constants[i].second, name);
    }
    // The whole sequence, then the last hidden state, then the last cell state.
    for (int i = 0; i < 3; ++i) {
        h->AddOutput();
    }
    return probe;
}

TEST(MetalLstmTest, BidirectionalRecordScratchGridsAndThreadgroups) {
    auto probe = LstmProbe(10, 1, 32, 64, 2);
    MetalLayerHarness* h = &probe->harness;
    ASSERT_EQ(h->Init(), KRN_OK);
    // The input stays in plain NCHW order rather than in quads of channels. The outputs are half
    // precision although the input is declared float.
    EXPECT_EQ(h->input(0)->GetBlobDesc().data_format, DATA_FORMAT_NCHW);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(h->output(i)->GetBlobDesc().data_type, DATA_TYPE_HALF) << i;
    }
    std::vector<mtl_standin::Dispatch> dispatches = probe->Run();
    ASSERT_EQ(dispatches.size(), 2u);
    const mtl_standin::Dispatch& gates = dispatches[0];
    const mtl_standin::Dispatch& recurrence = dispatches[1];
    EXPECT_EQ(gates.kernel, "lstm_gates");
    EXPECT_EQ(recurrence.kernel, "lstm_forward");
    // seq_len, batch, feature_size, hidden_size, direction; reverse and both
    // state flags off; the rest zero.
    const std::vector<int32_t> record = {10, 1, 32, 64, 2, 0, 0};
    EXPECT_EQ(gates.buffers.at(3).Words(), record);
    EXPECT_EQ(recurrence.buffers.at(8).Words(), record);
    // Found through the binding of the first dispatch, then compared below with what the second
    // one reads.
    const std::shared_ptr<MTLBuffer> scratch = gates.buffers.at(2).buffer;
    // 10 steps x 1 item x 2 directions x 64 units x 4 gates x 2 bytes = 10240.
    EXPECT_EQ(scratch->length(), 10240u);
    EXPECT_EQ(scratch->resourceOptions(), MTLResourceStorageModePrivate);
    // W is stored in halves: 2 directions x 4 gates x 64 units x 32 features = 16384 values of 2
    // bytes.
    EXPECT_EQ(gates.buffers.at(1).buffer->length(), 16384u * 2);
    // One thread for each unit, and a depth of 10 steps x 2 directions = 20 for the single item.
    const MTLSize grid = DispatchGrid(gates);
    EXPECT_EQ(grid.width, 64u);
    EXPECT_EQ(grid.height, 1u);
    EXPECT_EQ(grid.depth, 20u);
    // A group has one thread for each hidden unit, and there is one group for each direction.
    // Steps do not appear in the grid, since each one needs the state left by the one before.
    EXPECT_EQ(recurrence.group_size.width, 64u);
    EXPECT_EQ(recurrence.group_size.height, 1u);
    EXPECT_EQ(recurrence.group_size.depth, 1u);
    EXPECT_EQ(recurrence.groups.width, 1u);
    EXPECT_EQ(recurrence.groups.height, 1u);
    EXPECT_EQ(recurrence.groups.depth, 2u);
    // One half for each unit, 64 x 2 = 128 bytes, at threadgroup index 0.
    EXPECT_EQ(recurrence.threadgroup_memory, (std::map<NSUInteger, NSUInteger>{{0, 128}}));
    // Without initial states the scratch stands at both state indices.
    EXPECT_EQ(recurrence.buffers.at(0).buffer, scratch);
    EXPECT_EQ(recurrence.buffers.at(1).buffer, scratch);
    EXPECT_EQ(recurrence.buffers.at(2).buffer, scratch);
    // The outputs are bound in reverse: cell state at 5, hidden state at 6, whole sequence at 7.
    EXPECT_EQ(recurrence.buffers.at(5).buffer, mtl_standin::Bridge<MTLBuffer>(h->output(2)->GetHandle().base));
    EXPECT_EQ(recurrence.buffers.at(6).buffer, mtl_standin::Bridge<MTLBuffer>(h->output(1)->GetHandle().base));
    EXPECT_EQ(recurrence.buffers.at(7).buffer, mtl_standin::Bridge<MTLBuffer>(h->output(0)->GetHandle().base));

    // A longer sequence: a new scratch and record, the same weights.
    const std::shared_ptr<MTLBuffer> weights = gates.buffers.at(1).buffer;
    h->SetInputDims(0, {12, 1, 32});
    ASSERT_EQ(h->Reshape(), KRN_OK);
    dispatches = probe->Run();
    ASSERT_EQ(dispatches.size(), 2u);
    EXPECT_EQ(dispatches[0].buffers.at(1).buffer, weights);
    // 12 steps x 2 directions x 64 units x 4 gates x 2 bytes = 12288.
    EXPECT_EQ(dispatches[0].buffers.at(2).buffer->length(), 12288u);
    EXPECT_EQ(dispatches[0].buffers.at(3).Words()[0], 12);
}

TEST(MetalLstmTest, DirectionAndStatesSetTheRecordsFlags) {
    struct Case {
        int direction;
        size_t inputs;
        std::vector<unsigned char> flags;  // reverse, has_init_h, has_init_c
    };
    // An initial hidden state without a cell state is ignored, as on the
    // other devices.
    const Case cases[] = {
        {1, 4, {1, 0, 0}},
        {0, 5, {0, 0, 0}},
        {2, 6, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << ", " << c.inputs << " inputs");
        auto probe = LstmProbe(3, 2, 5, 4, c.direction, c.inputs);
        MetalLayerHarness* h = &probe->harness;
        ASSERT_EQ(h->Init(), KRN_OK);
        const std::vector<mtl_standin::Dispatch> dispatches = probe->Run();
        ASSERT_EQ(dispatches.size(), 2u);
        // Read as bytes because the flags are single bytes: five 32-bit words take 20, the three
        // flags sit at 20 to 22, and the record is 28 bytes long.
        const std::vector<unsigned char> record = dispatches[1].buffers.at(8).Data();
        ASSERT_EQ(record.size(), 28u);
        EXPECT_EQ(std::vector<unsigned char>(record.begin() + 20, record.begin() + 23), c.flags);
        // A reverse pass still counts as one direction; the reverse flag alone tells it from a
        // forward one.
        EXPECT_EQ(dispatches[1].buffers.at(8).Words()[4], c.direction == 2 ? 2 : 1);
        // A state given is its own buffer of D x Bt x H halves.
        const std::shared_ptr<MTLBuffer> scratch = dispatches[0].buffers.at(2).buffer;
        // Index 1 takes the cell state and index 2 the hidden state, the opposite of the order of
        // the layer's inputs.
        const std::shared_ptr<MTLBuffer> c0 = dispatches[1].buffers.at(1).buffer;
        const std::shared_ptr<MTLBuffer> h0 = dispatches[1].buffers.at(2).buffer;
        // Flag and binding have to agree both ways: with the flag off, the scratch fills the slot.
        EXPECT_EQ(h0 != scratch, c.flags[1] == 1);
        EXPECT_EQ(c0 != scratch, c.flags[2] == 1);
        if (c.flags[1] == 1) {
            // 2 directions x 2 items x 4 units x 2 bytes = 32.
            EXPECT_EQ(h0->length(), static_cast<NSUInteger>((c.direction == 2 ? 2 : 1) * 2 * 4 * 2));
        }
    }
}

TEST(MetalLstmTest, GateBlocksOfAUnitArePackedSideBySide) {
    // One direction, H 1, F 2: W[block][j] = 10 * block + j.
    const std::vector<float> weights = {0, 1, 10, 11, 20, 21, 30, 31};
    auto probe = LstmProbe(1, 1, 2, 1, 0, 4, weights);
    MetalLayerHarness* h = &probe->harness;
    ASSERT_EQ(h->Init(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = probe->Run();
    ASSERT_EQ(dispatches.size(), 2u);
    // Packing turns the rows around: the four gate values for feature 0 come first, then the four
    // for feature 1, so the kernel can read one vector of four for each feature.
    EXPECT_EQ(MetalBindingHalves(dispatches[0].buffers.at(1)),
              (std::vector<float>{0.0f, 10.0f, 20.0f, 30.0f, 1.0f, 11.0f, 21.0f, 31.0f}));
}

TEST(MetalLstmTest, AHiddenSizeAboveTheThreadgroupLimitIsRefusedWhenMade) {
    // 64 units need 64 threads in one group, twice the limit of 32 set below.
    auto probe = LstmProbe(2, 1, 3, 64, 0);
    MetalLayerHarness* h = &probe->harness;
    // Before Init, which builds the pipelines: their limit is fixed then.
    mtl_standin::ScopedSettings settings;
    settings.SetMaxTotalThreadsPerThreadgroup(32);
    mtl_standin::ScopedRecorder recorder;
    const Status status = h->Init();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_NE(status.message().find("has hidden size 64, more units than a Metal thread group of 32 holds"),
              std::string::npos)
        << status.message();
    EXPECT_TRUE(recorder.dispatches().empty());
    // No encoder was opened either, so the refusal comes before any GPU work is begun.
    EXPECT_EQ(recorder.counts().encoders, 0u);
}

TEST(MetalLstmTest, InputsTheUploadsCannotReadFailReshape) {
    BlobFactory blobs;
    auto param = LstmParamOf(4, 0);
    // X, W and R with correct sizes for 4 units but no B, so it is the number of inputs that is
    // refused.
    std::vector<Blob*> three = {blobs.Make({2, 1, 3}), blobs.Make({1, 16, 3}), blobs.Make({1, 16, 4})};
    std::vector<Blob*> outputs = {blobs.Make({2, 1, 4}), blobs.Make({1, 1, 4}), blobs.Make({1, 1, 4})};
    Status status = nimbo_test::RunAcc(LAYER_LSTMONNX, param.get(), nullptr, three, outputs, DEVICE_METAL);
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "LSTM has invalid inputs");

    struct Case {
        const char* name;
        std::function<void(MetalLayerHarness&)> change;  // applied before Init
        int code;
        const char* message;
    };
    // Inputs of LstmProbe(2, 1, 3, 4, 0, 6): X, W, R, B, h0, c0.
    auto replace_constant = [](size_t index, DimsVector dims, DataType type) {
        return [=](MetalLayerHarness& h) {
            const std::string name = h.input(index)->GetBlobDesc().name;
            h.AddConstant(name, dims, type,
                          std::vector<float>(static_cast<size_t>(DimsVectorUtils::Count(dims)), 0.5f));
        };
    };
    // A wrong data type is a model error with a text for the buffer that failed. A W without
    // constant data is a layer error, because its blob exists but there is nothing to upload.
    const Case cases[] = {
        {"int8 c0", replace_constant(5, {1, 1, 4}, DATA_TYPE_INT8), KRNERR_MODEL_ERR,
         "lstm initial state DataType is not supported"},
        {"int32 R", replace_constant(2, {1, 16, 4}, DATA_TYPE_INT32), KRNERR_MODEL_ERR,
         "allocating buffer for lstm weight_hidden failed!"},
        {"int32 B", replace_constant(3, {1, 32}, DATA_TYPE_INT32), KRNERR_MODEL_ERR,
         "allocating buffer for lstm bias failed!"},
        {"W not constant", [](MetalLayerHarness& h) { h.constants.erase(h.input(1)->GetBlobDesc().name); },
         KRNERR_LAYER_ERR, "LSTM weights and states must be constant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto probe = LstmProbe(2, 1, 3, 4, 0, 6);
        MetalLayerHarness* h = &probe->harness;
        // Changed before Init, since that is where the constants are read.
        c.change(*h);
        status = h->Init();
        EXPECT_EQ(status, c.code);
        EXPECT_EQ(status.message(), c.message);
    }
    // Refused by the layer, for every device.
    for (int direction : {-1, 3}) {
        auto probe = LstmProbe(2, 1, 3, 4, direction);
        MetalLayerHarness* h = &probe->harness;
        status = h->Init();
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << direction;
        EXPECT_EQ(status.message(), "LSTMONNXLayer layer: direction " + std::to_string(direction) +
                                        " is not supported (0 forward, 1 reverse, 2 both)");
    }
    // Weights and states of other sizes than the record reads: the layer
    // refuses them before the uploads would.
    auto no_units_probe = LstmProbe(2, 1, 3, 4, 0, 4, {}, 0);
    MetalLayerHarness* no_units = &no_units_probe->harness;
    status = no_units->Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "LSTMONNXLayer layer: hidden size 0 is below 1");
    // W and h0 miss in opposite ways. [1, 16, 2] holds 32 values: too few for W, which needs 1 x
    // 16 x 3 = 48, and too many for h0, which needs 1 x 1 x 4 = 4.
    for (size_t index : {1, 4}) {
        auto probe = LstmProbe(2, 1, 3, 4, 0, 6);
        replace_constant(index, {1, 16, 2}, DATA_TYPE_FLOAT)(probe->harness);
        status = probe->harness.Init();
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << index;
        EXPECT_NE(status.message().find("(input " + std::to_string(index) + ") of dims [1, 16, 2] does not hold"),
                  std::string::npos)
            << status.message();
    }
}

TEST(MetalLstmTest, AScratchTheDeviceCannotMakeFailsReshape) {
    // The weights W stay well below the limit, 2 x 4 x 16 x 3 halves = 768 bytes, so they do not
    // trip it.
    auto probe = LstmProbe(8, 2, 3, 16, 2);
    MetalLayerHarness* h = &probe->harness;
    mtl_standin::ScopedSettings settings;
    // Below the 8 x 2 x 2 x 16 x 8 = 4096 bytes of scratch, the first buffer
    // of that size the acceleration asks for.
    settings.SetMaxBufferLength(4000);
    const Status status = h->Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    // The text is that of the device's own allocation, which tells this failure from the LSTM
    // messages for weights and bias.
    EXPECT_EQ(status.message(), "MetalDevice::Allocate failed");
}

}  // namespace
}  // namespace krni
