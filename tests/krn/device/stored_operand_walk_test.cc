#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/krn/model_interpreter.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/layer/layer_data_types.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"

// A walk of every kind whose own-format record stores one of its operands (a
// binary layer's or comparison's constant, a matrix product's weight): with
// float or int32 data and a stored float, half or int32 operand, each device
// computes it by value, as the twin whose operand is stored in the data's
// type, or refuses it when the instance is made, naming the layer and, where
// the types are the cause, the types both truly hold.

namespace krni {
namespace {

using nimbo_test::DeviceRun;
using nimbo_test::NcnnInstance;

// The kinds whose coder reads a record holding a stored operand.
std::vector<LayerType> KindsStoringAnOperand() {
    std::vector<LayerType> kinds;
    for (const auto& entry : ModelInterpreter::GetLayerInterpreterMap()) {
        std::stringstream stream;
        Serializer serializer(stream);
        serializer.PutRaw(nimbo_test::FloatBuffer({1.0f}, {1}));
        Deserializer deserializer(stream);
        LayerResource* read = nullptr;
        const Status status = entry.second->InterpretResource(deserializer, &read);
        const std::unique_ptr<LayerResource> resource(read);
        if (status == KRN_OK && (dynamic_cast<EltwiseLayerResource*>(read) || dynamic_cast<MatMulLayerResource*>(read))) {
            kinds.push_back(entry.first);
        }
    }
    return kinds;
}

RawBuffer StoredOperand(DataType type, const std::vector<float>& values, const DimsVector& dims) {
    if (type == DATA_TYPE_INT32) {
        return nimbo_test::Int32Buffer(std::vector<int32_t>(values.begin(), values.end()), dims);
    }
    return type == DATA_TYPE_HALF ? nimbo_test::HalfBuffer(values, dims) : nimbo_test::FloatBuffer(values, dims);
}

struct Model {
    std::string description;
    std::string weights;
};

// Layer zq7 of the kind over data [3, 3] of `data`, its second operand
// stored as [3, 1] of `stored`: values an int32, a half and a float hold
// alike, whose int32 bits are no such floats.
Model StoredOperandModel(const std::string& kind, DataType data, DataType stored) {
    const RawBuffer operand = StoredOperand(stored, {2.0f, 1.0f, -3.0f}, {3, 1});
    Model model;
    model.description = nimbo_test::OwnDescription("1 3 1 4206624772", "data 2 3 3 " + std::to_string(data), "out",
                                                   {kind + " zq7 1 1 data out 1"});
    model.weights = nimbo_test::OwnModel(1, [&](Serializer& s) {
        nimbo_test::PutLayerHeader(s, kind, "zq7");
        s.PutRaw(operand);
    });
    return model;
}

struct Target {
    DeviceType device;
    Precision precision;
};

const Target kTargets[] = {{DEVICE_NAIVE, PRECISION_HIGH},
                           {DEVICE_ARM, PRECISION_HIGH},
                           {DEVICE_ARM, PRECISION_LOW},
                           {DEVICE_METAL, PRECISION_HIGH}};

DeviceRun RunOn(const Model& model, const Target& target, const nimbo_test::NamedValues& inputs, bool* made) {
    const NcnnInstance instance = nimbo_test::CreateModelInstance(MODEL_TYPE_KRN, model.description, model.weights,
                                                                  target.device, target.precision);
    *made = instance.instance != nullptr;
    if (!*made) {
        DeviceRun run;
        run.status = instance.status;
        return run;
    }
    return nimbo_test::ForwardEveryOutput(*instance.instance, inputs);
}

TEST(StoredOperandWalkTest, EveryKindComputesAStoredOperandByValueOrIsRefusedNamingTheTypes) {
    const std::vector<LayerType> kinds = KindsStoringAnOperand();
    bool walked_add = false;
    for (LayerType type : kinds) {
        const std::string kind = OwnFormatTypeText(type);
        if (kind.empty()) continue;
        walked_add = walked_add || type == LAYER_ADD;
        for (DataType data : {DATA_TYPE_FLOAT, DATA_TYPE_INT32}) {
            const nimbo_test::NamedValues inputs = {
                {"data", data == DATA_TYPE_FLOAT ? std::vector<float>{0.5f, 1.0f, 2.0f, 3.0f, -1.0f, -2.5f, 4.0f, -3.0f, 0.0f}
                                                 : std::vector<float>{3, 0, 2, 5, 1, -4, -3, -4, 2}}};
            // The twin stores the operand in the data's type.
            const Model twin = StoredOperandModel(kind, data, data);
            for (DataType stored : {DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_TYPE_INT32}) {
                const Model model = StoredOperandModel(kind, data, stored);
                const std::string case_text = kind + " of " + DataTypeText(data) + " data and a stored " +
                                              DataTypeText(stored) + " operand";
                // Computes by value beside data of its class, and an int32
                // operand beside float data; not a float one beside int32.
                const bool by_value = data == DATA_TYPE_FLOAT || stored == DATA_TYPE_INT32;
                bool twin_made = false;
                const DeviceRun expected = RunOn(twin, kTargets[0], inputs, &twin_made);
                for (const Target& target : kTargets) {
                    SCOPED_TRACE(case_text + " on device " + std::to_string(target.device) +
                                 (target.precision == PRECISION_LOW ? " at low precision" : ""));
                    bool made = false;
                    const DeviceRun run = RunOn(model, target, inputs, &made);
                    bool twin_made_here = false;
                    RunOn(twin, target, inputs, &twin_made_here);
                    if (!made) {
                        const std::string message = run.status.description();
                        EXPECT_NE(message.find("layer zq7 ("), std::string::npos) << message;
                        if (message.find("in one type") != std::string::npos) {
                            EXPECT_NE(message.find("holds " + DataTypeText(data) + ", its "), std::string::npos)
                                << message;
                            EXPECT_NE(message.find(" " + DataTypeText(stored)), std::string::npos) << message;
                        }
                        // A device that computes the twin reads the operand
                        // converted before it sees it.
                        EXPECT_FALSE(by_value && twin_made_here) << message;
                        continue;
                    }
                    EXPECT_TRUE(by_value);
                    ASSERT_TRUE(twin_made);
                    EXPECT_EQ(run.status, KRN_OK) << run.status.description();
                    EXPECT_EQ(nimbo_test::DescribeDisagreement(expected, run, target.device, target.precision), "");
                }
            }
        }
    }
    EXPECT_TRUE(walked_add) << "no kind's coder read a stored constant";
}

}  // namespace
}  // namespace krni
