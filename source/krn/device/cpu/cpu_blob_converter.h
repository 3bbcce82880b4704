#ifndef KRN_DEVICE_CPU_CPU_BLOB_CONVERTER_H_
#define KRN_DEVICE_CPU_CPU_BLOB_CONVERTER_H_

#include <memory>

#include "krn/core/blob_converter_acc.h"
#include "krn/core/default_blob_converter_acc.h"

namespace krni {

// The CPU device's blob converter: the portable host converter unchanged.
class CpuBlobConverterAcc : public DefaultBlobConverterAcc {
public:
    explicit CpuBlobConverterAcc(Blob* blob);
    ~CpuBlobConverterAcc() override;
};

class CpuBlobConverterAccCreater : public BlobConverterAccCreater {
public:
    std::shared_ptr<BlobConverterAcc> CreateBlobConverterAcc(Blob* blob) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_CPU_BLOB_CONVERTER_H_
