/*
 * Runs BlobManager over small hand-built graphs on a host device that counts its allocations and
 * frees. A test builds a graph, calls Init, fills in the dims that Init leaves empty and then
 * calls AllocateBlobMemory. It reads the result from the base addresses and offsets of the blob
 * handles and from the device's counters. Dims must be in place before the allocation, since block
 * sizes and reuse follow from them. The sharing modes add memory shared by the managers of one
 * thread and memory handed in by the caller.
 */
#include "krn/core/blob_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "krn/core/blob_int8.h"
#include "krn/core/data_flag_utils.h"
#include "support/host_test_device.h"

namespace {

using namespace krni;
using nimbo_test::HostTestDevice;
using nimbo_test::kHostTestDeviceType;
using nimbo_test::UseHostTestDevice;

// Leaves the layer type at its default, which is why an expected message further down speaks of
// type 0.
std::shared_ptr<LayerInfo> Layer(const std::string& name, std::vector<std::string> inputs,
                                 std::vector<std::string> outputs, bool quantized = false) {
    auto layer = std::make_shared<LayerInfo>();
    layer->name = name;
    layer->inputs = std::move(inputs);
    layer->outputs = std::move(outputs);
    layer->param = std::make_shared<LayerParam>();
    layer->param->quantized = quantized;
    return layer;
}

// A graph with the given layers; every name they use is a blob.
NetStructure Graph(InputShapesMap inputs, std::vector<std::shared_ptr<LayerInfo>> layers,
                   std::set<std::string> outputs) {
    NetStructure net;
    net.input_shapes = std::move(inputs);
    net.layers = std::move(layers);
    // Outputs are not added to the blobs below. An output name that no layer or input uses
    // therefore stays unknown to the graph, which the refusal test for a stray output depends on.
    net.outputs = std::move(outputs);
    for (const auto& entry : net.input_shapes) {
        net.blobs.insert(entry.first);
    }
    for (const auto& layer : net.layers) {
        net.blobs.insert(layer->inputs.begin(), layer->inputs.end());
        net.blobs.insert(layer->outputs.begin(), layer->outputs.end());
    }
    return net;
}

NetworkConfig HostConfig(ShareMemoryMode mode = SHARE_MEMORY_MODE_DEFAULT) {
    NetworkConfig config;
    config.device_type = kHostTestDeviceType;
    config.share_memory_mode = mode;
    return config;
}

class BlobManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = UseHostTestDevice();
        // Tests compare the counters with absolute numbers, so what an earlier test left on the
        // device must be cleared first.
        device_->ResetCounters();
    }

    // Initialises a manager over net and gives every named blob the dims.
    std::unique_ptr<BlobManager> Make(NetStructure& net, NetworkConfig config,
                                      std::map<std::string, DimsVector> dims = {}) {
        std::unique_ptr<BlobManager> manager(new BlobManager(device_));
        Status status = manager->Init(config, &net, {}, DATA_TYPE_FLOAT);
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_EQ(status, KRN_OK) << status.description();
        for (const auto& entry : dims) {
            // Init gives dims to the network inputs only, so the other blobs get theirs here.
            // GetBlob returns null for an unknown name, so the names must come from the graph.
            manager->GetBlob(entry.first)->GetBlobDesc().dims = entry.second;
        }
        return manager;
    }

    // The start of the block a blob lies in, without its offset. In the modes with one common
    // block, two blobs have the same base and differ in bytes_offset.
    void* Base(BlobManager& manager, const std::string& name) { return manager.GetBlob(name)->GetHandle().base; }

    HostTestDevice* device_ = nullptr;
};

