// A Metal instance whose shader library lacks a kernel one of its layers
// loads is refused when it is made, with the status a Forward would give and
// the kernel named, rather than accepted to fail at every Forward.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "support/ncnn_net.h"
#include "support/packed_net.h"
#include "support/scratch_dir.h"
#include "support/test_values.h"

// Named: the folder's tests compile in batches, where anonymous namespaces meet.
namespace metal_kernel_library {

// The project's library without the kernel, written into the folder.
std::string LibraryWithout(const nimbo_test::ScratchDir& dir, const std::string& kernel) {
    std::istringstream lines(nimbo_test::ReadFileBytes(NIMBO_METAL_LIBRARY));
    std::string kept, line;
    while (std::getline(lines, line)) {
        if (line != kernel) {
            kept += line + "\n";
        }
    }
    return dir.Write("library.txt", kept);
}

// log, then a 3x3 convolution of 32 channels on 12 x 4, which the Metal
// device runs in three Winograd passes.
const char* const kParam =
    "7767517\n3 3\nInput data 0 1 data 0=4 1=12 2=32\nUnaryOp lg 1 1 data l 0=8\n"
    "Convolution cv 1 1 l out 0=32 1=3 4=1 5=1 6=9216\n";

krni::Status CreateOnMetal(const std::string& library, std::shared_ptr<krni::Instance>* instance) {
    const std::string weights = nimbo_test::WeightBytes()
                                    .Filter(nimbo_test::RandomFloats(9216, 71, -0.1f, 0.1f))
                                    .Floats(nimbo_test::RandomFloats(32, 72))
                                    .str();
    krni::ModelConfig model;
    model.model_type = krni::MODEL_TYPE_NCNN;
    model.params = {kParam, weights};
    auto krn = std::make_shared<krni::KRN>();
    krni::Status status = krn->Init(model);
    if (status != krni::KRN_OK) {
        return status;
    }
    krni::NetworkConfig config;
    config.device_type = krni::DEVICE_METAL;
    config.library_path = {library};
    *instance = krn->CreateInst(config, status);
    return status;
}

TEST(MetalKernelLibraryTest, AnInstanceIsRefusedNamingTheKernelItsLibraryLacks) {
    // The one-kernel unary layer, and the middle pass of the convolution:
    // refused naming the layer and the kernel.
    const struct {
        const char* kernel;
        const char* layer;
    } cases[] = {{"log", "layer lg (UnaryOp)"}, {"matmul4x4", "layer cv (Convolution)"}};
    for (const auto& c : cases) {
        const std::string kernel = c.kernel;
        SCOPED_TRACE(kernel);
        nimbo_test::ScratchDir dir;
        std::shared_ptr<krni::Instance> instance;
        testing::internal::CaptureStderr();
        const krni::Status status = CreateOnMetal(LibraryWithout(dir, kernel), &instance);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(instance);
        EXPECT_EQ(status, krni::KRNERR_COMMAND_QUEUE);
        EXPECT_EQ(status.message(),
                  std::string(c.layer) + ": Error: pipelineWithName return nil: the library has no kernel " + kernel);
        EXPECT_NE(log.find(std::string("the library has no kernel ") + kernel), std::string::npos) << log;
    }
    std::shared_ptr<krni::Instance> instance;
    ASSERT_EQ(CreateOnMetal(NIMBO_METAL_LIBRARY, &instance), krni::KRN_OK);
    const nimbo_test::DeviceRun run =
        nimbo_test::ForwardEveryOutput(*instance, {{"data", nimbo_test::RandomFloats(1536, 73, 0.5f, 3.0f)}});
    EXPECT_EQ(run.status, krni::KRN_OK) << run.status.description();
}

}  // namespace metal_kernel_library
