#ifndef NIMBO_TESTS_SUPPORT_PACKED_NET_H_
#define NIMBO_TESTS_SUPPORT_PACKED_NET_H_

#include <string>

#include "krn/core/common.h"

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

// Packs any read network with the second-format writer; empty texts when the
// writer refuses it. Type texts of other formats are renamed to ones the
// second format knows for the same layer type.
PackedNet PackSecondFormat(krni::NetStructure& structure, krni::NetResource& resource);

// The same with the engine's own-format writer.
PackedNet PackOwnFormat(krni::NetStructure& structure, krni::NetResource& resource);

// Reads an ncnn pair (description text, weight bytes), gives its inputs the
// shapes (ncnn leaves them open), drops the layers the engine removes before
// building (ncnn Split) and packs the rest; empty texts on any failure.
PackedNet PackNcnnSecondFormat(const std::string& param, const std::string& weights,
                               const krni::InputShapesMap& shapes);

// Reads a file whole; "" when it cannot be read.
std::string ReadFileBytes(const std::string& path);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_PACKED_NET_H_