// L2 is the last reader of a, so a's block is free once b is computed, and c can take it. b
// cannot, because a is still being read while b is written.
TEST_F(BlobManagerTest, ChainReusesTheMemoryOfAFinishedBlob) {
    NetStructure net = Graph({{"x", {1, 2, 2, 2}}},
                             {Layer("L1", {"x"}, {"a"}), Layer("L2", {"a"}, {"b"}), Layer("L3", {"b"}, {"c"})}, {"c"});
    {
        auto manager = Make(net, HostConfig(), {{"a", {1, 2, 2, 2}}, {"b", {1, 4, 2, 2}}, {"c", {1, 2, 2, 2}}});
        EXPECT_EQ(manager->CheckBlobMemoryState(), KRNERR_SHARED_MEMORY_NOT_SET);
        ASSERT_EQ(manager->AllocateBlobMemory(0), KRN_OK);
        EXPECT_EQ(device_->allocations, 3);
        EXPECT_EQ(Base(*manager, "c"), Base(*manager, "a"));
        EXPECT_NE(Base(*manager, "b"), Base(*manager, "a"));
        EXPECT_NE(Base(*manager, "x"), Base(*manager, "a"));
        EXPECT_NE(Base(*manager, "x"), Base(*manager, "b"));
        // Blocks are counted once, however many blobs use them: 8 floats or 32 bytes for x, 32 for
        // the block of a and c, and 16 floats or 64 bytes for b.
        EXPECT_EQ(manager->GetAllBlobMemorySize(), 32 + 32 + 64);
        EXPECT_EQ(manager->CheckBlobMemoryState(), KRN_OK);
    }
    // The inner scope has destroyed the manager by now, and with it went the three blocks it had
    // allocated.
    EXPECT_EQ(device_->frees, 3);
}

TEST_F(BlobManagerTest, MemoryReturnsOnlyAfterTheLastReader) {
    // a is read by L2 and L3: c must not take a's memory.
    NetStructure net = Graph({{"x", {4}}},
                             {Layer("L1", {"x"}, {"a"}), Layer("L2", {"a"}, {"b"}), Layer("L3", {"a", "b"}, {"c"}),
                              Layer("L4", {"c"}, {"d"})},
                             {"d"});
    auto manager = Make(net, HostConfig(), {{"a", {4}}, {"b", {4}}, {"c", {4}}, {"d", {4}}});
    ASSERT_EQ(manager->AllocateBlobMemory(0), KRN_OK);
    EXPECT_NE(Base(*manager, "c"), Base(*manager, "a"));
    EXPECT_NE(Base(*manager, "c"), Base(*manager, "b"));
    // x, a, b and c need a block each, and d takes one that is free after L3. The input x keeps
    // its block although L1 is its only reader; otherwise b could have used it and three would do.
    EXPECT_EQ(device_->allocations, 4);
}

// z has no reader, so no layer marks the point at which its block could be handed on. It must not
// be taken as free at once, since L1 still writes to it.
TEST_F(BlobManagerTest, UnreadBlobKeepsItsMemory) {
    NetStructure net = Graph(
        {{"x", {4}}}, {Layer("L1", {"x"}, {"z", "a"}), Layer("L2", {"a"}, {"b"}), Layer("L3", {"b"}, {"c"})}, {"c"});
    auto manager = Make(net, HostConfig(), {{"z", {4}}, {"a", {4}}, {"b", {4}}, {"c", {4}}});
    ASSERT_EQ(manager->AllocateBlobMemory(0), KRN_OK);
    EXPECT_EQ(Base(*manager, "c"), Base(*manager, "a"));
    // The four blocks belong to x, z, a and b. c adds none, as it moves into a's.
    EXPECT_EQ(device_->allocations, 4);
    for (const char* name : {"x", "a", "b"}) {
        EXPECT_NE(Base(*manager, "z"), Base(*manager, name)) << name;
    }
}

TEST_F(BlobManagerTest, UseCounts) {
    NetStructure net =
        Graph({{"x", {4}}}, {Layer("L0", {"x"}, {"a", "c"}), Layer("L1", {"a", "a", "c"}, {"d"})}, {"c", "d"});
    auto manager = Make(net, HostConfig());
    // A layer that lists a blob twice counts twice. The release must then count down per listed
    // input too, or the block would never come free.
    EXPECT_EQ(manager->GetBlobUseCount(0, "a"), 2);
    // One use is the read by L1, the other is being a network output. That second use has no layer
    // to end it, so the result survives until the caller reads it.
    EXPECT_EQ(manager->GetBlobUseCount(0, "c"), 2);
    EXPECT_EQ(manager->GetBlobUseCount(1, "d"), 1);
    // No layer after L1 reads a and it is no output, yet the count is 1 and not 0. This minimum is
    // what lets an unread blob keep its block.
    EXPECT_EQ(manager->GetBlobUseCount(1, "a"), 1);
}

