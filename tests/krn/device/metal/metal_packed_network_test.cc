#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/core/mat.h"
#include "krn/device/metal/metal_device.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/ncnn_net.h"
#include "support/small_nets.h"

namespace krni {
namespace {

// The test kit's small networks, packed with the own-format writer, give on
// the Metal device what the CPU device gives, within the half tolerance: the
// Metal blobs hold halves between layers. Every layer runs its own
// acceleration's kernels.
TEST(MetalPackedNetworkTest, SmallNetworksAgreeWithTheCpuDevice) {
    // Kernels a network dispatches among others.
    const std::map<std::string, std::set<std::string>> kernels = {
        {"convolution, PReLU, GELU, inner product", {"gelu", "inner_product"}},
        {"pooling, upsample, concat, batch norm, softmax", {"pooling_max", "pooling_avg", "batch_norm"}},
        {"element-wise glue", {"sigmoid", "relu6", "clip"}},
        {"reshape, layer norm, matrix multiply", {"layer_norm", "matmul_common"}},
        {"matrix multiply by a constant operand", {"matmul_common"}},
        {"bidirectional LSTM", {"lstm_gates", "lstm_forward", "matmul_common"}},
        {"reorg, pixel shuffle, instance norm", {"reorg_backward_common", "pixel_shuffle_common", "instance_norm"}},
        {"convolution, PReLU, add, channel mean, softmax, arg max",
         {"prelu", "add_broadcast", "reduce_mean_axis_1_common", "softmax_common", "argmax_or_min_common"}},
    };
    for (const nimbo_test::SmallNet& net : nimbo_test::SmallNets()) {
        SCOPED_TRACE(net.name);
        mtl_standin::ScopedRecorder recorder;
        nimbo_test::ExpectNetworkMatchesNaive(net.graph(), DEVICE_METAL, net.inputs);
        std::set<std::string> dispatched;
        for (const mtl_standin::Dispatch& d : recorder.dispatches()) {
            dispatched.insert(d.kernel);
        }
        for (const std::string& kernel : kernels.at(net.name)) {
            EXPECT_EQ(dispatched.count(kernel), 1u) << kernel;
        }
    }
}

// A failed Metal pass inside a network forward fails the Forward: an arg max
// past the gather's three rows makes the gather kernel refuse its records.
// The CPU device refuses the index at Forward; the Metal device must not
// answer OK with zeros, and names the layer whose work failed as the CPU
// device does. Maxima inside the rows agree.
TEST(MetalPackedNetworkTest, AFailedPassInsideAForwardFailsTheForward) {
    std::vector<float> x(16, 0.0f);
    x[7 * 2] = 5.0f;
    x[1 * 2 + 1] = 3.0f;
    const nimbo_test::DeviceRun cpu = nimbo_test::RunPackedGraph(nimbo_test::ArgMaxGatherGraph(), DEVICE_NAIVE, x);
    EXPECT_EQ(cpu.status, KRNERR_MODEL_ERR) << cpu.status.description();
    testing::internal::CaptureStderr();
    const nimbo_test::DeviceRun metal = nimbo_test::RunPackedGraph(nimbo_test::ArgMaxGatherGraph(), DEVICE_METAL, x);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(metal.status, KRNERR_COMMAND_QUEUE) << metal.status.description();
    EXPECT_EQ(cpu.status.message().rfind("layer gather (Gather): ", 0), 0u) << cpu.status.description();
    EXPECT_EQ(metal.status.message(),
              "layer gather (Gather): metal command buffer failed: kernel gather_common_nchw: invalid slice_index 7 "
              "for an axis of 3");
    EXPECT_NE(log.find("invalid slice_index 7 for an axis of 3"), std::string::npos) << log;

    x[7 * 2] = 0.0f;
    x[2 * 2] = 5.0f;
    nimbo_test::ExpectNetworkMatchesNaive(nimbo_test::ArgMaxGatherGraph(), DEVICE_METAL, {{"x", x}});
}

// Indices a layer reads from a network input are int32 on the device as on
// the CPU device, though a reformat stands between the input and the gather
// on the Metal device: an NC_INT32 mat fills them (the kit sends an int32
// input so), and so does the float mat of the input's declared type, by
// value, as on the CPU device.
TEST(MetalPackedNetworkTest, IndicesFromANetworkInputAreInt32) {
    nimbo_test::ExpectNetworkMatchesNaive(nimbo_test::GatherByInputGraph(), DEVICE_METAL, {{"idx", {2.0f, 1.0f}}});
    for (DeviceType device : {DEVICE_NAIVE, DEVICE_METAL}) {
        SCOPED_TRACE(static_cast<int>(device));
        nimbo_test::NcnnInstance made = nimbo_test::CreatePackedInstance(nimbo_test::GatherByInputGraph(), device);
        ASSERT_TRUE(made.instance) << made.status.description();
        BlobMap blobs;
        ASSERT_EQ(made.instance->GetAllInputBlobs(blobs), KRN_OK);
        EXPECT_EQ(blobs.at("idx")->GetBlobDesc().data_type, DATA_TYPE_INT32);
        std::vector<float> values = {2.0f, 1.0f};
        auto floats = std::make_shared<Mat>(DEVICE_NAIVE, NCHW_FLOAT, DimsVector{1, 2}, values.data());
        const Status status = made.instance->SetInputMat(floats, MatConvertParam(), "idx");
        EXPECT_EQ(status, KRN_OK) << status.description();
    }
}

// Memory a caller hands in for the blobs must be a Metal buffer that holds
// them: host memory or a short buffer would leave the kernels without their
// blobs. Both are refused; a buffer of the size serves.
TEST(MetalPackedNetworkTest, ForwardMemoryMustBeAMetalBufferThatHoldsTheBlobs) {
    const std::string param = "7767517\n2 2\nInput data 0 1 data 0=4 1=4 2=3\nReLU relu 1 1 data out\n";
    const std::string weights = nimbo_test::WeightBytes().Int(0).str();
    ModelConfig model;
    model.model_type = MODEL_TYPE_NCNN;
    model.params = {param, weights};
    KRN krn;
    ASSERT_EQ(krn.Init(model), KRN_OK);
    NetworkConfig config;
    config.device_type = DEVICE_METAL;
    config.library_path = {NIMBO_METAL_LIBRARY};
    config.share_memory_mode = SHARE_MEMORY_MODE_SET_FROM_EXTERNAL;
    Status status;
    std::shared_ptr<Instance> instance = krn.CreateInst(config, status);
    ASSERT_TRUE(instance) << status.description();
    int bytes = 0;
    ASSERT_EQ(instance->GetForwardMemorySize(bytes), KRN_OK);
    ASSERT_GT(bytes, 0);

    AbstractDevice* metal = GetDevice(DEVICE_METAL);
    void* buffers[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k) {
        BlobMemorySizeInfo info;
        info.data_type = DATA_TYPE_INT8;
        info.dims = {k == 0 ? bytes / 2 : bytes};
        ASSERT_EQ(metal->Allocate(&buffers[k], info), KRN_OK);
    }
    std::vector<char> host(static_cast<size_t>(bytes));
    const struct {
        void* memory;
        const char* message;
    } refused[] = {{host.data(), "SetForwardMemory: memory is not a Metal buffer"},
                   {buffers[0], "SetForwardMemory: the Metal buffer is smaller than the forward memory"}};
    for (const auto& r : refused) {
        testing::internal::CaptureStderr();
        status = instance->SetForwardMemory(r.memory);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), r.message);
    }
    ASSERT_EQ(instance->SetForwardMemory(buffers[1]), KRN_OK);
    const nimbo_test::DeviceRun run = nimbo_test::ForwardEveryOutput(*instance);
    const nimbo_test::DeviceRun cpu = nimbo_test::RunNcnn(param, weights, DEVICE_NAIVE);
    EXPECT_EQ(nimbo_test::DescribeDisagreement(cpu, run, DEVICE_METAL, PRECISION_HIGH), "");
    instance.reset();
    for (void* buffer : buffers) {
        EXPECT_EQ(metal->Free(buffer), KRN_OK);
    }
}

}  // namespace
}  // namespace krni
