#ifndef KRN_INTERPRETER_KRN_LAYER_INTERPRETER_SCATTER_RESOURCE_CODING_H_
#define KRN_INTERPRETER_KRN_LAYER_INTERPRETER_SCATTER_RESOURCE_CODING_H_

#include "krn/core/macro.h"
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"

namespace krni {

// The weight entry of Scatter and ScatterND (resource classes T with
// `indices` and `updates`): per buffer one flag byte, and when it is non-zero
// the raw-buffer record. A flag that cannot be read counts as 0.
template <typename T>
Status ReadScatterResource(Deserializer& deserializer, LayerResource** resource) {
    auto* r = new T();
    *resource = r;
    if (deserializer.GetBool()) {
        deserializer.GetRaw(r->indices);
    }
    if (deserializer.GetBool()) {
        deserializer.GetRaw(r->updates);
    }
    return Status();
}

// Writes what ReadScatterResource reads. A buffer is written when it holds
// bytes, whether or not it carries dims (older records have none). Nothing is
// written for a missing resource or one of another class.
template <typename T>
Status SaveScatterResource(Serializer& serializer, LayerParam* param, LayerResource* resource) {
    if (!param) {
        LOGE("invalid layer param");
        return Status(KRNERR_NULL_PARAM, "invalid layer param");
    }
    auto* r = dynamic_cast<T*>(resource);
    if (!r) {
        return Status();
    }
    // Stored indices are read by their dims (the updates always come from
    // an input).
    if (r->indices.GetBytesSize() > 0) {
        RETURN_ON_NEQ(CheckDimsKept(serializer, r->indices, "stored indices"), KRN_OK);
    }
    for (const RawBuffer* buffer : {&r->indices, &r->updates}) {
        const bool present = buffer->GetBytesSize() > 0;
        serializer.PutBool(present);
        if (present) {
            serializer.PutRaw(*buffer);
        }
    }
    return Status();
}

}  // namespace krni

#endif  // KRN_INTERPRETER_KRN_LAYER_INTERPRETER_SCATTER_RESOURCE_CODING_H_
