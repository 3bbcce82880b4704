#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "cross_device_rows.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/net_structure.h"
#include "support/half_storing_network.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"

// Small ncnn models run through the public API on the CPU device (0x0) and on
// each other device (the packed device 0x20, at the row's precision and at low
// precision, and the Metal device 0x1010): the device gives the CPU device's
// answer within the harness's judgement of it at that precision (the Metal
// device, in a row of inputs beyond halves, the answer of the CPU device
// storing halves as the Metal device does), or every
// device refuses the model with the row's status, or the row is a known gap
// of the device (kKnownGaps), which it refuses when the instance is made (a
// row every device refuses, with the gap's status there). A
// row with reshape steps also holds each size to a fresh CPU instance of that
// size. The rows are in cross_device_*_rows.cc (see cross_device_rows.h).

namespace krni {
namespace {

using cross_device::Data;
using cross_device::Net;
using cross_device::NetRow;
using cross_device::Rows;
using cross_device::Step;
using nimbo_test::DeviceRun;
using nimbo_test::NcnnInstance;
using nimbo_test::WeightBytes;

// Rows a device refuses when the instance is made while the CPU device
// computes them: what it cannot run, named, rather than a silent difference.
struct KnownGap {
    DeviceType device;
    // The row's name, or a prefix of the names ending in '*'.
    const char* row;
    int code;
    const char* message;
    const char* reason;
};

const KnownGap kKnownGaps[] = {
    {DEVICE_METAL, "eltwise sum of three inputs", KRNERR_LAYER_ERR, "invalid inputs count",
     "the broadcast kernels read two operands"},
    {DEVICE_METAL, "padding replicate", KRNERR_PARAM_ERR,
     "Metal Pad: layer pad pads by replicating edges, which no Metal kernel does", "no Metal kernel replicates edges"},
    {DEVICE_METAL, "LSTM with its weights as network inputs*", KRNERR_LAYER_ERR,
     "LSTM weights and states must be constant", "the weights are uploaded once, when the instance is made"},
    {DEVICE_ARM, "padding that crops", KRNERR_LAYER_ERR,
     "ARM Pad: layer pd crops (a negative pad), which no packed kernel does", "the packed kernels only add"},
    {DEVICE_METAL, "padding that crops", KRNERR_MODEL_ERR,
     "Metal Pad: layer pd crops (a negative pad), which no Metal kernel does", "the Metal kernels only add"},
    {DEVICE_ARM, "PadV2 of the batch", KRNERR_LAYER_ERR,
     "ARM PadV2: layer layer pads the batch, which no packed kernel does", "the packed kernels pad C, H and W"},
    {DEVICE_METAL, "PadV2 of the batch", KRNERR_MODEL_ERR,
     "Metal PadV2: layer layer pads the batch, which no Metal kernel does", "the Metal kernels pad C, H and W"},
    {DEVICE_ARM, "PadV2 of a 3-D input", KRNERR_LAYER_ERR,
     "ARM PadV2: layer layer pads an input of 3 dims, which no packed kernel does", "the packed kernels pad 4-D"},
    {DEVICE_METAL, "PadV2 of a 3-D input", KRNERR_MODEL_ERR,
     "Metal PadV2: layer layer pads an input of 3 dims, which no Metal kernel does", "the Metal kernels pad 4-D"},
    {DEVICE_METAL, "normalize by the largest value", KRNERR_LAYER_ERR,
     "Metal Normalize: layer layer divides by the largest value, which no Metal kernel computes",
     "the library has norms of order 1 and 2"},
    {DEVICE_ARM, "float cast to int8*", KRNERR_LAYER_ERR, "ARM Cast: float to int8 is not supported",
     "no packed kernel converts int8"},
    {DEVICE_ARM, "quantised permute*", KRNERR_LAYER_ERR,
     "layer zq7 (QuantizedPermute) has no int8 implementation on device 0x20",
     "the packed Permute moves float and int32"},
    {DEVICE_ARM, "quantised Sigmoid*", KRNERR_LAYER_ERR,
     "layer zq7 (QuantizedSigmoid) has no int8 implementation on device 0x20", "the packed Sigmoid computes float"},
    // Zero points the kernels take as 0.
    {DEVICE_ARM, "quantised convolution of an input*", KRNERR_LAYER_ERR,
     "layer cv (QuantizedConvolution): reads int8 blob data of zero point", "the packed convolutions read none"},
    {DEVICE_ARM, "quantised convolution of weights of zero point 1", KRNERR_LAYER_ERR,
     "ARM Convolution: layer cv holds int8 weights of zero point 1", "the packed convolutions read none"},
    {DEVICE_METAL, "float cast to int8*", KRNERR_LAYER_ERR, "Metal Cast: float to int8 is not supported",
     "no Metal kernel converts int8"},
    // An operand of fewer dims whose blocked layout is not the four-dim one it
    // broadcasts as: the Metal kernels read an operand by its widened dims.
    {DEVICE_METAL, "operand (1, W) *", KRNERR_LAYER_ERR,
     "Metal broadcast: layer op reads an operand of dims [1, 4] against an output of 4 dims, which no Metal kernel "
     "does",
     "the Metal kernels read an operand as four dims"},
    {DEVICE_METAL, "operand (H, W) *", KRNERR_LAYER_ERR,
     "Metal broadcast: layer op reads an operand of dims [3, 4] against an output of 4 dims, which no Metal kernel "
     "does",
     "the Metal kernels read an operand as four dims"},
    {DEVICE_METAL, "operand (C, H, W) *", KRNERR_LAYER_ERR,
     "Metal broadcast: layer op reads an operand of dims [2, 3, 4] against an output of 4 dims, which no Metal kernel "
     "does",
     "the Metal kernels read an operand as four dims"},
    {DEVICE_ARM, "adaptive average pooling", KRNERR_LAYER_ERR, "arm pooling does not support adaptive pooling",
     "the packed kernels pool fixed windows"},
    {DEVICE_METAL, "adaptive average pooling", KRNERR_LAYER_ERR,
     "Metal Pooling: layer op pools adaptively, which no Metal kernel does", "the Metal kernels pool fixed windows"},
    {DEVICE_METAL, "add of six dims", KRNERR_LAYER_ERR,
     "Metal broadcast: layer op computes an output of 6 dims, which no Metal kernel does",
     "the broadcast record holds five dims"},
    {DEVICE_METAL, "hard swish of an input of fewer dims than the gate", KRNERR_LAYER_ERR,
     "Metal HardSwish: layer layer reads input 0 of dims [3, 3] against an output of dims [1, 3, 3], which no Metal "
     "kernel does",
     "the Metal kernel reads input 0 at the output's extents"},
    {DEVICE_METAL, "strided slice v2 of no position of a constant, concatenated", KRNERR_PARAM_ERR,
     "layer c (Concat): RawBuffer2MetalBlob: constant s holds no element",
     "a Metal kernel loads no constant of no element"},
    // Int32 data of kinds the CPU device computes in int32 and the others
    // only in float; Metal's host adapter runs packed accelerations, which
    // have no int32 kernel of these kinds either.
    {DEVICE_ARM, "int32 arithmetic: *", KRNERR_LAYER_ERR, "has no int32 implementation on device 0x20",
     "no packed int32 kernel of the kind"},
    {DEVICE_METAL, "int32 arithmetic: *", KRNERR_LAYER_ERR, "has no int32 implementation on device 0x1010",
     "the Metal kernels compute halves"},
    // Int64 data moved by the kinds that only move values: the CPU device
    // moves it, the others compute no int64.
    {DEVICE_ARM, "int64 moves: *", KRNERR_LAYER_ERR, "has no int64 implementation on device 0x20",
     "the packed device computes no int64"},
    {DEVICE_METAL, "int64 moves: *", KRNERR_LAYER_ERR, "has no int64 implementation on device 0x1010",
     "the Metal device computes no int64"},
    {DEVICE_ARM, "LSTM with its weights as network inputs, an int32 initial state", KRNERR_LAYER_ERR,
     "layer layer (LSTMONNX): ARM LSTM not support data type", "the packed LSTM reads float states only"},
    // Int8 data without scales: neither device's converter fills it, nor
    // does a reformat of either lay it out for the layer that reads it.
    {DEVICE_ARM, "gather of an int8 input at stored indices", KRNERR_MODEL_ERR,
     "layer zq7 (Gather) reads network input data through a reformat the device cannot make",
     "no packed reformat of int8 without scales"},
    {DEVICE_METAL, "gather of an int8 input at stored indices", KRNERR_PARAM_ERR,
     "layer zq7 (Gather) reads network input data through a reformat the device cannot make",
     "the Metal device computes no int8"},
    // Int64 data, which only the CPU device computes: the packed device's
    // statement of the types it computes refuses the blob the layer writes.
    {DEVICE_ARM, "int64 table gathered at indices fed in", KRNERR_PARAM_ERR,
     "layer zq7 (Gather) writes blob out as int64, which no layer of device 0x20 computes",
     "the packed device computes no int64"},
    {DEVICE_METAL, "gather of a stored int32 table at fed indices", KRNERR_PARAM_ERR,
     "layer g (Gather): RawBuffer2MetalBlob: unsupported buffer data type: constant t holds int32, which no Metal "
     "kernel loads",
     "the Metal device loads float constants only"},
    {DEVICE_METAL, "int64 table gathered at indices fed in", KRNERR_MODEL_ERR,
     "layer zq7 (Gather): Gather resource is invalid", "the Metal Gather reads float tables"},
    // Kinds without an acceleration on the device, refused naming the layer
    // and its type.
    {DEVICE_ARM, "ConstantOfShape of a network input", KRNERR_LAYER_ERR,
     "layer cos (ConstantOfShape) has no implementation on device 0x20", "no packed ConstantOfShape"},
    {DEVICE_METAL, "ConstantOfShape of a network input", KRNERR_LAYER_ERR,
     "layer cos (ConstantOfShape) has no implementation on device 0x1010", "no Metal ConstantOfShape"},
    {DEVICE_ARM, "Range of a network input", KRNERR_LAYER_ERR, "layer r (Range) has no implementation on device 0x20",
     "no packed Range"},
    {DEVICE_METAL, "Range of a network input", KRNERR_LAYER_ERR,
     "layer r (Range) has no implementation on device 0x1010", "no Metal Range"},
    {DEVICE_ARM, "on the CPU device only*", KRNERR_LAYER_ERR, "has no implementation on device 0x20",
     "no packed acceleration of the kind"},
    {DEVICE_METAL, "on the CPU device only*", KRNERR_LAYER_ERR, "has no implementation on device 0x1010",
     "no Metal acceleration of the kind, and the host adapter runs packed accelerations only"},
    {DEVICE_METAL, "signed mul of divisor 0 over edge values", KRNERR_MODEL_ERR, "SignedMulLayerParam gamma=0",
     "the Metal kernel's record holds 1 / gamma"},
    {DEVICE_METAL, "concatenation of an empty range and an input", KRNERR_PARAM_ERR,
     "layer op (Concat): RawBuffer2MetalBlob: constant e holds no element", "a Metal blob holds an element at least"},
    {DEVICE_ARM, "LRN across channels", KRNERR_LAYER_ERR, "layer norm1 (LRN) has no implementation on device 0x20",
     "no packed LRN"},
    {DEVICE_ARM, "LRN of values whose squares leave float's range", KRNERR_LAYER_ERR,
     "layer layer (LRN) has no implementation on device 0x20", "no packed LRN"},
    {DEVICE_ARM, "LRN of a base whose power passes float's range", KRNERR_LAYER_ERR,
     "layer n (LRN) has no implementation on device 0x20", "no packed LRN"},
    // Rows every device refuses, the packed device for having no LRN.
    {DEVICE_ARM, "LRN of local size 0", KRNERR_LAYER_ERR, "layer lrn (LRN) has no implementation on device 0x20",
     "no packed LRN"},
    {DEVICE_ARM, "LRN of local size -3", KRNERR_LAYER_ERR, "layer lrn (LRN) has no implementation on device 0x20",
     "no packed LRN"},
    {DEVICE_ARM, "LRN of a scalar", KRNERR_LAYER_ERR, "layer lrn (LRN) has no implementation on device 0x20",
     "no packed LRN"},
    {DEVICE_ARM, "1-D max pooling SAME stride 2, round trip", KRNERR_LAYER_ERR,
     "layer layer (Pooling1D) has no implementation on device 0x20", "no packed 1-D pooling"},
    {DEVICE_METAL, "1-D max pooling SAME stride 2, round trip", KRNERR_LAYER_ERR,
     "layer layer (Pooling1D) has no implementation on device 0x1010",
     "no Metal 1-D pooling, and the host adapter runs packed accelerations only"},
    {DEVICE_ARM, "3-D convolution SAME stride 2, round trip", KRNERR_LAYER_ERR,
     "layer layer (Convolution3D) has no implementation on device 0x20", "no packed 3-D convolution"},
    {DEVICE_METAL, "3-D convolution SAME stride 2, round trip", KRNERR_LAYER_ERR,
     "layer layer (Convolution3D) has no implementation on device 0x1010",
     "no Metal 3-D convolution, and the host adapter runs packed accelerations only"},
    {DEVICE_ARM, "3-D average pooling SAME stride 2, round trip", KRNERR_LAYER_ERR,
     "layer layer (Pooling3D) has no implementation on device 0x20", "no packed 3-D pooling"},
    {DEVICE_METAL, "3-D average pooling SAME stride 2, round trip", KRNERR_LAYER_ERR,
     "layer layer (Pooling3D) has no implementation on device 0x1010",
     "no Metal 3-D pooling, and the host adapter runs packed accelerations only"},
    // A table of whole numbers other than int32 that a Gather reads as
    // indices: the devices that hold no such table refuse it first.
    {DEVICE_ARM, "gather at a gathered int64 table", KRNERR_PARAM_ERR,
     "layer g1 (Gather) writes blob ti as int64, which no layer of device 0x20 computes",
     "the packed device computes no int64"},
    {DEVICE_METAL, "gather at a gathered int*", KRNERR_PARAM_ERR,
     "layer g1 (Gather): RawBuffer2MetalBlob: unsupported buffer data type",
     "the Metal device loads float constants only"},
    {DEVICE_METAL, "stored int64 indices: *", KRNERR_PARAM_ERR,
     "layer zq7 (Gather): RawBuffer2MetalBlob: unsupported buffer data type: constant kr holds int64",
     "the Metal device loads float constants only"},
    {DEVICE_METAL, "the last row at an index computed from the dims*", KRNERR_PARAM_ERR,
     "layer zq7 (Gather): RawBuffer2MetalBlob: unsupported buffer data type",
     "the Metal device loads float constants only"},
    // Indices a Cast narrows, which the other devices do not narrow.
    {DEVICE_ARM, "gather at indices a Cast narrows to int8", KRNERR_LAYER_ERR,
     "ARM Cast: int32 to int8 is not supported", "no packed kernel converts int8"},
    {DEVICE_METAL, "gather at indices a Cast narrows to int8", KRNERR_LAYER_ERR,
     "Metal Cast: int32 to int8 is not supported", "no Metal kernel converts int8"},
    {DEVICE_METAL, "concat of a constant of no element*", KRNERR_PARAM_ERR,
     "layer zq7 (Concat): RawBuffer2MetalBlob: constant c holds no element", "a Metal blob holds an element at least"},
};

const KnownGap* KnownGapOf(const std::string& row, DeviceType device) {
    for (const KnownGap& gap : kKnownGaps) {
        const std::string name = gap.row;
        const bool prefix = !name.empty() && name.back() == '*';
        if (gap.device == device &&
            (prefix ? row.compare(0, name.size() - 1, name, 0, name.size() - 1) == 0 : row == name)) {
            return &gap;
        }
    }
    return nullptr;
}

// Where a row runs besides the CPU device: a device at the row's own
// precision, or at low precision (bfloat16 on the packed device).
struct Target {
    DeviceType device;
    bool low_precision;
    // Every blob stored as a half between layers (HalfStoringNetwork).
    bool stores_halves = false;
};

// The CPU device at the row's precision: the reference every target is held to.
const Target kReference = {DEVICE_NAIVE, false};
// The reference of the Metal device in a row of inputs beyond halves.
const Target kHalfStoringReference = {DEVICE_NAIVE, false, true};

const Target& ReferenceOf(const NetRow& row, const Target& target) {
    return row.beyond_halves && target.device == DEVICE_METAL ? kHalfStoringReference : kReference;
}

Precision PrecisionOf(const NetRow& row, const Target& target) {
    return target.low_precision ? PRECISION_LOW : row.precision;
}

// The first failure of creating an instance of the row on the target and
// forwarding it, or the outputs.
DeviceRun FirstRun(const NetRow& row, const Target& target, NcnnInstance* made) {
    const std::string weights = row.weights.empty() ? WeightBytes().Int(0).str() : row.weights;
    NetworkConfig config;
    config.device_type = target.device;
    config.precision = PrecisionOf(row, target);
    if (target.stores_halves) {
        config.network_type = nimbo_test::UseHalfStoringNetwork();
    }
    *made = nimbo_test::CreateModelInstance(row.model_type, row.param, weights, config, row.min_shapes, row.max_shapes);
    if (!made->instance) {
        DeviceRun run;
        run.status = made->status;
        return run;
    }
    return nimbo_test::ForwardEveryOutput(*made->instance, row.inputs);
}


const char* DeviceName(DeviceType device) {
    switch (device) {
        case DEVICE_NAIVE:
            return "CPU";
        case DEVICE_ARM:
            return "packed";
        case DEVICE_METAL:
            return "Metal";
        default:
            return "other";
    }
}

// What a device did with an instance the row expects it to refuse when made.
std::string MadeWhereRefusalExpected(const DeviceRun& run) {
    const std::string made = "made the instance where a refusal when it is made is expected, ";
    return run.status == KRN_OK ? made + "and its forward succeeded"
                                : made + "then its forward failed: " + run.status.description();
}

// The target in test names: the device, and the precision when it is low.
std::string TargetName(const Target& target) {
    const std::string device = DeviceName(target.device);
    if (target.stores_halves) {
        return device + "_storing_halves";
    }
    return target.low_precision ? device + "_at_low_precision" : device;
}

std::ostream& operator<<(std::ostream& out, const Target& target) {
    return out << TargetName(target);
}

// The outputs the row says every device gives after `steps` of its steps,
// held within the tolerance of the device `on` at the row's precision.
void ExpectGiven(const NetRow& row, size_t steps, const DeviceRun& run, const Target& on) {
    if (row.beyond_halves && (on.device == DEVICE_METAL || on.stores_halves)) {
        return;
    }
    const nimbo_test::DeviceJudgement judgement = nimbo_test::JudgementOf(on.device, PrecisionOf(row, on));
    for (const cross_device::GivenOutput& given : row.given) {
        if (given.after_steps != steps) {
            continue;
        }
        SCOPED_TRACE(TargetName(on) + "'s output " + given.blob);
        ASSERT_EQ(run.dims.count(given.blob), 1u);
        EXPECT_EQ(run.dims.at(given.blob), given.dims);
        if (!given.values.empty()) {
            EXPECT_EQ(nimbo_test::FirstDisagreement(given.values, run.outputs.at(given.blob), judgement.tolerance,
                                                    judgement.largest_held, row.signed_zeros),
                      -1)
                << ::testing::PrintToString(run.outputs.at(given.blob));
        }
    }
}

class CrossDeviceNcnnTest : public ::testing::TestWithParam<std::tuple<NetRow, Target>> {};

TEST_P(CrossDeviceNcnnTest, AgreesWithTheCpuDeviceOrAllRefuse) {
    const NetRow& row = std::get<0>(GetParam());
    const Target& target = std::get<1>(GetParam());
    const Target& reference = ReferenceOf(row, target);
    NcnnInstance naive, other;
    const DeviceRun naive_run = FirstRun(row, reference, &naive);
    const DeviceRun other_run = FirstRun(row, target, &other);
    // The instances the steps run: a known gap's steps still hold the CPU
    // device to fresh instances.
    std::vector<NcnnInstance*> running = {&naive, &other};
    const KnownGap* gap = KnownGapOf(row.name, target.device);
    if (gap && row.code == KRN_OK) {
        SCOPED_TRACE(gap->reason);
        ASSERT_EQ(naive_run.status, KRN_OK) << naive_run.status.description();
        EXPECT_FALSE(other.instance) << "refused when the instance is made";
        EXPECT_EQ(other_run.status.code(), gap->code) << other_run.status.description();
        EXPECT_NE(other_run.status.message().find(gap->message), std::string::npos) << other_run.status.description();
        running = {&naive};
    } else if (row.code != KRN_OK) {
        // An instance made is one that forwards, on the CPU device too: a
        // refusal comes when the instance is made. A device with a known gap
        // for the row refuses for the gap, which it finds first.
        EXPECT_FALSE(naive.instance) << TargetName(reference) << " " << MadeWhereRefusalExpected(naive_run);
        EXPECT_FALSE(other.instance) << TargetName(target) << " " << MadeWhereRefusalExpected(other_run);
        for (const DeviceRun* run : {&naive_run, &other_run}) {
            const bool for_gap = gap && run == &other_run;
            const std::string why = for_gap ? std::string(" (") + gap->reason + ")" : "";
            EXPECT_EQ(run->status.code(), for_gap ? gap->code : row.code) << run->status.description() << why;
            EXPECT_NE(run->status.message().find(for_gap ? gap->message : row.message), std::string::npos)
                << run->status.description() << why;
        }
        return;
    } else {
        ASSERT_EQ(naive_run.status, KRN_OK) << naive_run.status.description();
        ASSERT_EQ(other_run.status, KRN_OK) << other_run.status.description();
        EXPECT_EQ(nimbo_test::DescribeDisagreement(naive_run, other_run, target.device, PrecisionOf(row, target),
                                                   row.signed_zeros),
                  "");
    }
    ExpectGiven(row, 0, naive_run, reference);
    if (running.size() > 1) {
        ExpectGiven(row, 0, other_run, target);
    }

    InputShapesMap current = row.max_shapes;
    for (size_t i = 0; i < row.steps.size(); ++i) {
        const Step& step = row.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        for (NcnnInstance* made : running) {
            if (!step.shapes.empty()) {
                const Status status = made->instance->Reshape(step.shapes);
                EXPECT_EQ(status.code(), step.code) << status.description();
                EXPECT_NE(status.message().find(step.message), std::string::npos) << status.description();
            }
        }
        if (step.code == KRN_OK && !step.shapes.empty()) {
            current = step.shapes;
        }
        NcnnInstance fresh;
        NetRow at_size = row;
        at_size.min_shapes = at_size.max_shapes = current;
        const DeviceRun expected = FirstRun(at_size, reference, &fresh);
        ASSERT_EQ(expected.status, KRN_OK) << expected.status.description();
        for (NcnnInstance* made : running) {
            const Target& on = made == &naive ? reference : target;
            const DeviceRun run = nimbo_test::ForwardEveryOutput(*made->instance, row.inputs);
            ASSERT_EQ(run.status, KRN_OK) << run.status.description();
            EXPECT_EQ(
                nimbo_test::DescribeDisagreement(expected, run, on.device, PrecisionOf(row, on), row.signed_zeros), "")
                << TargetName(on);
            ExpectGiven(row, i + 1, run, on);
        }
    }
}

// Instances of one model own their records: neither a graph pass (the Split
// goes) nor a reshape of the first instance changes the engine's model or an
// instance created after it, on any device.
TEST(CrossDeviceNcnnInstancesTest, LaterInstanceHasTheModelsOwnShapes) {
    const std::string param = Net({"Input data 0 1 data 0=10 1=10 2=3", "Split split 1 1 data a",
                                   "Pooling pool 1 1 a out 0=0 1=3 2=2 3=1 5=0"});
    for (DeviceType device : {DEVICE_NAIVE, DEVICE_ARM, DEVICE_METAL}) {
        SCOPED_TRACE(DeviceName(device));
        NcnnInstance first = nimbo_test::CreateNcnnInstance(param, WeightBytes().Int(0).str(), device, PRECISION_HIGH,
                                                            Data(3, 7, 7), Data(3, 10, 10));
        ASSERT_TRUE(first.instance) << first.status.description();
        const DeviceRun initial = nimbo_test::ForwardEveryOutput(*first.instance);
        ASSERT_EQ(initial.status, KRN_OK);
        EXPECT_EQ(initial.dims.at("out"), (DimsVector{1, 3, 6, 6}));
        ASSERT_EQ(first.instance->Reshape(Data(3, 7, 7)), KRN_OK);
        const DeviceRun reshaped = nimbo_test::ForwardEveryOutput(*first.instance);
        ASSERT_EQ(reshaped.status, KRN_OK);
        EXPECT_EQ(reshaped.dims.at("out"), (DimsVector{1, 3, 4, 4}));

        NetworkConfig config;
        config.device_type = device;
        config.precision = PRECISION_HIGH;
        if (device == DEVICE_METAL) {
            config.library_path = {NIMBO_METAL_LIBRARY};
        }
        Status status;
        std::shared_ptr<Instance> second = first.krn->CreateInst(config, status);
        ASSERT_TRUE(second) << status.description();
        const DeviceRun own = nimbo_test::ForwardEveryOutput(*second);
        ASSERT_EQ(own.status, KRN_OK) << own.status.description();
        EXPECT_EQ(nimbo_test::DescribeDisagreement(initial, own, 0.0f), "");
        // The first instance still runs at its own size.
        EXPECT_EQ(nimbo_test::ForwardEveryOutput(*first.instance).dims.at("out"), (DimsVector{1, 3, 4, 4}));

        const NetStructure* model = first.krn->GetNetStructure();
        ASSERT_EQ(model->layers.size(), 2u);
        EXPECT_EQ(model->layers[0]->type, LAYER_SPLITING);
        const auto* pool = dynamic_cast<const PoolingLayerParam*>(model->layers[1]->param.get());
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->pads, (std::vector<int>{1, 1, 1, 1}));
        EXPECT_EQ(pool->kernels, (std::vector<int>{3, 3}));
    }
}

// An own-format edge PadV2 of data [1, 3, 4, 4] beside a Shape layer of it.
NetRow EdgePadV2BesideAShape() {
    NetRow row("edge PadV2 beside a Shape layer",
               nimbo_test::OwnDescription("1 3 1 4206624772", "data 4 1 3 4 4 0", "out",
                                          {"Shape sh 1 1 data s", "PadV2 pd 1 1 data out 4 0 0 1 2 0 0 2 1 2"}),
               nimbo_test::OwnModel(0));
    row.model_type = MODEL_TYPE_KRN;
    return row;
}

// Pads and a hard swish of five dims the CPU routines lack while another
// device's kernels compute them: each device refuses the instance when it is
// made, naming the layer, or makes one that forwards.
TEST(CrossDeviceNcnnInstancesTest, WhatTheCpuDeviceLacksIsRefusedWhenMade) {
    struct Expected {
        DeviceType device;
        const char* refusal;  // null: made, and it forwards
    };
    const struct {
        NetRow row;
        std::vector<Expected> devices;
    } cases[] = {
        {NetRow("reflect padding of the channels",
                Net({"Input data 0 1 data 0=4 1=4 2=3", "Padding pd 1 1 data o 0=1 4=2 7=1 8=2"})),
         {{DEVICE_NAIVE, "CPU Pad: layer pd pads channels by mirroring, which the CPU device does not"},
          {DEVICE_ARM, "ARM Pad: layer pd pads channels by mirroring, which no packed kernel does"},
          {DEVICE_METAL, nullptr}}},
        {cross_device::OwnLayerRow("edge PadV2", {1, 3, 4, 4}, "PadV2", "4 0 0 1 2 0 0 2 1 2"),
         {{DEVICE_NAIVE, "CPU PadV2: layer layer pads by repeating edges, which the CPU device does not"},
          {DEVICE_ARM, nullptr},
          {DEVICE_METAL, "Metal PadV2: layer layer pads by replicating edges, which no Metal kernel does"}}},
        // A Shape layer sends every instance through a folding run on the CPU
        // device first, which only learns the pad's shapes.
        {EdgePadV2BesideAShape(),
         {{DEVICE_NAIVE, "CPU PadV2: layer pd pads by repeating edges, which the CPU device does not"},
          {DEVICE_ARM, nullptr}}},
        {cross_device::OwnLayerRow("hard swish of five dims", {1, 2, 3, 2, 2}, "HardSwish", "3 1"),
         {{DEVICE_NAIVE, "CPU HardSwish: layer layer reads blob data of 5 dims, which the CPU device does not"},
          {DEVICE_ARM, nullptr},
          {DEVICE_METAL, "layer layer (HardSwish): MetalHardSwishLayerAcc: more than four dims not supported"}}},
    };
    for (const auto& c : cases) {
        for (const Expected& expected : c.devices) {
            SCOPED_TRACE(c.row.name + " on " + DeviceName(expected.device));
            NcnnInstance made;
            const DeviceRun run = FirstRun(c.row, Target{expected.device, false}, &made);
            if (!expected.refusal) {
                EXPECT_EQ(run.status, KRN_OK) << run.status.description();
                continue;
            }
            EXPECT_FALSE(made.instance) << MadeWhereRefusalExpected(run);
            EXPECT_NE(run.status, KRN_OK);
            EXPECT_EQ(run.status.message(), expected.refusal);
        }
    }
}

// A device storing halves gives an infinity beyond their range, so such a
// finite reference is set aside; an infinity of the reference must meet the
// same infinity.
TEST(DeviceJudgementTest, InfinityMeetsTheSameInfinityWhereHalvesAreStored) {
    const nimbo_test::DeviceJudgement half = nimbo_test::JudgementOf(DEVICE_METAL, PRECISION_HIGH);
    const float inf = INFINITY;
    const struct {
        std::vector<float> expected;
        std::vector<float> actual;
        int64_t first_bad;
    } cases[] = {
        {{1.0f, -inf, inf}, {1.0f, -inf, inf}, -1},
        {{1.0f, -inf, inf}, {1.0f, 0.0f, NAN}, 1},
        {{1.0f, inf}, {1.0f, -inf}, 1},
        {{1.0f, inf}, {1.0f, 65504.0f}, 1},
        {{1.0f, 1e6f, -1e6f}, {1.0f, inf, -inf}, -1},
        {{1.0f, 1e6f}, {1.0f, NAN}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nimbo_test::FirstDisagreement(c.expected, c.actual, half.tolerance, half.largest_held), c.first_bad)
            << ::testing::PrintToString(c.expected) << " vs " << ::testing::PrintToString(c.actual);
    }
}

// A row that asks it holds a zero to the zero of its sign (its reciprocal
// is an infinity of that sign); a value near zero is still judged by the
// tolerance, and other rows take either zero.
TEST(DeviceJudgementTest, ZerosKeepTheirSignWhereTheRowAsks) {
    const float tolerance = nimbo_test::DeviceTolerance(false);
    EXPECT_EQ(nimbo_test::FirstDisagreement({1.0f, -0.0f, 0.0f}, {1.0f, -0.0f, 0.0f}, tolerance, INFINITY, true), -1);
    EXPECT_EQ(nimbo_test::FirstDisagreement({1.0f, -0.0f}, {1.0f, 0.0f}, tolerance, INFINITY, true), 1);
    EXPECT_EQ(nimbo_test::FirstDisagreement({0.0f, 1.0f}, {-0.0f, 1.0f}, tolerance, INFINITY, true), 0);
    EXPECT_EQ(nimbo_test::FirstDisagreement({1e-9f, -1e-9f}, {-0.0f, 0.0f}, tolerance, INFINITY, true), -1);
    EXPECT_EQ(nimbo_test::FirstDisagreement({1.0f, -0.0f}, {1.0f, 0.0f}, tolerance), -1);
}

// A run of one output, "out", of the values.
DeviceRun RunOf(const std::vector<float>& values) {
    DeviceRun run;
    run.outputs["out"] = values;
    run.dims["out"] = {static_cast<int>(values.size())};
    return run;
}

// Halves are excused element by element: where the CPU device's own output
// moves as far when the inputs move by a half's rounding. A Floor that
// computes ceil is found beside an input near an integer, whose moved runs
// move that one element (the whole model was excused before).
TEST(DeviceJudgementTest, HalvesAreExcusedOnlyWhereTheirRoundingMovesTheOutput) {
    const nimbo_test::DeviceJudgement half = nimbo_test::JudgementOf(DEVICE_METAL, PRECISION_HIGH);
    const std::vector<float> inputs = {1.9995f, 0.3f, 1.5f, -0.7f};
    // The CPU device's floor of the inputs moved by `step` of themselves.
    auto floors = [&](float step) {
        std::vector<float> out;
        for (float v : inputs) out.push_back(std::floor(v + v * step));
        return RunOf(out);
    };
    const DeviceRun cpu = floors(0.0f);
    const std::vector<DeviceRun> moved = {floors(1.0f / 1024.0f), floors(-1.0f / 1024.0f)};
    ASSERT_NE(nimbo_test::DescribeDisagreement(cpu, moved[0], half.tolerance), "") << "the CPU output moves";
    // 1.9995 rounds to the half 2 (or to 1.999) and floors to 2 (or to 1).
    EXPECT_EQ(nimbo_test::DescribeDisagreementBeside(cpu, moved, RunOf({2, 0, 1, -1}), half.tolerance), "");
    EXPECT_EQ(nimbo_test::DescribeDisagreementBeside(cpu, moved, RunOf({1, 0, 1, -1}), half.tolerance), "");
    std::vector<float> ceils;
    for (float v : inputs) ceils.push_back(std::ceil(v));
    EXPECT_NE(nimbo_test::DescribeDisagreementBeside(cpu, moved, RunOf(ceils), half.tolerance).find("element 1:"),
              std::string::npos);

    // A chain that amplifies the rounding (a tangent near its pole) may land
    // anywhere between the CPU run and a moved one; a moved run that failed
    // excuses nothing.
    DeviceRun failed;
    failed.status = Status(KRNERR_PARAM_ERR, "failed");
    const struct {
        std::vector<DeviceRun> moved;
        std::vector<float> metal;
        bool found;
    } cases[] = {
        {{RunOf({30, 1})}, {20, 1}, false},    {{RunOf({30, 1})}, {30, 1}, false},
        {{RunOf({30, 1}), RunOf({5, 1})}, {7, 1}, false},
        {{RunOf({30, 1})}, {31, 1}, true},     {{RunOf({30, 1})}, {9, 1}, true},
        {{RunOf({30, 1})}, {20, 2}, true},     {{failed}, {20, 1}, true},
        {{RunOf({30, 1, 1})}, {20, 1}, true},
    };
    for (const auto& c : cases) {
        const std::string found = nimbo_test::DescribeDisagreementBeside(RunOf({10, 1}), c.moved, RunOf(c.metal),
                                                                         half.tolerance, half.largest_held);
        EXPECT_EQ(found.empty(), !c.found) << ::testing::PrintToString(c.metal) << ": " << found;
    }
}

// Every row on the packed and Metal devices at its own precision, and on the
// packed device at low precision (bfloat16 where a layer serves it).
INSTANTIATE_TEST_SUITE_P(Rows, CrossDeviceNcnnTest,
                         ::testing::Combine(::testing::ValuesIn(Rows()),
                                            ::testing::Values(Target{DEVICE_ARM, false}, Target{DEVICE_METAL, false},
                                                              Target{DEVICE_ARM, true})),
                         [](const ::testing::TestParamInfo<std::tuple<NetRow, Target>>& info) {
                             return cross_device::TestNameOf(std::get<0>(info.param)) + "_on_" +
                                    TargetName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace krni
