/*
 * Runs a network's layers in order and rounds float blobs to half precision in place, so that each
 * layer reads what half storage would have kept. The rounding goes through the blob's base
 * pointer, which therefore has to be readable and writable from the host.
 */
#include "support/half_storing_network.h"

#include "krn/core/abstract_network.h"
#include "krn/core/blob.h"
#include "krn/core/blob_manager.h"
#include "krn/core/blob_memory_pool.h"
#include "krn/core/macro.h"
#include "krn/layer/base_layer.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/half.h"

namespace nimbo_test {

namespace {

// Rounds a host blob of float values to the nearest halves, in place.
void StoreAsHalves(krni::Blob* blob) {
    const krni::BlobDesc& desc = blob->GetBlobDesc();
    auto* base = static_cast<char*>(blob->GetHandle().base);
    if (desc.data_type != krni::DATA_TYPE_FLOAT || !base) {
        return;
    }
    // The offset counts bytes, so it is added to the char pointer before the cast.
    auto* values = reinterpret_cast<float*>(base + blob->GetHandle().bytes_offset);
    const int64_t count = krni::DimsVectorUtils::CheckedCount(desc.dims);
    for (int64_t i = 0; i < count; ++i) {
        // Above 2048 halves are 2 apart, so 2049 is a tie and becomes 2048, the even neighbour.
        values[i] = half_float::half::HalfBitsToFloat(half_float::half::FloatToHalfBitsNearestEven(values[i]));
    }
}

}  // namespace

krni::Status HalfStoringNetwork::Forward() {
    RETURN_ON_NEQ(CheckInitialized(), krni::KRN_OK);
    RETURN_ON_NEQ(CheckInsidePlan(), krni::KRN_OK);
    RETURN_ON_NEQ(blob_manager_->CheckBlobMemoryState(), krni::KRN_OK);
    if (runtime_blob_pool_) {
        runtime_blob_pool_->ClearBlobMemoryPool();
    }
    krni::BlobMap inputs;
    RETURN_ON_NEQ(GetAllInputBlobs(inputs), krni::KRN_OK);
    // This overwrites the values in the input blobs themselves, so they stay rounded after the
    // run.
    for (const auto& input : inputs) {
        StoreAsHalves(input.second);
    }
    RETURN_ON_NEQ(context_->OnInstanceForwardBegin(), krni::KRN_OK);
    for (krni::BaseLayer* layer : layers_) {
        RETURN_ON_NEQ(LayerFailure(*layer, layer->Forward()), krni::KRN_OK);
        for (krni::Blob* output : layer->GetOutputBlobs()) {
            StoreAsHalves(output);
        }
    }
    const krni::Status ended = context_->OnInstanceForwardEnd();
    const krni::Status waited = context_->Synchronize();
    // Synchronize runs even when ending the pass failed; the earlier error is the one reported.
    return ended != krni::KRN_OK ? ended : waited;
}

krni::NetworkType UseHalfStoringNetwork() {
    // A function-local static, so registration happens once, at the first call, however often
    // tests ask for the type.
    static krni::NetworkImplFactoryRegister<HalfStoringNetwork> registered(kHalfStoringNetworkType);
    return kHalfStoringNetworkType;
}

}  // namespace nimbo_test
