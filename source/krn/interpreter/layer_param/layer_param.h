#ifndef KRN_INTERPRETER_LAYER_PARAM_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_LAYER_PARAM_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace krni {

// Base of every layer's parameter record. The model reader fills these fields;
// subclasses add their own, with defaults set where they are declared.
struct LayerParam {
    virtual ~LayerParam() = default;

    // A new record of the same class with every field copied (sets deep,
    // shared pointers shared); empty when the copy cannot be made.
    virtual std::shared_ptr<LayerParam> Copy();

    // The layer's type text as its model names it ("Pooling", "Interp"); may
    // be empty in a record a graph pass made.
    std::string type;
    std::string name;
    bool quantized = false;
    // Signed: the ncnn coders use negative markers (-233).
    int64_t weight_data_size = 0;
    std::set<std::string> extra_config;
};

// Logs "dynamic cast to <class_name> failed" as the Copy of that class.
void LogCopyCastFailure(const char* class_name);

// The body of every record's Copy:
//     std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ConvLayerParam"); }
template <typename T>
std::shared_ptr<LayerParam> CopyLayerParam(const T& source, const char* class_name) {
    std::shared_ptr<LayerParam> copy = std::make_shared<T>();
    T* typed = dynamic_cast<T*>(copy.get());
    if (!typed) {
        LogCopyCastFailure(class_name);
        return nullptr;
    }
    *typed = source;
    return copy;
}

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_LAYER_PARAM_H_
