/*
 * Checks how the Metal device sizes blob memory, allocates and frees buffers and textures, copies
 * bytes between host memory and a buffer, and chooses an acceleration for a layer type. The tests
 * reach the device through the global registry, so whatever they register in it outlives them
 * unless it is erased. Memory is followed through its handle: Calculate gives a size, Allocate
 * stores a reference in the handle's base, the copies look the buffer up from that base, and Free
 * drops the reference. Cases that must be refused check the status and, where something could have
 * been stored, that nothing was.
 */
#include "krn/device/metal/metal_device.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "krn/core/blob_memory_size_info.h"
#include "krn/device/metal/acc/metal_cpu_adapter_acc.h"
#include "krn/device/metal/metal_context.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "platform/metal/mtl_texture.h"
#include "support/blob_factory.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;

// Gives null when no device is registered for Metal or it is of another class. Only the first test
// checks for that; the others dereference the result at once.
MetalDevice* Metal() {
    return dynamic_cast<MetalDevice*>(GetDevice(DEVICE_METAL));
}

BlobDesc MetalDesc(DimsVector dims, DataType type, DataFormat format) {
    BlobDesc desc;
    desc.device_type = DEVICE_METAL;
    desc.data_type = type;
    desc.data_format = format;
    desc.dims = std::move(dims);
    return desc;
}

// The buffer a handle's base holds a reference to.
std::shared_ptr<MTLBuffer> BufferOf(void* handle) {
    return mtl_standin::Bridge<MTLBuffer>(handle);
}

TEST(MetalDeviceTest, RegisteredAtLoad) {
    ASSERT_NE(Metal(), nullptr);
    EXPECT_EQ(Metal()->GetDeviceType(), DEVICE_METAL);
    EXPECT_EQ(Metal()->ConvertAutoNetworkType(), NETWORK_TYPE_DEFAULT);
    // The caller owns the context that CreateContext returns, so it is put in a unique_ptr.
    std::unique_ptr<Context> context(Metal()->CreateContext(3));
    EXPECT_NE(dynamic_cast<MetalContext*>(context.get()), nullptr);
}

TEST(MetalDeviceTest, SizesHoldWholeChannelQuads) {
    struct Case {
        DimsVector dims;
        DataType type;
        DataFormat format;
        // Counted in elements, not bytes; the data type is carried beside it in the size info.
        int elements;
    };
    // NC4HW4 rounds channels up to a multiple of 4: {2, 5, 7, 9} gives 2 x 8 x 7 x 9 = 1008, while
    // NCHW gives 2 x 5 x 7 x 9 = 630. AUTO does not round either, hence 30. No dims at all is one
    // element, a zero dim is none, and a negative dim gives -1. 70000 x 70000 is 4.9 billion, more
    // than an int holds.
    const Case cases[] = {
        {{2, 5, 7, 9}, DATA_TYPE_HALF, DATA_FORMAT_NC4HW4, 1008},
        {{2, 5, 7, 9}, DATA_TYPE_HALF, DATA_FORMAT_NCHW, 630},
        {{1, 3}, DATA_TYPE_HALF, DATA_FORMAT_NC4HW4, 4},
        {{1, 5, 2, 3, 4}, DATA_TYPE_HALF, DATA_FORMAT_NC4HW4, 192},
        {{1, 5, 2, 3}, DATA_TYPE_FLOAT, DATA_FORMAT_AUTO, 30},
        {{}, DATA_TYPE_FLOAT, DATA_FORMAT_NCHW, 1},
        {{1, 0, 2, 2}, DATA_TYPE_HALF, DATA_FORMAT_NC4HW4, 0},
        // Past INT_MAX: held there, which the blob manager refuses.
        {{1, 70000, 70000, 1}, DATA_TYPE_HALF, DATA_FORMAT_NC4HW4, INT_MAX},
        {{1, -3, 2, 2}, DATA_TYPE_HALF, DATA_FORMAT_NC4HW4, -1},
    };
    for (const Case& c : cases) {
        BlobDesc desc = MetalDesc(c.dims, c.type, c.format);
        BlobMemorySizeInfo info = Metal()->Calculate(desc);
        // A buffer has one length, so the size is a single dim whatever the rank of the blob.
        ASSERT_EQ(info.dims.size(), 1u);
        EXPECT_EQ(info.dims[0], c.elements) << desc.description();
        EXPECT_EQ(info.data_type, c.type);
    }
}