TEST_F(BlobManagerTest, OtherChangeStatusesAndRuntimeBlobsTakeNoMemory) {
    NetStructure net =
        Graph({{"x", {4}}}, {Layer("L1", {"x"}, {"k"}), Layer("L2", {"k"}, {"r"}), Layer("L3", {"r"}, {"y"})}, {"y"});
    auto manager = Make(net, HostConfig(), {{"k", {4}}, {"r", {4}}, {"y", {4}}});
    // A pass allocates only for blobs whose change status matches its argument, so k is left out
    // of the pass with 0. r is left out for another reason: its memory is made during the forward
    // run.
    manager->GetBlob("k")->SetFlag(DATA_FLAG_CHANGE_IF_SHAPE_DIFFER);
    manager->GetBlob("r")->SetFlag(DATA_FLAG_ALLOCATE_IN_FORWARD);
    ASSERT_EQ(manager->AllocateBlobMemory(0), KRN_OK);
    EXPECT_EQ(Base(*manager, "k"), nullptr);
    EXPECT_EQ(Base(*manager, "r"), nullptr);
    EXPECT_NE(Base(*manager, "y"), nullptr);
    // The folding pass of status 1 adds the shape-dependent blob.
    ASSERT_EQ(manager->AllocateBlobMemory(DATA_FLAG_CHANGE_IF_SHAPE_DIFFER), KRN_OK);
    EXPECT_NE(Base(*manager, "k"), nullptr);
}

TEST_F(BlobManagerTest, GivenInputShapes) {
    NetworkConfig config = HostConfig();
    NetStructure one = Graph({{"data", {1, 3, 4, 4}}}, {Layer("L", {"data"}, {"y"})}, {"y"});
    BlobManager single(device_);
    // With a single network input the given shape is applied even though its name, other, does not
    // match data.
    ASSERT_EQ(single.Init(config, &one, {{"other", {1, 3, 8, 8}}}, DATA_TYPE_FLOAT), KRN_OK);
    EXPECT_EQ(single.GetBlob("data")->GetBlobDesc().dims, (DimsVector{1, 3, 8, 8}));

    NetStructure two = Graph({{"a", {1, 1}}, {"b", {2, 2}}}, {Layer("L", {"a", "b"}, {"y"})}, {"y"});
    BlobManager pair(device_);
    // With two inputs the names decide. b takes its new shape, a keeps that of the model, and zzz
    // is ignored without creating a blob.
    ASSERT_EQ(pair.Init(config, &two, {{"zzz", {9}}, {"b", {3, 3}}}, DATA_TYPE_FLOAT), KRN_OK);
    EXPECT_EQ(pair.GetBlob("a")->GetBlobDesc().dims, (DimsVector{1, 1}));
    EXPECT_EQ(pair.GetBlob("b")->GetBlobDesc().dims, (DimsVector{3, 3}));
    EXPECT_EQ(pair.GetBlob("zzz"), nullptr);
    BlobMap inputs, outputs;
    pair.GetAllInputBlobs(inputs);
    pair.GetAllOutputBlobs(outputs);
    EXPECT_EQ(inputs.size(), 2u);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs["y"], pair.GetBlob("y"));
    // Init does not work out shapes for what layers write, so an output has no dims until someone
    // sets them.
    EXPECT_TRUE(pair.GetBlob("y")->GetBlobDesc().dims.empty());
}

