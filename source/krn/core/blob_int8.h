#ifndef KRN_CORE_BLOB_INT8_H_
#define KRN_CORE_BLOB_INT8_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/status.h"

namespace krni {

struct IntScaleResource;

// An int8 blob with its quantisation scales. The scale resource belongs to the
// network's resources, never to the blob.
class BlobInt8 : public Blob {
public:
    // The data type becomes int8 whatever the descriptor says.
    explicit BlobInt8(BlobDesc desc);
    BlobInt8(BlobDesc desc, BlobHandle handle);

    IntScaleResource* GetIntResource();
    void SetIntResource(IntScaleResource* resource);

private:
    IntScaleResource* resource_ = nullptr;
};

// The model's scale records of int8 blobs (owned by its resources), by blob
// name.
using Int8ScaleRecords = std::map<std::string, IntScaleResource*>;

// The scale and zero point each channel of a quantised blob reads.
struct Int8ChannelScales {
    std::vector<float> scale;
    std::vector<int8_t> zero;
};

// The one reading of a quantised blob's scale record, which every reader of
// it holds it to (the host-mat converters and the network's check of its
// inputs and outputs, the CPU Reformat and Concat), over its channels
// (dims[1]; one below two dims): a list of one entry serves every channel, a
// longer one must cover the channels and gives channel c its entry c (entries
// past them are not read); zero points may be absent (0), and beside a
// single scale every channel reads zero point 0. "" when the record serves
// each channel, the values of each in `channels` when given; "" and nothing
// given for a blob that carries no record (no BlobInt8: plain integers); the
// reason, naming the blob, otherwise.
std::string Int8ScalesRefusal(Blob* blob, Int8ChannelScales* channels = nullptr);

// 0x1004 for an int8 blob of the name whose model holds no scale record for
// it, naming the blob and the record.
Status NoInt8ScaleRecord(const std::string& blob);

// An int8 blob that is no BlobInt8 has no scales: it holds plain integers (a
// comparison's truths, a model's own cast), not quantised values.
inline bool HoldsPlainInt8(Blob* blob) {
    return blob->GetBlobDesc().data_type == DATA_TYPE_INT8 && !dynamic_cast<BlobInt8*>(blob);
}

}  // namespace krni

#endif  // KRN_CORE_BLOB_INT8_H_
