#ifndef TESTS_KRN_INTERPRETER_LAYER_CODER_TEST_HELPER_H_
#define TESTS_KRN_INTERPRETER_LAYER_CODER_TEST_HELPER_H_

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"

namespace krni {
namespace testing_coders {

// The registered coder of a layer type (the test fails when there is none).
inline AbstractLayerInterpreter* Coder(LayerType type) {
    auto& coders = ModelInterpreter::GetLayerInterpreterMap();
    auto found = coders.find(type);
    EXPECT_NE(found, coders.end()) << "no coder for layer type " << type;
    return found == coders.end() ? nullptr : found->second.get();
}

// Reads a layer line "<type> layer 1 1 in out <params>" through the coder of
// `type`; the record, if any, is returned through `param`.
inline Status ReadLine(LayerType type, const std::string& params, std::shared_ptr<LayerParam>& param) {
    std::vector<std::string> tokens = {"Type", "layer", "1", "1", "in", "out"};
    std::istringstream split(params);
    for (std::string token; split >> token;) {
        tokens.push_back(token);
    }
    LayerParam* raw = nullptr;
    Status status = Coder(type)->InterpretProto(tokens, 6, &raw);
    param.reset(raw);
    return status;
}

// The record of a line, viewed as its class; null when it is of another one.
template <typename T>
std::shared_ptr<T> ReadParam(LayerType type, const std::string& params) {
    std::shared_ptr<LayerParam> param;
    EXPECT_EQ(ReadLine(type, params, param), KRN_OK) << params;
    return std::dynamic_pointer_cast<T>(param);
}

// What SaveProto writes; "<refused>" when it fails.
inline std::string SavedLine(LayerType type, LayerParam* param) {
    std::ostringstream out;
    Status status = Coder(type)->SaveProto(out, param);
    return status == KRN_OK ? out.str() : "<refused>";
}

inline RawBuffer Buffer(DataType type, int bytes, DimsVector dims = {}) {
    RawBuffer buffer(bytes, dims);
    buffer.SetDataType(type);
    for (int i = 0; i < bytes; ++i) {
        buffer.data<char>()[i] = static_cast<char>(i * 7 + 1);
    }
    return buffer;
}

inline bool SameBytes(const RawBuffer& a, const RawBuffer& b) {
    if (a.GetBytesSize() != b.GetBytesSize() || a.GetDataType() != b.GetDataType() ||
        a.GetBufferDims() != b.GetBufferDims()) {
        return false;
    }
    return a.GetBytesSize() == 0 ||
           std::string(a.data<char>(), a.GetBytesSize()) == std::string(b.data<char>(), b.GetBytesSize());
}

// The raw-buffer records, written one after another.
inline std::string Records(const std::vector<RawBuffer>& records) {
    std::ostringstream out;
    Serializer serializer(out);
    for (const RawBuffer& record : records) {
        serializer.PutRaw(record);
    }
    return out.str();
}

// Reads one weight record of `type` from `bytes`; the rest of the stream is
// left to the caller.
struct ResourceReading {
    explicit ResourceReading(const std::string& bytes) : in(bytes), deserializer(in) {}
    Status Read(LayerType type) {
        LayerResource* raw = nullptr;
        Status status = Coder(type)->InterpretResource(deserializer, &raw);
        resource.reset(raw);
        return status;
    }
    std::istringstream in;
    Deserializer deserializer;
    std::shared_ptr<LayerResource> resource;
};

// The bytes SaveResource writes; "<refused>" when it fails.
inline std::string SavedResource(LayerType type, LayerParam* param, LayerResource* resource) {
    std::ostringstream out;
    Serializer serializer(out);
    Status status = Coder(type)->SaveResource(serializer, param, resource);
    return status == KRN_OK ? out.str() : "<refused>";
}

}  // namespace testing_coders
}  // namespace krni

#endif  // TESTS_KRN_INTERPRETER_LAYER_CODER_TEST_HELPER_H_
