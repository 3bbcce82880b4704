/*
 * Fills the NAIVE slot with a test device and a matching blob converter creator, so code that
 * looks up either finds one.
 */
#include "support/naive_stand_in.h"

#include <memory>
#include <mutex>

#include "krn/core/blob_converter_acc.h"
#include "krn/core/default_blob_converter_acc.h"
#include "support/host_test_device.h"

namespace nimbo_test {

namespace {

class NaiveStandInBlobConverterAccCreater : public krni::BlobConverterAccCreater {
public:
    std::shared_ptr<krni::BlobConverterAcc> CreateBlobConverterAcc(krni::Blob* blob) override {
        return std::make_shared<krni::DefaultBlobConverterAcc>(blob);
    }
};

}  // namespace

void UseNaiveStandIn() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Looked at on the first call only. A device already present keeps its place and its
        // converters, and later calls return without checking again.
        if (krni::GetDevice(krni::DEVICE_NAIVE)) {
            return;
        }
        UseHostTestDevice(krni::DEVICE_NAIVE);
        krni::BlobConverterManager::Shared()->RegisterBlobConverterAccCreater(
            krni::DEVICE_NAIVE, std::make_shared<NaiveStandInBlobConverterAccCreater>());
    });
}

}  // namespace nimbo_test