TEST_F(BlobManagerTest, InputTypesAndLayouts) {
    struct Case {
        int device_type;
        bool quantized_model;
        // The layout is chosen per input, by the layer that reads it. In the second ARM case q
        // gets NHWC4 while f, in the same network, stays at NC4HW4. The Metal case shows that a
        // quantized reader alone does not bring NHWC4.
        DataFormat q_input;  // feeds the quantized layer
        DataFormat f_input;  // feeds a float layer
    };
    const Case cases[] = {
        {DEVICE_ARM, false, DATA_FORMAT_NC4HW4, DATA_FORMAT_NC4HW4},
        {DEVICE_ARM, true, DATA_FORMAT_NHWC4, DATA_FORMAT_NC4HW4},
        {DEVICE_METAL, true, DATA_FORMAT_NC4HW4, DATA_FORMAT_NC4HW4},
        {DEVICE_OPENCL, false, static_cast<DataFormat>(8), static_cast<DataFormat>(8)},
        {DEVICE_NAIVE, true, DATA_FORMAT_AUTO, DATA_FORMAT_AUTO},
    };
    for (const Case& c : cases) {
        NetStructure net = Graph({{"q", {1, 3, 2, 2}}, {"f", {1, 3, 2, 2}}},
                                 {Layer("Lq", {"q"}, {"y"}, c.quantized_model), Layer("Lf", {"f"}, {"z"})}, {"y", "z"});
        // A type given by the model for an input wins over the type passed to Init. f therefore
        // becomes INT32, while q takes the HALF of the call.
        net.input_data_types["f"] = DATA_TYPE_INT32;
        NetworkConfig config;
        config.device_type = static_cast<DeviceType>(c.device_type);
        // The device object stays the host one in these cases. The expected layouts and device
        // types follow from config.device_type, so no real device is needed.
        BlobManager manager(device_);
        ASSERT_EQ(manager.Init(config, &net, {}, DATA_TYPE_HALF), KRN_OK);
        EXPECT_EQ(manager.GetBlob("q")->GetBlobDesc().data_format, c.q_input) << c.device_type;
        EXPECT_EQ(manager.GetBlob("f")->GetBlobDesc().data_format, c.f_input) << c.device_type;
        EXPECT_EQ(manager.GetBlob("q")->GetBlobDesc().data_type, DATA_TYPE_HALF);
        EXPECT_EQ(manager.GetBlob("f")->GetBlobDesc().data_type, DATA_TYPE_INT32);
        EXPECT_EQ(manager.GetBlob("y")->GetBlobDesc().data_format, DATA_FORMAT_AUTO);
        EXPECT_EQ(manager.GetBlob("y")->GetBlobDesc().device_type, c.device_type);
    }
    // A configured format is kept.
    NetStructure net = Graph({{"x", {1}}}, {Layer("L", {"x"}, {"y"})}, {"y"});
    NetworkConfig config;
    // An explicit format switches off the choice by device and reader tested above.
    config.data_format = DATA_FORMAT_NCHW;
    BlobManager manager(device_);
    ASSERT_EQ(manager.Init(config, &net, {}, DATA_TYPE_FLOAT), KRN_OK);
    EXPECT_EQ(manager.GetBlob("x")->GetBlobDesc().data_format, DATA_FORMAT_NCHW);
}

TEST_F(BlobManagerTest, InitRefusals) {
    NetworkConfig config = HostConfig();
    NetStructure empty;
    // One manager takes all the Init calls of this test in turn, so a refused Init must leave it
    // able to start again.
    BlobManager manager(device_);
    Status status = manager.Init(config, &empty, {}, DATA_TYPE_FLOAT);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "net_structure blobs is empty");
    // A model of no blob is named by what it holds: an input no layer reads,
    // or a layer of no blob.
    NetStructure unread;
    // Set directly and not through Graph, which would also have entered data as a blob and so
    // hidden the case.
    unread.input_shapes["data"] = {1, 3};
    status = manager.Init(config, &unread, {}, DATA_TYPE_FLOAT);
    EXPECT_EQ(status.message(), "net_structure blobs is empty: network input data is read by no layer");
    NetStructure bare;
    bare.layers.push_back(std::make_shared<LayerInfo>());
    bare.layers[0]->name = "f";
    bare.layers[0]->type_str = "InnerProduct";
    status = manager.Init(config, &bare, {}, DATA_TYPE_FLOAT);
    EXPECT_EQ(status.message(), "net_structure blobs is empty: layer f (InnerProduct) reads and writes no blob");

    NetStructure stray = Graph({{"x", {1}}}, {Layer("L", {"x"}, {"y"})}, {"y", "nope"});
    // The status message does not say which output is missing. The name appears only in the log,
    // so stderr is captured around the call.
    testing::internal::CaptureStderr();
    status = manager.Init(config, &stray, {}, DATA_TYPE_FLOAT);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "instance dont have the output with name");
    EXPECT_NE(log.find("nope"), std::string::npos);
}

