#ifndef TESTS_KRN_INTERPRETER_NCNN_NCNN_TEST_HELPER_H_
#define TESTS_KRN_INTERPRETER_NCNN_NCNN_TEST_HELPER_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/core/mat.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"
#include "krn/interpreter/ncnn/ncnn_model_interpreter.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/split_utils.h"

namespace krni {
namespace testing_ncnn {

// Little-endian bytes of an ncnn weight file.
class WeightBytes {
public:
    WeightBytes& Int(uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
        return *this;
    }
    WeightBytes& Floats(const std::vector<float>& values) {
        for (float value : values) {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            Int(bits);
        }
        return *this;
    }
    WeightBytes& Bytes(size_t count, char value) {
        bytes_.append(count, value);
        return *this;
    }
    const std::string& str() const { return bytes_; }

private:
    std::string bytes_;
};

// The registered coder of an ncnn layer name (a test failure when absent).
inline ncnn::AbstractLayerInterpreter* Coder(const std::string& name) {
    auto& coders = ncnn::NCNNModelInterpreter::GetLayerInterpreterMap();
    auto found = coders.find(name);
    EXPECT_NE(found, coders.end()) << name;
    return found == coders.end() ? nullptr : found->second.get();
}

// Runs the coder of `name` on a line's "id=value" pieces.
struct Proto {
    Proto(const std::string& name, const std::string& pieces) {
        std::vector<std::string> list;
        SplitUtils::SplitStr(pieces.c_str(), list, " ", true, true, false, false, false);
        ncnn::ParamDict dict;
        EXPECT_EQ(SplitUtils::SplitParamList(list, dict, "="), KRN_OK);
        auto* coder = Coder(name);
        if (!coder) {
            status = Status(KRNERR_INVALID_NETCFG, "nill interpreter");
            return;
        }
        LayerParam* raw = nullptr;
        status = coder->InterpretProto(name, dict, type, &raw);
        param.reset(raw);
    }
    template <typename T>
    T* As() {
        return dynamic_cast<T*>(param.get());
    }
    Status status;
    LayerType type = LAYER_NOT_SUPPORT;
    std::shared_ptr<LayerParam> param;
};

// Runs the coder of `name` on a line, then its weight step on `bytes`.
struct Weights {
    Weights(const std::string& name, const std::string& pieces, const std::string& bytes)
        : proto(name, pieces), in(bytes), deserializer(in) {
        info = std::make_shared<LayerInfo>();
        info->type = proto.type;
        info->param = proto.param;
        auto* coder = Coder(name);
        if (!coder) {
            status = Status(KRNERR_INVALID_NETCFG, "nill interpreter");
            return;
        }
        LayerResource* raw = nullptr;
        status = coder->InterpretResource(deserializer, info, &raw);
        resource.reset(raw);
    }
    template <typename T>
    T* As() {
        return dynamic_cast<T*>(resource.get());
    }
    // Bytes consumed so far (-1 once the stream failed).
    int64_t Read() { return static_cast<int64_t>(in.tellg()); }

    Proto proto;
    std::istringstream in;
    ncnn::Deserializer deserializer;
    std::shared_ptr<LayerInfo> info;
    Status status;
    std::shared_ptr<LayerResource> resource;
};

// An ncnn pair read through the engine facade and made an instance of on a
// device, as a user does. `status` holds the first failure (of reading, else
// of making the instance).
struct NcnnNet {
    NcnnNet(const std::string& param, const std::string& weights, DeviceType device,
            const InputShapesMap& shapes = InputShapesMap()) {
        ModelConfig model;
        model.model_type = MODEL_TYPE_NCNN;
        model.params = {param, weights};
        status = krn.Init(model);
        if (status != KRN_OK) {
            return;
        }
        NetworkConfig config;
        config.device_type = device;
        config.precision = PRECISION_HIGH;
        instance = krn.CreateInst(config, status, shapes);
    }

    // Output `output` in NCHW order for the NCHW float values of input
    // "data"; empty (and a test failure) when the run fails.
    std::vector<float> Run(const DimsVector& dims, std::vector<float> input, const std::string& output = "out") {
        EXPECT_NE(instance, nullptr) << status.description();
        if (!instance) {
            return {};
        }
        auto mat = std::make_shared<Mat>(DEVICE_NAIVE, NCHW_FLOAT, dims, input.data());
        EXPECT_EQ(instance->SetInputMat(mat, MatConvertParam(), "data"), KRN_OK);
        const Status forward = instance->Forward();
        EXPECT_EQ(forward, KRN_OK) << forward.description();
        std::shared_ptr<Mat> out;
        EXPECT_EQ(instance->GetOutputMat(out, MatConvertParam(), output), KRN_OK) << output;
        if (forward != KRN_OK || !out || !out->GetData()) {
            return {};
        }
        const float* data = static_cast<const float*>(out->GetData());
        return std::vector<float>(data, data + DimsVectorUtils::Count(out->GetDims()));
    }

    KRN krn;
    Status status;
    std::shared_ptr<Instance> instance;
};

}  // namespace testing_ncnn
}  // namespace krni

#endif  // TESTS_KRN_INTERPRETER_NCNN_NCNN_TEST_HELPER_H_
