#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cross_device_rows.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"
#include "support/ncnn_net.h"
#include "support/packed_net.h"

// Every row of the cross-device table packed right after it is read, by the
// own-format writer and by the second-format writer at each of its versions,
// and read back: on the CPU device the pair read back computes what the row
// computes, at the row's dims and after each of its reshapes. What the README
// says cannot be packed is refused alike: a model of no weight record (0x4001;
// its description is read back with a model file of no record instead),
// in the formats that cannot hold them, inputs of fewer dims or of another
// type than float and, in the
// versions whose weight records hold no dims, a layer that reads the dims of
// a stored buffer (the row's DimsNotPacked, with the layer named). A row the CPU
// device refuses when the instance is made is refused with the same code
// after the round trip, unless the writer refuses it already; a row whose
// model cannot be read has nothing to pack.

namespace krni {
namespace {

using cross_device::NetRow;
using cross_device::Rows;
using cross_device::Step;
using nimbo_test::DeviceRun;
using nimbo_test::NcnnInstance;

// A writer and the model type its files are read back as.
struct Writer {
    const char* name;
    // -1: the own format; else the second format's version.
    int version;
    ModelType read_as;
    // Fewest dims an input may have in the format.
    size_t min_input_dims;
    // Whether its weight records hold dims.
    bool holds_dims;
    // Whether its input line holds the inputs' data types.
    bool holds_input_types;
};

const Writer kWriters[] = {
    {"own format", -1, MODEL_TYPE_KRN, 1, true, true},
    {"second format v0", 0, MODEL_TYPE_CORVNETV3, 4, false, false},
    {"second format v1", 1, MODEL_TYPE_CORVNETV3, 1, false, false},
    {"second format v2", 2, MODEL_TYPE_CORVNETV3, 4, false, false},
    {"second format v3", 3, MODEL_TYPE_CORVNETV3, 1, true, true},
};

bool HasInputOtherThanFloat(const NetStructure& structure) {
    for (const auto& type : structure.input_data_types) {
        if (structure.input_shapes.count(type.first) > 0 && type.second != DATA_TYPE_FLOAT) {
            return true;
        }
    }
    return false;
}

bool HasInputOfFewerDims(const NetStructure& structure, size_t dims) {
    for (const auto& input : structure.input_shapes) {
        if (input.second.size() < dims) {
            return true;
        }
    }
    return false;
}

std::string WeightsOf(const NetRow& row) {
    return row.weights.empty() ? nimbo_test::WeightBytes().Int(0).str() : row.weights;
}

// An instance of the model of `type` on the CPU device at the row's shapes,
// and its first run.
DeviceRun RunOnCpu(const NetRow& row, ModelType type, const std::string& description, const std::string& weights,
                   NcnnInstance* made) {
    *made = nimbo_test::CreateModelInstance(type, description, weights, DEVICE_NAIVE, row.precision, row.min_shapes,
                                            row.max_shapes);
    if (!made->instance) {
        DeviceRun run;
        run.status = made->status;
        return run;
    }
    return nimbo_test::ForwardEveryOutput(*made->instance, row.inputs);
}

bool HasWeightRecord(const NetResource& resource) {
    for (const auto& record : resource.layer_resources) {
        if (record.second) {
            return true;
        }
    }
    return false;
}

class PackRoundTripTest : public ::testing::TestWithParam<NetRow> {};

TEST_P(PackRoundTripTest, ReadsBackAsTheSameModel) {
    const NetRow& row = GetParam();
    NcnnInstance original;
    const DeviceRun expected = RunOnCpu(row, row.model_type, row.param, WeightsOf(row), &original);
    // What the original gives at each step: the reshape's code and the run.
    std::vector<std::pair<int, DeviceRun>> steps;
    if (original.instance && expected.status == KRN_OK) {
        for (const Step& step : row.steps) {
            const int code = step.shapes.empty() ? KRN_OK : original.instance->Reshape(step.shapes).code();
            steps.emplace_back(code, nimbo_test::ForwardEveryOutput(*original.instance, row.inputs));
        }
    }

    // A model of its own, packed before any instance is made of it; one the
    // reader refuses has nothing to pack.
    KRN read;
    ModelConfig config;
    config.model_type = row.model_type;
    config.params = {row.param, WeightsOf(row)};
    if (read.Init(config) != KRN_OK) {
        ASSERT_FALSE(original.instance);
        return;
    }
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        NetStructure& structure = *read.GetNetStructure();
        NetResource& resource = *read.GetNetResource();
        nimbo_test::PackedNet packed;
        Status status = nimbo_test::PackNet(structure, resource, writer.version, &packed);
        // Inputs of fewer dims than the format holds.
        if (HasInputOfFewerDims(structure, writer.min_input_dims)) {
            EXPECT_EQ(status, KRNERR_WRITE_FAILED) << status.description();
            continue;
        }
        // The writers refuse a model of no weight record (0x4001); its
        // description still says all there is of it, unless it has constants.
        if (!HasWeightRecord(resource) && status == KRNERR_ILLEGAL_MODEL) {
            if (!resource.constants.empty()) {
                continue;
            }
            status = nimbo_test::PackDescription(structure, resource, writer.version, &packed);
        }
        // Inputs of another type than float, where they would read back as
        // float (the rows hold no half filters).
        if (!writer.holds_input_types && HasInputOtherThanFloat(structure)) {
            EXPECT_EQ(status, KRNERR_WRITE_FAILED) << status.description();
            EXPECT_NE(status.message().find("which this format cannot declare (it reads back as float)"),
                      std::string::npos)
                << status.message();
            continue;
        }
        if (!writer.holds_dims && !row.dims_refusal.empty()) {
            EXPECT_EQ(status, KRNERR_WRITE_FAILED) << status.description();
            EXPECT_NE(status.message().find(row.dims_refusal), std::string::npos) << status.message();
            continue;
        }
        const bool refused = !original.instance || expected.status != KRN_OK;
        // A model the engine refuses may be one the writer refuses too.
        if (refused && status != KRN_OK) {
            continue;
        }
        ASSERT_EQ(status, KRN_OK) << status.description();

        NcnnInstance back;
        const DeviceRun run = RunOnCpu(row, writer.read_as, packed.proto, packed.model, &back);
        if (refused) {
            EXPECT_EQ(run.status.code(), expected.status.code())
                << "refused alike: " << expected.status.description() << " / " << run.status.description();
            continue;
        }
        ASSERT_EQ(run.status, KRN_OK) << run.status.description();
        EXPECT_EQ(nimbo_test::DescribeDisagreement(expected, run, DEVICE_NAIVE, row.precision), "");

        for (size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            if (!row.steps[i].shapes.empty()) {
                const Status reshaped = back.instance->Reshape(row.steps[i].shapes);
                EXPECT_EQ(reshaped.code(), steps[i].first) << reshaped.description();
            }
            const DeviceRun at_step = nimbo_test::ForwardEveryOutput(*back.instance, row.inputs);
            EXPECT_EQ(nimbo_test::DescribeDisagreement(steps[i].second, at_step, DEVICE_NAIVE, row.precision), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PackRoundTripTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<NetRow>& info) {
                             return cross_device::TestNameOf(info.param);
                         });

}  // namespace
}  // namespace krni