TEST_F(BlobManagerTest, AllocationRefusals) {
    struct Case {
        const char* name;
        DimsVector dims;
        int code;
        const char* message;
    };
    // With four bytes per float, 65536 * 65536 is 2^32 elements, too many for a 32-bit int.
    // 600000000 floats take 2.4 GB, past 2 GiB or 2147483648 bytes. 300000000 take 1.2 GB, so x
    // alone still fits and only a, written by L1, brings the total to 2.4 GB.
    const Case cases[] = {
        // Named by the input whose dims they are.
        {"negative", {-1, 3}, KRNERR_LAYER_ERR, "network input x: blob dims is invaid"},
        {"too many elements", {65536, 65536}, KRNERR_INST_ERR, "network input x: blob memory size overflow"},
        // Memory past 2 GiB in all is named by the input or layer whose
        // blobs took it there.
        {"input past 2 GiB", {600000000}, KRNERR_INST_ERR, "network input x: blob memory size overflow"},
        {"layer past 2 GiB", {300000000}, KRNERR_INST_ERR, "layer L1 (type 0): blob memory size overflow"},
    };
    for (const Case& c : cases) {
        NetStructure net = Graph({{"x", c.dims}}, {Layer("L1", {"x"}, {"a"}), Layer("L2", {"a"}, {"y"})}, {"y"});
        // y can stay without dims, because these cases are refused at x or at L1, before L2 is
        // reached.
        auto manager = Make(net, HostConfig(), {{"a", c.dims}});
        testing::internal::CaptureStderr();
        Status status = manager->AllocateBlobMemory(0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.code) << c.name;
        EXPECT_EQ(status.message(), c.message) << c.name;
        if (c.code == KRNERR_LAYER_ERR) {
            EXPECT_NE(log.find("Got empty blob, name:x"), std::string::npos) << log;
        }
    }
    // Sizes are added up and checked before the device is asked for memory, so a refusal leaves
    // nothing to free.
    EXPECT_EQ(device_->allocations, 0);

    // A layer reading a blob no earlier layer wrote.
    NetStructure unordered = Graph({{"x", {1}}}, {Layer("L1", {"a"}, {"y"}), Layer("L0", {"x"}, {"a"})}, {"y"});
    // Layers are taken in list order and not sorted by their inputs. L1 comes first and finds a
    // without memory, although L0 would write it later.
    auto manager = Make(unordered, HostConfig());
    Status status = manager->AllocateBlobMemory(0);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "Input of layer are invalid");
}

// Asks for image memory, as image devices do.
class ImageSizeDevice : public HostTestDevice {
public:
    // Keeps the host device type while the sizes are those of images. The manager then meets image
    // sizes without having an image pool to place them in.
    ImageSizeDevice() : HostTestDevice(kHostTestDeviceType) {}
    BlobMemorySizeInfo Calculate(BlobDesc& desc) override { return Calculate2DCLImageMemorySize(desc); }
};

TEST_F(BlobManagerTest, ImageMemoryWithoutAnImagePool) {
    ImageSizeDevice image_device;
    NetStructure net = Graph({{"x", {1, 4, 2, 2}}}, {Layer("L", {"x"}, {"y"})}, {"y"});
    const struct {
        ShareMemoryMode mode;
        int code;
        const char* message;
    } cases[] = {
        {SHARE_MEMORY_MODE_SHARE_ONE_THREAD, KRNERR_SHARE_MEMORY_MODE_UNSUPPORTED,
         "share_memory_mode option is unsupported"},
        {SHARE_MEMORY_MODE_DEFAULT, KRNERR_LAYER_ERR, "blob dims is invaid"},
    };
    // The sharing mode is refused because of the mode itself, whereas the default mode gets
    // further and fails on the dims. Init succeeds in both, so the error shows only at allocation.
    for (const auto& c : cases) {
        NetworkConfig config = HostConfig(c.mode);
        BlobManager manager(&image_device);
        ASSERT_EQ(manager.Init(config, &net, {}, DATA_TYPE_FLOAT), KRN_OK);
        Status status = manager.AllocateBlobMemory(0);
        EXPECT_EQ(status, c.code);
        EXPECT_EQ(status.message(), c.message);
    }
}

