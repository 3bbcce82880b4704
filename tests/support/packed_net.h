#ifndef NIMBO_TESTS_SUPPORT_PACKED_NET_H_
#define NIMBO_TESTS_SUPPORT_PACKED_NET_H_

#include <string>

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

// Reads a file whole; "" when it cannot be read.
std::string ReadFileBytes(const std::string& path);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_PACKED_NET_H_