TEST(MetalDeviceTest, BlobMemoryIsPrivateBuffersOwnedByTheHandle) {
    BlobDesc desc = MetalDesc({1, 5, 2, 3}, DATA_TYPE_HALF, DATA_FORMAT_NC4HW4);
    BlobMemorySizeInfo info = Metal()->Calculate(desc);
    BlobHandle handle;
    ASSERT_EQ(Metal()->Allocate(&handle, info), KRN_OK);
    EXPECT_EQ(handle.bytes_offset, 0u);
    // Only a weak reference is kept. A shared_ptr held here would keep the buffer alive past Free
    // and the expired() check below would fail.
    std::weak_ptr<MTLBuffer> buffer = BufferOf(handle.base);
    ASSERT_FALSE(buffer.expired());
    // 5 channels take 2 quads, so 8 x 2 x 3 = 48 halves of 2 bytes each.
    EXPECT_EQ(buffer.lock()->length(), 96u);
    EXPECT_EQ(buffer.lock()->resourceOptions(), 32u);
    // The handle holds exactly one reference, so a single Free must release the buffer.
    EXPECT_EQ(mtl_standin::BridgingRetainCount(handle.base), 1);
    EXPECT_EQ(Metal()->Free(handle.base), KRN_OK);
    EXPECT_TRUE(buffer.expired());
    EXPECT_EQ(Metal()->Free(nullptr), KRN_OK);
    // A null destination is accepted as nothing to do. The cast picks the void** overload, since a
    // bare nullptr would fit the BlobHandle* one as well.
    EXPECT_EQ(Metal()->Allocate(static_cast<void**>(nullptr), info), KRN_OK);

    // What the GPU cannot make fails and stores nothing.
    mtl_standin::ScopedSettings settings;
    // Below the 96 bytes this blob needs, so the same size info that worked above is now refused.
    settings.SetMaxBufferLength(64);
    // Starts as a known address that is not null, so storing either a buffer or a null on failure
    // would be noticed.
    void* refused = &info;
    testing::internal::CaptureStderr();
    Status status = Metal()->Allocate(&refused, info);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "MetalDevice::Allocate failed");
    EXPECT_EQ(refused, &info);
    BlobHandle untouched;
    testing::internal::CaptureStderr();
    // The BlobHandle overload has to keep the same promise: the base stays null as it was
    // constructed.
    EXPECT_EQ(Metal()->Allocate(&untouched, info), KRNERR_PARAM_ERR);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(untouched.base, nullptr);
}

TEST(MetalDeviceTest, MatMemoryIsSharedBuffersOrTextures) {
    void* texture_handle = nullptr;
    // Mat dims are in N, C, H, W order, so the texture's height comes from the third dim and its
    // width from the fourth.
    ASSERT_EQ(Metal()->Allocate(&texture_handle, N8UC4, {1, 4, 480, 640}), KRN_OK);
    std::shared_ptr<MTLTexture> texture = mtl_standin::Bridge<MTLTexture>(texture_handle);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 640u);
    EXPECT_EQ(texture->height(), 480u);
    EXPECT_EQ(texture->pixelFormat(), 80u);
    EXPECT_EQ(texture->usage(), 3u);
    Metal()->Free(texture_handle);

    struct Case {
        MatType type;
        DimsVector dims;
        // Mats are not padded to quads: 3 x 2 x 2 floats are 12 x 4 = 48 bytes, where whole quads
        // would take 64.
        NSUInteger bytes;
    };
    for (const Case& c : {Case{NCHW_FLOAT, {1, 3, 2, 2}, 48}, Case{NC_INT32, {1, 2, 1, 1}, 8}}) {
        void* handle = nullptr;
        ASSERT_EQ(Metal()->Allocate(&handle, c.type, c.dims), KRN_OK);
        std::shared_ptr<MTLBuffer> buffer = BufferOf(handle);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->length(), c.bytes);
        // Differs from the options of blob memory, which is private; mat buffers are shared with
        // the CPU.
        EXPECT_EQ(buffer->resourceOptions(), 0u);
        Metal()->Free(handle);
    }

    for (MatType type : {N8UC3, NGRAY, NNV21}) {
        void* handle = nullptr;
        testing::internal::CaptureStderr();
        // The dims are good ones, so only the mat type can be the reason for the refusal.
        const Status status = Metal()->Allocate(&handle, type, {1, 3, 2, 2});
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "unsupport mat type");
        // The number of the type is found only in the log; the status message leaves it out.
        EXPECT_NE(log.find("unsupport mat type: " + std::to_string(type)), std::string::npos);
        EXPECT_EQ(handle, nullptr);
    }
    // Images the GPU cannot hold.
    for (const DimsVector& dims : {DimsVector{640}, DimsVector{1, 4, 0, 640}, DimsVector{1, 4, 2, 20000}}) {
        void* handle = nullptr;
        testing::internal::CaptureStderr();
        // In turn: dims without a height and width, a height of zero, and a width above the limit
        // of a texture.
        EXPECT_EQ(Metal()->Allocate(&handle, N8UC4, dims).message(), "MetalDevice::Allocate failed");
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(handle, nullptr);
    }
    // The null destination is looked at first: N8UC3 alone would be refused, as above.
    EXPECT_EQ(Metal()->Allocate(static_cast<void**>(nullptr), N8UC3, {1}), KRN_OK);
}

