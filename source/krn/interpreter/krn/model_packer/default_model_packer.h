#ifndef KRN_INTERPRETER_KRN_MODEL_PACKER_DEFAULT_MODEL_PACKER_H_
#define KRN_INTERPRETER_KRN_MODEL_PACKER_DEFAULT_MODEL_PACKER_H_

#include <string>

#include "krn/core/status.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"

namespace krni {

// Base of the writers: writes a model (structure and weights, both borrowed
// from the caller and never changed) to a description file and a binary file.
class DefaultModelPacker {
public:
    DefaultModelPacker(NetStructure* net_structure, NetResource* net_resource)
        : net_structure_(net_structure), net_resource_(net_resource) {}
    virtual ~DefaultModelPacker() = default;

    virtual Status Pack(std::string proto_path, std::string model_path) = 0;

    virtual NetStructure* GetNetStructure() { return net_structure_; }
    virtual NetResource* GetNetResource() { return net_resource_; }

protected:
    NetStructure* net_structure_;
    NetResource* net_resource_;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_KRN_MODEL_PACKER_DEFAULT_MODEL_PACKER_H_
