/*
 * Takes CoreMLNetwork from a package on disk through Init, blob access and Forward, and checks the
 * status code and message of the failures on the way. The tests write a net text and a shape text
 * into a scratch directory and pass that directory in ModelConfig.params. By default no CoreML
 * stands behind the platform layer, so a good package gets as far as loading the model. The
 * forward test installs a loader that returns a DoublingModel, whose fields it changes between
 * calls to provoke good and bad predictions. Inputs are written and outputs read in place, through
 * the Metal buffer in the blob's handle.
 */
#include "krn/device/metal/coreml_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "platform/coreml/ml_model.h"
#include "platform/foundation/ns_error.h"
#include "platform/metal/mtl_buffer.h"
#include "support/coreml_package.h"
#include "support/scratch_dir.h"

namespace krni {
namespace {

using nimbo_test::CoreMLNetText;
using nimbo_test::CoreMLShapeText;

// Bad files and a failed model load share the code 0x5000, so the message is what tells them
// apart.
constexpr const char* kInvalidNet = "MLModel modelWithContentsOfURL failed: invalid net file";
constexpr const char* kInvalidShape = "MLModel modelWithContentsOfURL failed: invalid shape file";

// The directory goes in as params[0], the entry Init names when it refuses a config.
ModelConfig PackageConfig(const std::string& directory) {
    ModelConfig config;
    config.model_type = MODEL_TYPE_COREML;
    config.params = {directory};
    return config;
}

// Config and model are taken by value because Init wants modifiable references; this lets callers
// pass temporaries and const configs. The network gets no interpreter and empty shape maps, so its
// shapes can come from the package alone.
Status InitCoreMLNetwork(CoreMLNetwork& network, NetworkConfig config, ModelConfig model) {
    return network.Init(config, model, nullptr, {}, {}, true);
}

// The handle's base is an untyped pointer, which the bridge turns back into a shared buffer
// object.
std::shared_ptr<MTLBuffer> CoreMLBufferOf(Blob* blob) {
    return mtl_standin::Bridge<MTLBuffer>(blob->GetHandle().base);
}

// Points at the start of the buffer and ignores bytes_offset, which holds while the offset is 0,
// as the blob test below expects.
float* CoreMLFloatsOf(Blob* blob) {
    return static_cast<float*>(CoreMLBufferOf(blob)->contents());
}

// A model that writes twice the input's first values into an output array of
// output_count floats named "prob" (or "other" when omit_output), and keeps
// what it was handed.
class DoublingModel : public MLModel {
public:
    // Records the array it was given, then answers with an array laid over its own output vector.
    // With the inputs 0.5 and 1.5 the first two outputs are 1 and 3.
    std::shared_ptr<MLFeatureProvider> predictionFromFeatures(const MLFeatureProvider& input,
                                                              std::shared_ptr<NSError>* error) override {
        // Leaves before the seen fields or output are touched, so they still describe the last
        // successful call.
        if (fail) {
            *error = NSError::errorWithDescription(MLModelErrorDomain, MLModelErrorGeneric, "bad input");
            return nullptr;
        }
        std::shared_ptr<MLMultiArray> array = input.featureValueForName("data")->multiArrayValue();
        seen_shape = array->shape();
        seen_strides = array->strides();
        seen_type = array->dataType();
        const float* in = static_cast<const float*>(array->dataPointer());
        // Resizing to output_count with zeros comes before the loop, which stops at the shorter of
        // the two arrays. With 100 outputs over 60 inputs, entries 60 to 99 stay 0.
        output.assign(static_cast<size_t>(output_count), 0.0f);
        for (int64_t i = 0; i < std::min(output_count, array->count()); ++i) {
            output[i] = 2.0f * in[i];
        }
        std::shared_ptr<MLMultiArray> result =
            MLMultiArray::initWithDataPointer(output.data(), {output_count}, output_type, {1}, nullptr, nullptr);
        return MLDictionaryFeatureProvider::initWithDictionary(
            {{omit_output ? "other" : "prob", MLFeatureValue::featureValueWithMultiArray(result)}}, error);
    }

