/*
 * Makes CPU blob converters: a creator registered at load time under DEVICE_NAIVE wraps a given
 * blob in a converter with purely inherited behaviour.
 */
#include "krn/device/cpu/cpu_blob_converter.h"

namespace krni {

CpuBlobConverterAcc::CpuBlobConverterAcc(Blob* blob) : DefaultBlobConverterAcc(blob) {}

CpuBlobConverterAcc::~CpuBlobConverterAcc() = default;

std::shared_ptr<BlobConverterAcc> CpuBlobConverterAccCreater::CreateBlobConverterAcc(Blob* blob) {
    return std::make_shared<CpuBlobConverterAcc>(blob);
}

static TypeBlobConverterAccRegister<CpuBlobConverterAccCreater> g_blob_converter_Cpu(DEVICE_NAIVE);

}  // namespace krni
