/*
 * Copies float data between Blob and RawBuffer in both directions, and between two blobs through a
 * registered device, and checks what each call returns. HostBlob makes blobs that own memory and
 * FloatData gives the address of their first value, so the tests fill a source directly and read
 * the result back without the code under test. Comparing raw pointers before and after a call
 * tells a reused object from a replaced one. Refusals are checked by message or code, and where
 * the target started out null it must still be null.
 */
#include "krn/utils/blob_transfer_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "support/host_test_device.h"

namespace krni {
namespace {

std::shared_ptr<Blob> HostBlob(DeviceType device, DataType data_type, DimsVector dims) {
    BlobDesc desc;
    desc.device_type = device;
    desc.data_type = data_type;
    desc.dims = std::move(dims);
    // The true makes the Blob come with memory, which FloatData needs at once. A Blob built from
    // the desc alone serves further down as one without memory.
    return std::make_shared<Blob>(desc, true);
}

float* FloatData(Blob* blob) {
    BlobHandle handle = blob->GetHandle();
    // bytes_offset counts bytes, so it is added while the pointer is still a char*. Added after
    // the cast to float*, it would move four times too far.
    return reinterpret_cast<float*>(static_cast<char*>(handle.base) + handle.bytes_offset);
}

class BlobTransferTest : public ::testing::Test {
protected:
};

TEST_F(BlobTransferTest, Blob2RawBufferCreatesThenReusesItsBuffer) {
    auto blob = HostBlob(DEVICE_NAIVE, DATA_TYPE_FLOAT, {1, 2, 3});
    for (int i = 0; i < 6; ++i) {
        FloatData(blob.get())[i] = i * 1.5f;
    }
    std::shared_ptr<RawBuffer> buffer;
    ASSERT_EQ(Blob2RawBuffer(blob.get(), buffer), KRN_OK);
    ASSERT_NE(buffer, nullptr);
    // Six floats of four bytes each.
    EXPECT_EQ(buffer->GetBytesSize(), 24);
    EXPECT_EQ(buffer->GetDataType(), DATA_TYPE_FLOAT);
    EXPECT_EQ(buffer->GetBufferDims(), (DimsVector{1, 2, 3}));
    EXPECT_EQ(std::memcmp(buffer->data<float>(), FloatData(blob.get()), 24), 0);

    RawBuffer* first = buffer.get();
    // Changing the last value shows that the second call copies again into the kept buffer instead
    // of returning early because one exists.
    FloatData(blob.get())[5] = -1.0f;
    ASSERT_EQ(Blob2RawBuffer(blob.get(), buffer), KRN_OK);
    EXPECT_EQ(buffer.get(), first);
    EXPECT_EQ(buffer->data<float>()[5], -1.0f);

    // An existing buffer of the right size is kept; one of another size replaced.
    auto kept = std::make_shared<RawBuffer>(24);
    RawBuffer* kept_ptr = kept.get();
    ASSERT_EQ(Blob2RawBuffer(blob.get(), kept), KRN_OK);
    EXPECT_EQ(kept.get(), kept_ptr);
    EXPECT_EQ(kept->data<float>()[1], 1.5f);
    // Eight bytes hold two of the six floats, so keeping this buffer would overrun it.
    auto small = std::make_shared<RawBuffer>(8);
    ASSERT_EQ(Blob2RawBuffer(blob.get(), small), KRN_OK);
    EXPECT_EQ(small->GetBytesSize(), 24);
}

TEST_F(BlobTransferTest, Blob2RawBufferRefusals) {
    std::shared_ptr<RawBuffer> buffer;
    EXPECT_EQ(Blob2RawBuffer(nullptr, buffer).message(), "blob is null");

    BlobDesc desc;
    desc.device_type = DEVICE_ARM;
    desc.dims = {1, 2};
    // This blob has no memory either, so getting the device message shows that the device type is
    // judged before the handle.
    Blob arm(desc);
    EXPECT_EQ(Blob2RawBuffer(&arm, buffer).message(), "Blob2RawBuffer dont support device type");

    desc.device_type = DEVICE_NAIVE;
    Blob no_memory(desc);
    EXPECT_EQ(Blob2RawBuffer(&no_memory, buffer), KRNERR_PARAM_ERR);
    // A refused call leaves the pointer null, so the caller cannot mistake a fresh, unfilled
    // buffer for a result.
    EXPECT_EQ(buffer, nullptr);
}

// A blob of the buffer's dims is kept; one of as many values and other dims
// (a constant reloaded at a reshape) is replaced, else its readers went by
// the old dims.
TEST_F(BlobTransferTest, RawBuffer2BlobKeepsABlobOfTheBuffersDims) {
    std::vector<float> values = {1, 2, 3, 4, 5, 6};
    // The size is in bytes and agrees with the dims: 2 * 3 values of four bytes are 24.
    RawBuffer buffer(24, reinterpret_cast<char*>(values.data()), {2, 3});
    std::shared_ptr<Blob> blob = HostBlob(DEVICE_NAIVE, DATA_TYPE_FLOAT, {2, 3});
    Blob* before = blob.get();
    ASSERT_EQ(RawBuffer2Blob(&buffer, blob), KRN_OK);
    EXPECT_EQ(blob.get(), before);
    EXPECT_EQ(std::vector<float>(FloatData(blob.get()), FloatData(blob.get()) + 6), values);

    std::shared_ptr<Blob> other_dims = HostBlob(DEVICE_NAIVE, DATA_TYPE_FLOAT, {3, 2});
    ASSERT_EQ(RawBuffer2Blob(&buffer, other_dims), KRN_OK);
    EXPECT_EQ(other_dims->GetBlobDesc().dims, (DimsVector{2, 3}));
    EXPECT_EQ(std::vector<float>(FloatData(other_dims.get()), FloatData(other_dims.get()) + 6), values);

    // With no blob to start from, the call takes the dims from the buffer and puts the new blob on
    // DEVICE_NAIVE.
    std::shared_ptr<Blob> created;
    ASSERT_EQ(RawBuffer2Blob(&buffer, created), KRN_OK);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetBlobDesc().dims, (DimsVector{2, 3}));
    EXPECT_EQ(created->GetBlobDesc().device_type, DEVICE_NAIVE);
    EXPECT_EQ(std::vector<float>(FloatData(created.get()), FloatData(created.get()) + 6), values);
}

TEST_F(BlobTransferTest, RawBuffer2BlobEdgeCases) {
    RawBuffer empty;
    std::shared_ptr<Blob> blob;
    ASSERT_EQ(RawBuffer2Blob(&empty, blob), KRN_OK);
    ASSERT_NE(blob, nullptr);
    // An empty buffer succeeds and gives a blob whose base is null, so a caller has to test the
    // base, not just the status, before reading values.
    EXPECT_EQ(blob->GetHandle().base, nullptr);

    EXPECT_EQ(RawBuffer2Blob(nullptr, blob).message(), "RawBuffer2Blob:: buffer is null");

    // Dims that do not describe the bytes would size a blob too small to hold them.
    RawBuffer mismatched(24, DimsVector{2});
    std::shared_ptr<Blob> none;
    EXPECT_EQ(RawBuffer2Blob(&mismatched, none), KRNERR_PARAM_ERR);
    EXPECT_EQ(none, nullptr);
}

TEST_F(BlobTransferTest, CopiesGoThroughTheDeviceOfTheNamedSide) {
    auto* device = nimbo_test::UseHostTestDevice();
    auto src = HostBlob(nimbo_test::kHostTestDeviceType, DATA_TYPE_FLOAT, {1, 4});
    auto dst = HostBlob(nimbo_test::kHostTestDeviceType, DATA_TYPE_FLOAT, {1, 4});
    for (int i = 0; i < 4; ++i) {
        FloatData(src.get())[i] = i + 0.25f;
    }
    // The counter may already hold copies made earlier with this device, so only the difference is
    // compared.
    const int copies = device->copies;
    ASSERT_EQ(CopyToDevice(dst.get(), src.get(), nullptr), KRN_OK);
    ASSERT_EQ(CopyFromDevice(dst.get(), src.get(), nullptr), KRN_OK);
    EXPECT_EQ(device->copies - copies, 2);
    // Sums such as 3 + 0.25 are exact in a float, so plain equality is enough.
    EXPECT_EQ(FloatData(dst.get())[3], 3.25f);

    BlobDesc desc;
    // The OpenCL blob is the destination of the first call and the source of the second, each time
    // with a working host test blob on the other side. The error therefore shows which side picks
    // the device: the destination for CopyToDevice, the source for CopyFromDevice.
    desc.device_type = DEVICE_OPENCL;
    Blob opencl(desc);
    EXPECT_EQ(CopyToDevice(&opencl, src.get(), nullptr), KRNERR_DEVICE_NOT_SUPPORT);
    EXPECT_EQ(CopyFromDevice(src.get(), &opencl, nullptr), KRNERR_DEVICE_NOT_SUPPORT);
}

}  // namespace
}  // namespace krni