// Gives each test its own context, queue and private buffer of 96 bytes.
class MetalDeviceCopyTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(context_.GetCommandQueue(&queue_), KRN_OK);
        info_ = Metal()->Calculate(desc_);
        ASSERT_EQ(Metal()->Allocate(&metal_, info_), KRN_OK);
    }
    // Runs even when SetUp stopped early. The base is then still null, which Free accepts.
    void TearDown() override { Metal()->Free(metal_.base); }

    // [1, 5, 2, 3] packed: 2 quads x 6 positions x 4 lanes of half.
    BlobDesc desc_ = MetalDesc({1, 5, 2, 3}, DATA_TYPE_HALF, DATA_FORMAT_NC4HW4);
    BlobMemorySizeInfo info_;
    MetalContext context_;
    // Belongs to context_, so the tests do not release it.
    void* queue_ = nullptr;
    BlobHandle metal_;
    BlobFactory blobs_;
};

TEST_F(MetalDeviceCopyTest, HostBytesRoundTripThroughTheBuffer) {
    // The host blobs have 8 channels where desc_ has 5. Packed, both are 2 quads x 6 positions x 4
    // lanes = 48 halves, so the byte counts agree and the padding lanes are copied too.
    std::vector<float> values(48);
    for (size_t i = 0; i < values.size(); ++i) {
        // Steps of 0.5 from -3 to 20.5 are all exact in half precision, so the values can be
        // compared for equality at the end.
        values[i] = static_cast<float>(i) * 0.5f - 3.0f;
    }
    Blob* host = blobs_.Make({1, 8, 2, 3}, DATA_TYPE_HALF, values);
    Blob* back = blobs_.Make({1, 8, 2, 3}, DATA_TYPE_HALF);
    BlobHandle from = host->GetHandle();
    BlobHandle to = back->GetHandle();
    // The destination comes first in both copies, and the desc says how many bytes to move.
    ASSERT_EQ(Metal()->CopyToDevice(&metal_, &from, desc_, queue_), KRN_OK);
    // Equal bytes show that the copy neither converts nor repacks the data.
    EXPECT_EQ(std::memcmp(BufferOf(metal_.base)->contents(), BlobFactory::Data(host), 96), 0);
    ASSERT_EQ(Metal()->CopyFromDevice(&to, &metal_, desc_, queue_), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(back), values);
}

TEST_F(MetalDeviceCopyTest, CopiesRefuseWhatTheyCannotReach) {
    Blob* host = blobs_.Make({1, 8, 2, 3}, DATA_TYPE_HALF);
    BlobHandle host_handle = host->GetHandle();

    // Everything but the queue is valid here, so the context error can only come from the missing
    // queue.
    Status status = Metal()->CopyToDevice(&metal_, &host_handle, desc_, nullptr);
    EXPECT_EQ(status, KRNERR_CONTEXT_ERR);
    EXPECT_EQ(status.message(), "Error: command_queue is nil context");
    EXPECT_EQ(Metal()->CopyFromDevice(&host_handle, &metal_, desc_, nullptr).message(),
              "Error: command_queue is nil context");

    // A private buffer without CPU contents, as on a real GPU.
    {
        // The inner scope ends this setting before the size cases below, which need the contents
        // back.
        mtl_standin::ScopedSettings settings;
        settings.SetNullPrivateContents(true);
        testing::internal::CaptureStderr();
        status = Metal()->CopyToDevice(&metal_, &host_handle, desc_, queue_);
        const Status back = Metal()->CopyFromDevice(&host_handle, &metal_, desc_, queue_);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_COMMAND_QUEUE);
        EXPECT_EQ(status.message(), "metal buffer contents is nil");
        EXPECT_EQ(back.message(), "metal buffer contents is nil");
    }

    // A buffer shorter than the blob, or an offset that leaves too little.
    BlobDesc larger = MetalDesc({1, 8, 2, 4}, DATA_TYPE_HALF, DATA_FORMAT_NC4HW4);
    // The copies of metal_ share its base and are not freed; TearDown frees it once.
    BlobHandle shifted = metal_;
    shifted.bytes_offset = 8;
    BlobHandle beyond = metal_;
    // Starts past the end of the buffer. Length minus offset would wrap around in unsigned
    // arithmetic and look like plenty of room.
    beyond.bytes_offset = 4096;
    struct Case {
        BlobHandle* metal;
        BlobDesc* desc;
    };
    // Against a length of 96 bytes, the larger blob needs 8 x 2 x 4 x 2 = 128, and the shifted
    // handle needs 8 + 96 = 104.
    for (const Case& c : {Case{&metal_, &larger}, Case{&shifted, &desc_}, Case{&beyond, &desc_}}) {
        testing::internal::CaptureStderr();
        status = Metal()->CopyToDevice(c.metal, &host_handle, *c.desc, queue_);
        const Status back = Metal()->CopyFromDevice(&host_handle, c.metal, *c.desc, queue_);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_COMMAND_QUEUE);
        EXPECT_EQ(status.message(), "metal buffer too small");
        EXPECT_EQ(back.message(), "metal buffer too small");
    }

    // A handle without a buffer (none, or a texture).
    void* texture = nullptr;
    ASSERT_EQ(Metal()->Allocate(&texture, N8UC4, {1, 4, 2, 2}), KRN_OK);
    BlobHandle texture_handle;
    texture_handle.base = texture;
    // The texture handle has a base that is not null, so testing the base for null would not be
    // enough: the type of the object behind it matters.
    for (BlobHandle* handle : {static_cast<BlobHandle*>(nullptr), &texture_handle}) {
        status = Metal()->CopyToDevice(handle, &host_handle, desc_, queue_);
        EXPECT_EQ(status, KRNERR_CONTEXT_ERR);
        EXPECT_EQ(status.message(), "MetalDevice buffer is nil");
    }
    Metal()->Free(texture);
    // Missing host memory is a parameter error, unlike a missing Metal buffer, which is a context
    // error.
    BlobHandle no_host;
    EXPECT_EQ(Metal()->CopyToDevice(&metal_, &no_host, desc_, queue_), KRNERR_PARAM_ERR);
}