TEST_F(BlobManagerTest, ShareOneThreadMovesEarlierInstancesIntoTheLargerBlock) {
    NetStructure small = Graph({{"x", {4}}}, {Layer("L", {"x"}, {"y"})}, {"y"});
    NetStructure large = Graph({{"x", {64}}}, {Layer("L", {"x"}, {"y"})}, {"y"});
    {
        auto first = Make(small, HostConfig(SHARE_MEMORY_MODE_SHARE_ONE_THREAD), {{"y", {4}}});
        ASSERT_EQ(first->AllocateBlobMemory(0), KRN_OK);
        void* small_block = Base(*first, "x");
        EXPECT_EQ(Base(*first, "y"), small_block);
        // Both blobs take 4 floats or 16 bytes, so one starts at 0 and the other at 16. The sum is
        // 16 whichever comes first, which leaves the order open.
        EXPECT_EQ(first->GetBlob("y")->GetHandle().bytes_offset + first->GetBlob("x")->GetHandle().bytes_offset, 16u);

        auto second = Make(large, HostConfig(SHARE_MEMORY_MODE_SHARE_ONE_THREAD), {{"y", {64}}});
        ASSERT_EQ(second->AllocateBlobMemory(0), KRN_OK);
        EXPECT_EQ(device_->allocations, 2);
        // Two blobs of 64 floats need 2 * 256 bytes. The 32 bytes of the first manager are too
        // few, so the shared block is replaced by a larger one and the old one is freed.
        EXPECT_EQ(device_->last_allocation_bytes, 512);
        EXPECT_EQ(device_->frees, 1);
        // The first manager was not called again, yet its blobs point into the new block. Without
        // that move they would still refer to freed memory.
        EXPECT_EQ(Base(*first, "x"), Base(*second, "x"));
        EXPECT_EQ(Base(*first, "y"), Base(*second, "y"));

        EXPECT_EQ(first->CheckBlobMemoryState(), KRN_OK);
        Status other;
        // The block is shared between the managers of one thread and has no locking, so using it
        // from another thread is reported as an error. The join comes before other is read.
        std::thread([&] { other = first->CheckBlobMemoryState(); }).join();
        EXPECT_EQ(other, KRNERR_SHARED_MEMORY_THREAD);
    }
    // The first free was the outgrown block. The second comes when both managers are gone, as
    // either of them may still use the common block.
    EXPECT_EQ(device_->frees, 2);
}

TEST_F(BlobManagerTest, ShareOneThreadHoldsOneReferencePerManager) {
    // A device with image memory gives the manager a second (2-D) pool, and a
    // second allocation pass asks for the block again.
    HostTestDevice image_pools(DEVICE_OPENCL);
    NetStructure net = Graph({{"x", {4}}}, {Layer("L", {"x"}, {"y"})}, {"y"});
    NetworkConfig config = HostConfig(SHARE_MEMORY_MODE_SHARE_ONE_THREAD);
    config.device_type = DEVICE_OPENCL;
    // Shared blocks are looked up by this key. It must match the thread and device type the
    // manager uses, or the checks below would look at another entry.
    SharedMemoryId id;
    id.thread_id = std::this_thread::get_id();
    id.device_type = DEVICE_OPENCL;
    auto& listeners = SharedMemoryManager::s_shared_memory_instances;
    {
        BlobManager manager(&image_pools);
        ASSERT_EQ(manager.Init(config, &net, {}, DATA_TYPE_FLOAT), KRN_OK);
        manager.GetBlob("y")->GetBlobDesc().dims = {4};
        ASSERT_EQ(manager.AllocateBlobMemory(0), KRN_OK);
        // The repeated pass must find the manager already registered. A second reference would
        // outlast the manager's single release and keep the block allocated.
        ASSERT_EQ(manager.AllocateBlobMemory(0), KRN_OK);
        EXPECT_EQ(listeners[id].size(), 1u);
        EXPECT_EQ(SharedMemoryManager::s_shared_forward_memory[id].shared_memory_ref_count, 1);
        EXPECT_EQ(image_pools.allocations, 1);
    }
    EXPECT_TRUE(listeners[id].empty());
    // Uses count, since the index operator would create the very entry whose absence is being
    // checked.
    EXPECT_EQ(SharedMemoryManager::s_shared_forward_memory.count(id), 0u);
    EXPECT_EQ(image_pools.frees, 1);
}

