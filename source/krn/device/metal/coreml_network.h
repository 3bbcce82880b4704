#ifndef KRN_DEVICE_METAL_COREML_NETWORK_H_
#define KRN_DEVICE_METAL_COREML_NETWORK_H_

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "krn/core/abstract_network.h"

class MLModel;

namespace krni {

class AbstractDevice;
class Context;

// The network of a compiled CoreML package (network type 0x2000; params[0]
// of the model config is the package directory). The package's single input
// and single output are named by "model.espresso.net" (the first layer's
// "bottom", the last layer's "top") and shaped by "model.espresso.shape"
// ("layer_shapes": name -> {"n", "k", "h", "w"}). Both are presented as float
// NCHW blobs of the Metal device over shared Metal buffers with the channels
// rounded up to four; a forward pass hands the input buffer to the model
// without a copy and copies the output array into the output buffer.
// Command-queue sharing, commit depths and thread counts keep the base
// behaviour. One thread at a time.
class CoreMLNetwork : public AbstractNetwork {
public:
    CoreMLNetwork();
    // DeInit, then the blobs, their buffers and the context go.
    ~CoreMLNetwork() override;

    // Needs the Metal device (0x9000 "device is nil or unsupported" for any
    // other) and a shader library path (the context's status); then reads and
    // checks both descriptions and loads the model. Failures, all 0x5000:
    // "Error: ModelConfig.params[0] is not a directory of MLModel" without
    // params; "CoreML net or shape file is invalid" when a file cannot be
    // read; "MLModel modelWithContentsOfURL failed: invalid net file" for a
    // net file that is no object, has no layers, or whose first "bottom" or
    // last "top" is not a string; "...: invalid shape file" for a shape file
    // that is no object, has no "layer_shapes", or lacks a shape of integers
    // n = 1, k, h, w >= 1 for either name, or one of more than INT32_MAX
    // bytes; "MLModel modelWithContentsOfURL failed: <platform reason>" when
    // the model does not load. The interpreter, shapes and flag are unused.
    Status Init(NetworkConfig& net_config, ModelConfig& model_config, AbstractModelInterpreter* interpreter,
                InputShapesMap min_inputs_shape, InputShapesMap max_inputs_shape, bool enable_const_folder) override;
    // Releases the model. OK.
    Status DeInit() override;
    // Sets 0; 0x5000 "CoreML do not support GetForwardMemorySize".
    Status GetForwardMemorySize(int& memory_size) override;
    // 0x5000 "CoreML do not support SetForwardMemory".
    Status SetForwardMemory(void* memory) override;
    // 0x5000 "CoreML do not support Reshape".
    Status Reshape(const InputShapesMap& inputs) override;
    // The context's queue; 0x9002 "CoreML GetCommandQueue is nil" without one.
    Status GetCommandQueue(void** command_queue) override;
    // One prediction. The blobs are made when nobody asked for them yet.
    // 0x5000 "MLModel prediction failed" without a model (never loaded, or
    // after DeInit), when the prediction fails or lacks the output array;
    // 0x5000 "MLModel prediction failed: output <name> holds <n> values of
    // type <t>, its blob <m> floats" (logged, nothing copied) for an array
    // of another type than float32 or of fewer values than the blob. The
    // blob's values are copied from the array's first ones.
    Status Forward() override;
    // Forward, at once; the callback is not called.
    Status ForwardAsync(std::function<void()> call_back) override;
    // The single input (output) blob, made on the first call and then the
    // same; the descriptions are checked as in Init first.
    Status GetAllInputBlobs(BlobMap& blobs) override;
    Status GetAllOutputBlobs(BlobMap& blobs) override;

    // OK when both descriptions are present and valid (Init's checks).
    Status CheckCoreMLStatus();

private:
    // The blob of the first layer's "bottom" (is_input) or the last layer's
    // "top", made on first need.
    Status GetBlobs(bool is_input, BlobMap& blobs);
    // Blobs, their buffers and the context go.
    void ReleaseResources();

    AbstractDevice* device_ = nullptr;
    std::unique_ptr<Context> context_;
    std::unique_ptr<nlohmann::json> net_description_;
    std::unique_ptr<nlohmann::json> shape_description_;
    std::shared_ptr<MLModel> coreml_model_;
    BlobMap input_blobs_;
    BlobMap output_blobs_;
    DimsVector input_dims_;
    DimsVector output_dims_;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_COREML_NETWORK_H_
