#ifndef KRN_CORE_BLOB_INT8_H_
#define KRN_CORE_BLOB_INT8_H_

#include <string>

#include "krn/core/blob.h"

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

// Whether a quantised blob's scales serve each of its channels (dims[1]; one
// below two dims), as the converters to and from host mats read them: a list
// of one serves every channel, a longer one needs an entry per channel, and
// zero points, where there are any, as many as the scales serve. "" when they
// do, or for a blob that is no BlobInt8; the reason, naming the blob,
// otherwise.
std::string Int8ScalesRefusal(Blob* blob);

// An int8 blob that is no BlobInt8 has no scales: it holds plain integers (a
// comparison's truths, a model's own cast), not quantised values.
inline bool HoldsPlainInt8(Blob* blob) {
    return blob->GetBlobDesc().data_type == DATA_TYPE_INT8 && !dynamic_cast<BlobInt8*>(blob);
}

}  // namespace krni

#endif  // KRN_CORE_BLOB_INT8_H_
