#ifndef NIMBO_TESTS_SUPPORT_ARM_LAYER_HARNESS_H_
#define NIMBO_TESTS_SUPPORT_ARM_LAYER_HARNESS_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "layer_harness.h"

namespace nimbo_test {

// The layout an ARM acceleration gives a rank-4 blob of the type (float,
// bfloat16 and int32 NC4HW4, half NC8HW8, int8 NHWC4); automatic otherwise.
krni::DataFormat ArmDefaultFormat(krni::DataType data_type, size_t rank);
// Bytes of the blob's memory as the ARM device sizes it (without the block's spare bytes).
size_t ArmBlobBytes(krni::Blob* blob);
// Elements of a blob's memory at `data` in NCHW order, unpacked from the
// descriptor's layout (NC4HW4, NC8HW8, NHWC4, else plain) and widened to
// float; writing converts and packs them back (elements past the values and
// lanes past the channels are not written). Null data reads nothing.
std::vector<float> ReadLayoutValues(const char* data, const krni::BlobDesc& desc);
void WriteLayoutValues(char* data, const krni::BlobDesc& desc, const std::vector<float>& values);
// The blob's elements in NCHW order, unpacked from its layout and widened to
// float; writing packs them back (pad lanes 0).
std::vector<float> ArmBlobValues(krni::Blob* blob);
void FillArmBlob(krni::Blob* blob, const std::vector<float>& values);
// A blob of the ARM device in the format (NCHW for the accelerations
// registered for it), sized by the device, filled from NCHW values (zeros
// where fewer) and owned by `blobs`: for running an acceleration directly.
krni::Blob* MakeArmBlob(BlobFactory& blobs, const krni::DimsVector& dims, krni::DataFormat format,
                        krni::DataType data_type = krni::DATA_TYPE_FLOAT, const std::vector<float>& values = {});

// LayerHarness on the ARM device (0x20): inputs in the packed layout their
// type takes (or the format given), sized by the device and filled from NCHW
// values; outputs allocated once the acceleration resolved their format and
// read back unpacked. A layer registered for NCHW only gets NCHW inputs of
// ranks other than four, as the network's layout pass hands them (an
// automatic format would make its constant inputs be packed).
class ArmLayerHarness : public LayerHarness {
public:
    explicit ArmLayerHarness(krni::LayerType type, std::shared_ptr<krni::LayerParam> param = nullptr,
                             std::shared_ptr<krni::LayerResource> resource = nullptr);

    using LayerHarness::AddInput;
    krni::Blob* AddInput(const krni::DimsVector& dims, krni::DataType data_type = krni::DATA_TYPE_FLOAT,
                         const std::vector<float>& values = {}, const std::string& name = "") override;
    // As above in an explicit format (NCHW for accelerations registered for it).
    krni::Blob* AddInput(const krni::DimsVector& dims, krni::DataType data_type, const std::vector<float>& values,
                         const std::string& name, krni::DataFormat format);
    krni::BlobInt8* AddInt8Input(const krni::DimsVector& dims, const std::vector<int8_t>& values,
                                 const std::vector<float>& scales, const std::string& name = "") override;
    std::vector<float> OutputValues(size_t i = 0) override { return ArmBlobValues(output(i)); }

protected:
    size_t OutputBytes(krni::Blob* blob) override { return ArmBlobBytes(blob); }
    void AllocateOutput(krni::Blob* blob) override;

private:
    bool nchw_only_ = false;
};

// ExpectDeviceMatchesNaive on the ARM device (0x20).
void ExpectArmMatchesNaive(krni::LayerType type, const std::shared_ptr<krni::LayerParam>& param,
                           const std::function<void(LayerHarness&)>& setup,
                           const std::shared_ptr<krni::LayerResource>& resource = nullptr);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_ARM_LAYER_HARNESS_H_