// Shares its layer type with the next struct, so only the C++ type tells which creator made an
// object.
struct FirstTestAcc : MetalCpuAdapterAcc {
    FirstTestAcc() : MetalCpuAdapterAcc(static_cast<LayerType>(9401)) {}
};
struct SecondTestAcc : MetalCpuAdapterAcc {
    SecondTestAcc() : MetalCpuAdapterAcc(static_cast<LayerType>(9401)) {}
};

TEST(MetalDeviceTest, AccelerationsFromCreatorsElseTheAdapter) {
    // No creator is registered for this layer type, so the device falls back to the CPU adapter
    // and hands it the type.
    std::unique_ptr<AbstractLayerAcc> adapter(Metal()->CreateLayerAcc(LAYER_CBAM_FUSED_REDUCE));
    auto* cpu_adapter = dynamic_cast<MetalCpuAdapterAcc*>(adapter.get());
    ASSERT_NE(cpu_adapter, nullptr);
    EXPECT_EQ(cpu_adapter->layer_type(), LAYER_CBAM_FUSED_REDUCE);
    testing::internal::CaptureStderr();
    const Status status = adapter->Init(nullptr, nullptr, nullptr, {}, {});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "cpu adapter acc is null");
    EXPECT_EQ(adapter->SupportDataFormat(DATA_TYPE_FLOAT, 2, BLOB_INPUT), std::vector<DataFormat>{DATA_FORMAT_NC4HW4});
    // A type without a registered layout gets an empty layout object rather than a null pointer.
    EXPECT_TRUE(Metal()->GetImplementedLayout(LAYER_CBAM_FUSED_REDUCE)->layouts.empty());

    const LayerType type = static_cast<LayerType>(9401);
    MetalDevice::RegisterLayerAccCreator(type, new TypeLayerAccCreator<FirstTestAcc>());
    // Registering the same type again replaces the earlier creator, so the object made next must
    // be a SecondTestAcc.
    MetalDevice::RegisterLayerAccCreator(type, new TypeLayerAccCreator<SecondTestAcc>());
    std::unique_ptr<AbstractLayerAcc> second(Metal()->CreateLayerAcc(type));
    EXPECT_NE(dynamic_cast<SecondTestAcc*>(second.get()), nullptr);
    auto layout = std::make_shared<ImplementedLayout>();
    layout->layouts = {DATA_FORMAT_NCHW};
    MetalDevice::RegisterLayerLayout(type, layout);
    // Compares pointers: the device returns the registered object itself, not a copy.
    EXPECT_EQ(Metal()->GetImplementedLayout(type), layout);
    // The maps are static and shared by the whole process; entries left behind would be seen by
    // later tests.
    MetalDevice::GetLayerCreatorMap().erase(type);
    MetalDevice::GetLayerLayoutMap().erase(type);
}

}  // namespace
}  // namespace krni
