/*
 * Lets the tests run one layer's ncnn coder without a whole model file. Coder looks it up in the
 * interpreter's registry, Proto feeds it the parsed pieces of a line, and Weights goes on to its
 * weight step with the type and param that Proto produced. Both keep the status and own the
 * result, which As gives out as a typed pointer that lives no longer than the helper.
 */
#ifndef TESTS_KRN_INTERPRETER_NCNN_NCNN_TEST_HELPER_H_
#define TESTS_KRN_INTERPRETER_NCNN_NCNN_TEST_HELPER_H_

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"
#include "krn/interpreter/ncnn/ncnn_model_interpreter.h"
#include "krn/utils/split_utils.h"
#include "support/ncnn_net.h"

namespace krni {
namespace testing_ncnn {

using nimbo_test::WeightBytes;

// The registered coder of an ncnn layer name (a test failure when absent).
inline ncnn::AbstractLayerInterpreter* Coder(const std::string& name) {
    auto& coders = ncnn::NCNNModelInterpreter::GetLayerInterpreterMap();
    auto found = coders.find(name);
    EXPECT_NE(found, coders.end()) << name;
    // The map keeps ownership, so callers must not delete the coder.
    return found == coders.end() ? nullptr : found->second.get();
}

// Runs the coder of `name` on a line's "id=value" pieces.
struct Proto {
    Proto(const std::string& name, const std::string& pieces) {
        std::vector<std::string> list;
        SplitUtils::SplitStr(pieces.c_str(), list, " ", true, true, false, false, false);
        ncnn::ParamDict dict;
        // A fatal ASSERT cannot be used in a constructor, because it returns a value-less
        // statement from the function, so a bad line is recorded and the run goes on.
        EXPECT_EQ(SplitUtils::SplitParamList(list, dict, "="), KRN_OK);
        auto* coder = Coder(name);
        if (!coder) {
            status = Status(KRNERR_INVALID_NETCFG, "nill interpreter");
            return;
        }
        LayerParam* raw = nullptr;
        status = coder->InterpretProto(name, dict, type, &raw);
        // Ownership is taken whatever the status says. If the coder left the pointer null, As
        // gives null too.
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
    // Members are built in the order they are declared, so the stream must stay above the
    // deserializer that is constructed on it.
    std::istringstream in;
    ncnn::Deserializer deserializer;
    std::shared_ptr<LayerInfo> info;
    Status status;
    std::shared_ptr<LayerResource> resource;
};

}  // namespace testing_ncnn
}  // namespace krni

#endif  // TESTS_KRN_INTERPRETER_NCNN_NCNN_TEST_HELPER_H_
