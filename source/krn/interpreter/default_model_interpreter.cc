/*
 * Holds the model that a reader fills and copies it when the interpreter is copied. Construction
 * allocates one structure and one resource, both kept until destruction. Assignment replaces their
 * contents rather than the objects, so pointers obtained from the getters survive it.
 */
#include "krn/interpreter/default_model_interpreter.h"

#include <memory>

namespace krni {

namespace {

void CopyStructure(const NetStructure& source, NetStructure* target) {
    target->input_shapes     = source.input_shapes;
    target->input_data_types = source.input_data_types;
    target->outputs          = source.outputs;
    target->blobs            = source.blobs;
    target->model_type       = source.model_type;
    target->layers.clear();
    target->layers.reserve(source.layers.size());
    for (const auto& layer : source.layers) {
        if (!layer) {
            // A null layer keeps its slot, so layer indices match the source.
            target->layers.push_back(nullptr);
            continue;
        }
        auto copy = std::make_shared<LayerInfo>(*layer);
        if (layer->param) {
            auto param = layer->param->Copy();
            // Without a new record, the copy keeps the source's param pointer, which the LayerInfo
            // copy already took over.
            if (param) {
                copy->param = param;
            }
        }
        target->layers.push_back(copy);
    }
}

}  // namespace

DefaultModelInterpreter::DefaultModelInterpreter()
    : net_structure_(new NetStructure()), net_resource_(new NetResource()) {}

DefaultModelInterpreter::~DefaultModelInterpreter() {
    delete net_structure_;
    delete net_resource_;
}

// Delegating first allocates both objects, which the assignment then writes into.
DefaultModelInterpreter::DefaultModelInterpreter(const DefaultModelInterpreter& other)
    : DefaultModelInterpreter() {
    *this = other;
}

DefaultModelInterpreter& DefaultModelInterpreter::operator=(const DefaultModelInterpreter& other) {
    // On self-assignment, CopyStructure would clear the very layer list it is about to read.
    if (this != &other) {
        params_md5_ = other.params_md5_;
        CopyStructure(*other.net_structure_, net_structure_);
        *net_resource_ = *other.net_resource_;
    }
    return *this;
}

NetStructure* DefaultModelInterpreter::GetNetStructure() { return net_structure_; }

NetResource* DefaultModelInterpreter::GetNetResource() { return net_resource_; }

std::vector<std::string> DefaultModelInterpreter::GetParamsMd5() { return params_md5_; }

}  // namespace krni