    // Ten matches the 1x10x1x1 shape of the "prob" blob, so the default prediction is accepted.
    int64_t output_count = 10;
    // The type the array claims; its memory holds floats (room enough for
    // the test's claims).
    MLMultiArrayDataType output_type = MLMultiArrayDataTypeFloat32;
    bool fail = false;
    bool omit_output = false;
    std::vector<int64_t> seen_shape, seen_strides;
    // Starts as a type the network is not expected to pass, so finding Float32 here proves that
    // the model was called.
    MLMultiArrayDataType seen_type = MLMultiArrayDataTypeDouble;
    // A member and not a local, because the returned array points into this memory after the call
    // has ended.
    std::vector<float> output;
};

TEST(CoreMLNetworkTest, InitRefusesPackagesItCannotRead) {
    const std::string net = CoreMLNetText(), shape = CoreMLShapeText(3, 224, 224);
    struct Case {
        std::string net, shape, message;
    };
    // A text that is empty on either side gives the general message; one that is present but
    // malformed gives the message of its own file. The shape rows cover a missing "data" entry, a
    // negative or zero size, a batch of 2 and the fraction 2.5. The height 4294967298 is 2^32 + 2,
    // which would pass as 2 if it were cut to 32 bits.
    const Case cases[] = {
        {net, "", "CoreML net or shape file is invalid"},
        {"", shape, "CoreML net or shape file is invalid"},
        {R"({"layers": []})", shape, kInvalidNet},
        {"[1, 2]", shape, kInvalidNet},
        {"not json", shape, kInvalidNet},
        {R"({"layers": [{"bottom": 3, "top": "prob"}]})", shape, kInvalidNet},
        {R"({"layers": [{"bottom": "data", "top": ["prob"]}]})", shape, kInvalidNet},
        {net, R"({"layer_shapes": {}})", kInvalidShape},
        {net, "7", kInvalidShape},
        {net, R"({"layer_shapes": {"prob": {"n": 1, "k": 10, "h": 1, "w": 1}}})", kInvalidShape},
        {net, CoreMLShapeText(-1, 224, 224), kInvalidShape},
        {net, CoreMLShapeText(3, 0, 224), kInvalidShape},
        {net,
         R"({"layer_shapes": {"data": {"n": 2, "k": 3, "h": 2, "w": 2}, "prob": {"n": 1, "k": 1, "h": 1, "w": 1}}})",
         kInvalidShape},
        {net,
         R"({"layer_shapes": {"data": {"n": 1, "k": 3, "h": 2.5, "w": 2}, "prob": {"n": 1, "k": 1, "h": 1, "w": 1}}})",
         kInvalidShape},
        {net,
         R"({"layer_shapes": {"data": {"n": 1, "k": 3, "h": 4294967298, "w": 2}, "prob": {"n": 1, "k": 1, "h": 1, "w": 1}}})",
         kInvalidShape},
        // 4 x 65536 x 65536 floats: more bytes than a blob may hold.
        {net, CoreMLShapeText(4, 65536, 65536), kInvalidShape},
    };
    // A new directory and network for each row keep one refusal from influencing the next.
    for (const Case& c : cases) {
        nimbo_test::ScratchDir dir;
        CoreMLNetwork network;
        Status status = InitCoreMLNetwork(network, nimbo_test::CoreMLNetworkConfig(),
                                          PackageConfig(nimbo_test::WriteCoreMLPackage(dir, c.net, c.shape)));
        EXPECT_EQ(status, 0x5000) << c.net << " / " << c.shape;
        EXPECT_EQ(status.message(), c.message) << c.net << " / " << c.shape;
        // A refused Init must leave no half-built blobs: the query fails too, and the map stays
        // empty.
        BlobMap blobs;
        EXPECT_NE(network.GetAllInputBlobs(blobs), KRN_OK);
        EXPECT_TRUE(blobs.empty());
    }
}

// Each step spoils one thing and leaves the rest valid, so the status can be traced to that one
// cause. The same network object is reused, since a refused Init may be followed by another.
TEST(CoreMLNetworkTest, InitNeedsTheMetalDeviceALibraryAndAPackage) {
    nimbo_test::ScratchDir dir;
    const ModelConfig package =
        PackageConfig(nimbo_test::WriteCoreMLPackage(dir, CoreMLNetText(), CoreMLShapeText(3, 8, 8)));
    CoreMLNetwork network;

    NetworkConfig arm = nimbo_test::CoreMLNetworkConfig();
    arm.device_type = DEVICE_ARM;
    Status status = InitCoreMLNetwork(network, arm, package);
    EXPECT_EQ(status, 0x9000);
    EXPECT_EQ(status.message(), "device is nil or unsupported");

    NetworkConfig no_library = nimbo_test::CoreMLNetworkConfig();
    no_library.library_path.clear();
    status = InitCoreMLNetwork(network, no_library, package);
    EXPECT_EQ(status, 0x9001);
    EXPECT_EQ(status.message(), "library path is empty");

    // A default ModelConfig carries no package directory.
    status = InitCoreMLNetwork(network, nimbo_test::CoreMLNetworkConfig(), ModelConfig());
    EXPECT_EQ(status, 0x5000);
    EXPECT_EQ(status.message(), "Error: ModelConfig.params[0] is not a directory of MLModel");
}

// The package itself is valid, so Init gets past both texts and stops at the model. Blob shapes
// come from the shape text and do not depend on the model being loaded.
TEST(CoreMLNetworkTest, WithoutCoreMLInitFailsAtTheModelAndTheBlobsStillExist) {
    nimbo_test::ScratchDir dir;
    CoreMLNetwork network;
    Status status = InitCoreMLNetwork(
        network, nimbo_test::CoreMLNetworkConfig(),
        PackageConfig(nimbo_test::WriteCoreMLPackage(dir, CoreMLNetText(), CoreMLShapeText(3, 224, 224))));
    EXPECT_EQ(status, 0x5000);
    EXPECT_EQ(status.message(), "MLModel modelWithContentsOfURL failed: CoreML is not available");

    BlobMap inputs, again, outputs;
    ASSERT_EQ(network.GetAllInputBlobs(inputs), KRN_OK);
    ASSERT_EQ(inputs.size(), 1u);
    Blob* input = inputs["data"];
    ASSERT_NE(input, nullptr);
    const BlobDesc& desc = input->GetBlobDesc();
    EXPECT_EQ(desc.device_type, DEVICE_METAL);
    EXPECT_EQ(desc.data_type, DATA_TYPE_FLOAT);
    EXPECT_EQ(desc.data_format, DATA_FORMAT_NCHW);
    EXPECT_EQ(desc.dims, DimsVector({1, 3, 224, 224}));
    EXPECT_EQ(desc.name, "data");
    ASSERT_NE(CoreMLBufferOf(input), nullptr);
    // Three channels are rounded up to four: 4 x 224 x 224 floats of 4 bytes make 802816 bytes,
    // although the dims still say 3.
    EXPECT_EQ(CoreMLBufferOf(input)->length(), 1u * 4 * 224 * 224 * 4);
    EXPECT_EQ(CoreMLBufferOf(input)->resourceOptions(), 0u);
    EXPECT_EQ(input->GetHandle().bytes_offset, 0u);
    // Asking twice must give the same Blob pointer, because callers keep pointers into its buffer
    // between runs.
    ASSERT_EQ(network.GetAllInputBlobs(again), KRN_OK);
    EXPECT_EQ(again["data"], input);

    ASSERT_EQ(network.GetAllOutputBlobs(outputs), KRN_OK);
    ASSERT_EQ(outputs.count("prob"), 1u);
    EXPECT_EQ(outputs["prob"]->GetBlobDesc().dims, DimsVector({1, 10, 1, 1}));
    // Ten channels round up to 12 floats, so two spare floats follow the values.
    EXPECT_EQ(CoreMLBufferOf(outputs["prob"])->length(), 12u * 4);

    status = network.Reshape({{"data", {1, 3, 112, 112}}});
    EXPECT_EQ(status, 0x5000);
    EXPECT_EQ(status.message(), "CoreML do not support Reshape");
    // Starts at 7 so that the 0 expected below shows that the refused call still wrote its result.
    int memory = 7;
    status = network.GetForwardMemorySize(memory);
    EXPECT_EQ(status, 0x5000);
    EXPECT_EQ(status.message(), "CoreML do not support GetForwardMemorySize");
    EXPECT_EQ(memory, 0);
    EXPECT_EQ(network.SetForwardMemory(nullptr).message(), "CoreML do not support SetForwardMemory");
    // The queue is available even though the model failed to load.
    void* queue = nullptr;
    EXPECT_EQ(network.GetCommandQueue(&queue), KRN_OK);
    EXPECT_NE(queue, nullptr);

    // With the net parsed but no model, Forward reports a failed prediction, not an invalid net.
    status = network.Forward();
    EXPECT_EQ(status, 0x5000);
    EXPECT_EQ(status.message(), "MLModel prediction failed");
    EXPECT_EQ(network.DeInit(), KRN_OK);
}

// With no net parsed, blob queries and Forward answer as for an unreadable net file.
TEST(CoreMLNetworkTest, ANetworkNeverInitialisedRefusesWithoutCrashing) {
    CoreMLNetwork network;
    BlobMap blobs;
    EXPECT_EQ(network.GetAllOutputBlobs(blobs).message(), kInvalidNet);
    Status status = network.Forward();
    EXPECT_EQ(status, 0x5000);
    EXPECT_EQ(status.message(), kInvalidNet);
    status = network.GetCommandQueue(nullptr);
    EXPECT_EQ(status, 0x9002);
    EXPECT_EQ(status.message(), "CoreML GetCommandQueue is nil");
}

TEST(CoreMLNetworkTest, ForwardRunsTheModelOverTheMetalBuffers) {
    auto model = std::make_shared<DoublingModel>();
    std::string loaded_path;
    // The loader hands out the model the test also holds, so changing a field of it affects the
    // next Forward without another Init.
    coreml_standin::ScopedModelLoader loader([&](const std::string& path, std::shared_ptr<NSError>*) {
        loaded_path = path;
        return model;
    });
    nimbo_test::ScratchDir dir;
    const std::string package = nimbo_test::WriteCoreMLPackage(dir, CoreMLNetText(), CoreMLShapeText(3, 4, 5));
    CoreMLNetwork network;
    ASSERT_EQ(InitCoreMLNetwork(network, nimbo_test::CoreMLNetworkConfig(), PackageConfig(package)), KRN_OK);
    EXPECT_EQ(loaded_path, package);

    // The blobs are made on first need.
    ASSERT_EQ(network.Forward(), KRN_OK);
    // The array has no batch dimension. Strides count elements: a row is 5 floats and a channel 4
    // x 5 = 20.
    EXPECT_EQ(model->seen_shape, std::vector<int64_t>({3, 4, 5}));
    EXPECT_EQ(model->seen_strides, std::vector<int64_t>({20, 5, 1}));
    EXPECT_EQ(model->seen_type, MLMultiArrayDataTypeFloat32);

    BlobMap inputs, outputs;
    ASSERT_EQ(network.GetAllInputBlobs(inputs), KRN_OK);
    ASSERT_EQ(network.GetAllOutputBlobs(outputs), KRN_OK);
    // Both pointers stay in use across the later Forward calls, which relies on the network
    // keeping its buffers.
    float* in = CoreMLFloatsOf(inputs["data"]);
    float* out = CoreMLFloatsOf(outputs["prob"]);
    // The 60 values fill 3 x 4 x 5. Input i + 0.5 doubles to 2i + 1, so the last of the ten
    // outputs is 19.
    for (int i = 0; i < 60; ++i) in[i] = static_cast<float>(i) + 0.5f;
    bool called = false;
    // The callback has not been called on return, yet the outputs are already there, so a caller
    // must not wait for it.
    ASSERT_EQ(network.ForwardAsync([&] { called = true; }), KRN_OK);
    EXPECT_FALSE(called);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], 2.0f * i + 1.0f) << i;

