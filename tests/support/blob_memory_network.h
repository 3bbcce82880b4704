#ifndef NIMBO_TESTS_SUPPORT_BLOB_MEMORY_NETWORK_H_
#define NIMBO_TESTS_SUPPORT_BLOB_MEMORY_NETWORK_H_

#include <string>

#include "krn/core/blob_memory_size_info.h"
#include "krn/core/default_network.h"

namespace nimbo_test {

// A network type no real network uses.
constexpr krni::NetworkType kBlobMemoryNetworkType = static_cast<krni::NetworkType>(0x7e11);

// The default network, whose Reshape takes any dims its layers take, past
// the memory planned at Init, so that what each blob asks of the device
// there can be read (MemoryOf): what a refusal for planned memory is held
// to. A Forward past the plan is refused, as the default network's is.
class BlobMemoryNetwork : public krni::DefaultNetwork {
public:
    // The names first (a wrong one changes nothing), then the layers at the
    // new dims; the check against the plan decides only whether Forward runs.
    krni::Status Reshape(const krni::InputShapesMap& inputs) override;

    // The device's request (AbstractDevice::Calculate) for the blob of that
    // name at its present dims, its inputs' and the layers' outputs' among
    // them; false where the network has no such blob.
    bool MemoryOf(const std::string& blob, krni::BlobMemorySizeInfo* info);
};

// Registers the network under kBlobMemoryNetworkType and returns the type,
// for NetworkConfig::network_type.
krni::NetworkType UseBlobMemoryNetwork();

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_BLOB_MEMORY_NETWORK_H_
