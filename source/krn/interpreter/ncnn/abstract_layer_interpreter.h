#ifndef KRN_INTERPRETER_NCNN_ABSTRACT_LAYER_INTERPRETER_H_
#define KRN_INTERPRETER_NCNN_ABSTRACT_LAYER_INTERPRETER_H_

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "krn/core/layer_type.h"
#include "krn/core/status.h"
#include "krn/interpreter/krn/serializer.h"
#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/interpreter/ncnn/ncnn_model_interpreter.h"
#include "krn/interpreter/ncnn/ncnn_param_utils.h"
#include "krn/interpreter/ncnn/serializer.h"
#include "krn/interpreter/net_structure.h"

namespace krni {
namespace ncnn {

// The coder of one ncnn layer name: parameter map -> engine layer type and
// LayerParam subclass, weight arrays -> LayerResource subclass. Coders are
// stateless; one object per registered name serves every model.
class AbstractLayerInterpreter {
public:
    // Sets `type` (left at 0 the reader refuses the layer) and may store a new
    // record in *param, which the caller then owns. A non-zero status refuses
    // the layer's options.
    virtual Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) = 0;

    // How many of the `listed` bottoms of a line the layer reads as its
    // operands, the first ones: all of them unless the parameters make the
    // rest no operands. The reader drops the rest from the layer's inputs.
    virtual size_t OperandBottoms(const ParamDict&, size_t listed) const { return listed; }

    // Reads exactly the layer's arrays from the current position; a coder of a
    // layer without weights reads nothing and leaves *resource untouched.
    virtual Status InterpretResource(Deserializer& deserializer, std::shared_ptr<LayerInfo> info,
                                     LayerResource** resource) = 0;

    // ncnn models are never written: both answer 0x3000.
    virtual Status SaveProto(std::ostream& output_stream, LayerParam* param) = 0;
    virtual Status SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) = 0;

    virtual ~AbstractLayerInterpreter() = default;
};

// File-scope registrar: creates one coder of class T for one ncnn name; the
// last registration for a name wins.
template <typename T>
class TypeLayerInterpreterRegister {
public:
    explicit TypeLayerInterpreterRegister(const std::string& ncnn_name) {
        NCNNModelInterpreter::RegisterLayerInterpreter(ncnn_name, new T());
    }
};

// Inside namespace krni::ncnn, at the foot of a coder's source file:
//     REGISTER_NCNN_LAYER_INTERPRETER(PoolingLayerInterpreter, Pooling);
// defines krni::ncnn::g_Pooling_layer_interpreter for the name "Pooling".
#define REGISTER_NCNN_LAYER_INTERPRETER(interpreter_class, ncnn_name) \
    TypeLayerInterpreterRegister<interpreter_class> g_##ncnn_name##_layer_interpreter(#ncnn_name)

// The layer's parameter record as T; null when the layer or its record is
// missing or of another class.
template <typename T>
T* LayerParamOf(const std::shared_ptr<LayerInfo>& info) {
    return info ? dynamic_cast<T*>(info->param.get()) : nullptr;
}

// What the write operations of every ncnn coder return.
inline Status RefuseNCNNSave() {
    return Status(KRNERR_LAYER_ERR, "OK");
}

}  // namespace ncnn
}  // namespace krni

#endif  // KRN_INTERPRETER_NCNN_ABSTRACT_LAYER_INTERPRETER_H_