    // A longer array fills the blob's ten floats and no more.
    out[10] = out[11] = -1.0f;
    // The two marked floats are the padding of the 12-float buffer, so a copy that ran past ten
    // values would show in out[10].
    model->output_count = 100;
    ASSERT_EQ(network.Forward(), KRN_OK);
    EXPECT_EQ(out[9], 19.0f);
    EXPECT_EQ(out[10], -1.0f);
    // A shorter one, or one of another type, is a failed prediction: nothing
    // is copied, the blob keeps what it held.
    for (int i = 0; i < 10; ++i) out[i] = -2.0f;
    model->output_count = 4;
    testing::internal::CaptureStderr();
    Status short_array = network.Forward();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("output prob holds 4 values"), std::string::npos);
    EXPECT_EQ(short_array, 0x5000);
    // 65568 is the Float32 type, 0x10000 + 32, so the count alone is at fault here. In the next
    // case the count is right and the type is Double, 0x10000 + 64 = 65600.
    EXPECT_EQ(short_array.message(),
              "MLModel prediction failed: output prob holds 4 values of type 65568, its blob 10 floats");
    model->output_count = 10;
    model->output_type = MLMultiArrayDataTypeDouble;
    testing::internal::CaptureStderr();
    Status doubles = network.Forward();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(doubles, 0x5000);
    EXPECT_EQ(doubles.message(),
              "MLModel prediction failed: output prob holds 10 values of type 65600, its blob 10 floats");
    EXPECT_EQ(std::vector<float>(out, out + 10), std::vector<float>(10, -2.0f));
    model->output_type = MLMultiArrayDataTypeFloat32;

    // The output is looked up by name, so a prediction that succeeds but lacks "prob" counts as
    // failed.
    model->omit_output = true;
    Status status = network.Forward();
    EXPECT_EQ(status, 0x5000);
    EXPECT_EQ(status.message(), "MLModel prediction failed");
    model->omit_output = false;
    model->fail = true;
    EXPECT_EQ(network.Forward().message(), "MLModel prediction failed");
    model->fail = false;
    // The same network works again after the failures, so a failed prediction leaves nothing
    // behind that blocks later ones.
    ASSERT_EQ(network.Forward(), KRN_OK);

    EXPECT_EQ(network.DeInit(), KRN_OK);
    // After DeInit the answer is the same as for a model that never loaded.
    EXPECT_EQ(network.Forward().message(), "MLModel prediction failed");
}

}  // namespace
}  // namespace krni
