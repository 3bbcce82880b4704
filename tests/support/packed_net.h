#ifndef NIMBO_TESTS_SUPPORT_PACKED_NET_H_
#define NIMBO_TESTS_SUPPORT_PACKED_NET_H_

#include <functional>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {
struct NetStructure;
struct NetResource;
}  // namespace krni

// Free of GoogleTest, so that benchmarks and tools can pack models too.
namespace nimbo_test {

// Description and weights of a packed network.
struct PackedNet {
    std::string proto;
    std::string model;
};

// Packs any read network with the engine's own-format writer (version -1) or
// the second-format writer at the version (0 to 3) into `packed` (empty texts
// when the writer refuses); the writer's status.
krni::Status PackNet(krni::NetStructure& structure, krni::NetResource& resource, int version, PackedNet* packed);

// What PackNet writes of the description, with a model file of no weight
// record (which the writers refuse to write, 0x4001), for reading back a
// network without weights.
krni::Status PackDescription(krni::NetStructure& structure, krni::NetResource& resource, int version,
                             PackedNet* packed);

// PackNet with the second-format writer at its latest version; empty texts
// when it refuses.
PackedNet PackSecondFormat(krni::NetStructure& structure, krni::NetResource& resource);

// PackNet with the engine's own-format writer; empty texts when it refuses.
PackedNet PackOwnFormat(krni::NetStructure& structure, krni::NetResource& resource);

// Reads an ncnn pair (description text, weight bytes), gives its inputs the
// shapes (ncnn leaves them open) and packs it with the second-format writer;
// empty texts on any failure.
PackedNet PackNcnnSecondFormat(const std::string& param, const std::string& weights,
                               const krni::InputShapesMap& shapes);

// Reads a model of the type (description, weights) with the engine's reader,
// applies `edit` (none: the model as read) and writes it with the own-format
// writer into `written`: the first failure of the three. A model of no
// weight record, which the writer refuses, gets the writer's description and
// a model file of its constants alone.
krni::Status RewriteOwnFormat(krni::ModelType type, const std::string& description, const std::string& weights,
                              const std::function<krni::Status(krni::NetStructure&, krni::NetResource&)>& edit,
                              PackedNet* written);

// RewriteOwnFormat with network input `input` made a model constant of the
// values (at the input's own dims and data type, int32 values as Int32Of
// gives them): what the model computes when those values are known when the
// instance is made.
// 0x1000 when the model has no such input.
krni::Status FreezeInput(krni::ModelType type, const std::string& description, const std::string& weights,
                         const std::string& input, const std::vector<float>& values, PackedNet* frozen);

// RewriteOwnFormat with model constant `constant` made a network input of its
// dims and data type, whose values it gives in `values`: the model with those
// values arriving with every forward. 0x1000 for a constant other than float
// or int32, or without dims (a network input has dims).
krni::Status ThawConstant(krni::ModelType type, const std::string& description, const std::string& weights,
                          const std::string& constant, PackedNet* thawed, std::vector<float>* values);

// RewriteOwnFormat with model constant `constant` (float or int32) holding
// its values converted by value to `type` (BufferOf) in `retyped`, and in
// `twin` those converted values back in the constant's own type: what a kind
// that reads the retyped constant by value computes. 0x1000 for a constant
// other than float or int32.
krni::Status RetypeConstant(krni::ModelType type, const std::string& description, const std::string& weights,
                            const std::string& constant, krni::DataType to, PackedNet* retyped, PackedNet* twin);

// Reads a file whole; "" when it cannot be read.
std::string ReadFileBytes(const std::string& path);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_PACKED_NET_H_