TEST_F(BlobManagerTest, ForwardMemoryFromOutside) {
    NetStructure net = Graph({{"x", {4}}}, {Layer("L1", {"x"}, {"a"}), Layer("L2", {"a"}, {"y"})}, {"y"});
    auto manager = Make(net, HostConfig(SHARE_MEMORY_MODE_SET_FROM_EXTERNAL), {{"a", {4}}, {"y", {4}}});
    ASSERT_EQ(manager->AllocateBlobMemory(0), KRN_OK);
    EXPECT_EQ(device_->allocations, 0);
    EXPECT_EQ(manager->CheckBlobMemoryState(), KRNERR_SHARED_MEMORY_NOT_SET);
    // The caller needs this size to provide the block: three blobs of 16 bytes make 48, as no two
    // of them can share here.
    ASSERT_EQ(manager->GetAllBlobMemorySize(), 48);

    std::vector<char> block(48);
    EXPECT_EQ(manager->SetForwardMemory(nullptr), KRNERR_PARAM_ERR);
    ASSERT_EQ(manager->SetForwardMemory(block.data()), KRN_OK);
    // A set leaves open which blob gets which offset. It also shows that they do not overlap,
    // since two equal offsets would leave fewer than three entries.
    std::set<uint64_t> offsets;
    for (const char* name : {"x", "a", "y"}) {
        EXPECT_EQ(Base(*manager, name), block.data());
        offsets.insert(manager->GetBlob(name)->GetHandle().bytes_offset);
    }
    EXPECT_EQ(offsets, (std::set<uint64_t>{0, 16, 32}));
    Status other;
    // Memory from the caller is not tied to a thread, so the check passes here, unlike in the mode
    // that shares within one thread.
    std::thread([&] { other = manager->CheckBlobMemoryState(); }).join();
    EXPECT_EQ(other, KRN_OK);

    // A manager that allocates for itself refuses an outside block, which would otherwise take the
    // place of memory it already manages.
    auto own_memory = Make(net, HostConfig());
    Status status = own_memory->SetForwardMemory(block.data());
    EXPECT_EQ(status, KRNERR_SHARE_MEMORY_MODE_NOT_SUPPORT);
    EXPECT_EQ(status.message(), "set memory from external is unsupported");
}

TEST_F(BlobManagerTest, ReplaceBlob) {
    NetStructure net = Graph({{"x", {1, 4}}}, {Layer("L", {"x"}, {"y"})}, {"y"});
    auto manager = Make(net, HostConfig(), {{"y", {1, 4}}});
    BlobInt8* input = new BlobInt8(manager->GetBlob("x")->GetBlobDesc());
    // The replacement has to reach the input and output maps as well as the lookup by name. A map
    // that still held the old pointer would hand callers a blob that is no longer in use.
    manager->ReplaceBlob("x", input);
    BlobInt8* output = new BlobInt8(manager->GetBlob("y")->GetBlobDesc());
    manager->ReplaceBlob("y", output);
    BlobMap inputs, outputs;
    manager->GetAllInputBlobs(inputs);
    manager->GetAllOutputBlobs(outputs);
    EXPECT_EQ(inputs["x"], input);
    EXPECT_EQ(outputs["y"], output);
    EXPECT_EQ(manager->GetBlob("x"), input);

    // After the pass the memory moves with the name.
    ASSERT_EQ(manager->AllocateBlobMemory(0), KRN_OK);
    void* base = Base(*manager, "y");
    // The new blob has an empty description and no memory. BindBlobMemory finds the block by the
    // name y and puts its address into the new handle, so no second allocation pass is needed.
    manager->ReplaceBlob("y", new Blob(BlobDesc{}));
    manager->BindBlobMemory();
    EXPECT_EQ(Base(*manager, "y"), base);
}

}  // namespace
