#ifndef NIMBO_TESTS_SUPPORT_LAYER_HARNESS_H_
#define NIMBO_TESTS_SUPPORT_LAYER_HARNESS_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "blob_factory.h"
#include "krn/core/blob_memory_pool.h"
#include "krn/interpreter/net_resource.h"
#include "krn/layer/base_layer.h"

namespace nimbo_test {

// One layer with its blobs, run as a network would run it: set up inputs,
// outputs, constants, flags and the run mode, then Init, Reshape and Forward.
// Outputs get memory for their inferred dims after Init and Reshape, unless
// they are allocated in forward (the runtime pool serves them then).
class LayerHarness {
public:
    // The layer comes from the layer registry; a missing param becomes a bare LayerParam.
    explicit LayerHarness(krni::LayerType type, std::shared_ptr<krni::LayerParam> param = nullptr,
                          std::shared_ptr<krni::LayerResource> resource = nullptr);
    virtual ~LayerHarness();

    // Named "input<i>" / "output<i>" unless a name is given. Values are in
    // NCHW order whatever layout the device keeps.
    virtual krni::Blob* AddInput(const krni::DimsVector& dims, krni::DataType data_type = krni::DATA_TYPE_FLOAT,
                                 const std::vector<float>& values = {}, const std::string& name = "");
    void AddInput(krni::Blob* blob);
    // An int8 input with its IntScaleResource (BlobFactory::MakeInt8).
    virtual krni::BlobInt8* AddInt8Input(const krni::DimsVector& dims, const std::vector<int8_t>& values,
                                         const std::vector<float>& scales, const std::string& name = "");
    krni::Blob* AddOutput(const std::string& name = "", krni::DataType data_type = krni::DATA_TYPE_FLOAT);
    // An output made elsewhere, such as an int8 blob with its scales.
    void AddOutput(krni::Blob* blob);
    // Puts a buffer with the values into the constant map under the name; with
    // a flag it also goes into the constant-flag map.
    void AddConstant(const std::string& name, const krni::DimsVector& dims, krni::DataType data_type,
                     const std::vector<float>& values);

    // Creates and configures the layer and a context (loading `library_path`
    // when it is not empty), then Init (on `device`, NAIVE unless changed).
    krni::Status Init(bool enable_const_folder = true);
    // Shape inference only, with no device or acc: creates the layer, binds its
    // blobs through InferShapeAhead, then returns the first failure of
    // InferOutputDataType and InferOutputShape(false).
    krni::Status InferShapes();
    krni::Status Reshape();
    // The layer's Forward; a device harness brackets it as a network would.
    virtual krni::Status Forward();

    krni::BaseLayer* layer() { return layer_.get(); }
    // The record the layer's acc reads, as the kind's class: its own copy
    // where the shape step derives fields from the dims, else the model's.
    template <typename T>
    T* AccParam() {
        return dynamic_cast<T*>(layer_->GetAccParam());
    }
    // The context Init made (null before), e.g. to change the precision between runs.
    krni::Context* context() { return context_.get(); }
    krni::Blob* input(size_t i) { return inputs_[i]; }
    krni::Blob* output(size_t i) { return outputs_[i]; }
    // True when the device keeps float inputs as halves.
    virtual bool StoresFloatAsHalf() const { return false; }
    // Output i's elements in NCHW order, widened to float.
    virtual std::vector<float> OutputValues(size_t i = 0) { return BlobFactory::Values(outputs_[i]); }
    size_t InputCount() const { return inputs_.size(); }
    size_t OutputCount() const { return outputs_.size(); }

    BlobFactory blobs;
    krni::ConstantResource constants;
    krni::ConstantResourceFlag constant_flags;
    bool use_constant_flags = true;
    krni::RuntimeMode runtime_mode = krni::RUNTIME_MODE_NORMAL;
    // Given to the context Init makes.
    krni::Precision precision = krni::PRECISION_AUTO;
    // Given to the context's LoadLibrary when not empty (the Metal device's kernels).
    std::vector<std::string> library_path;
    // Float values given to AddInput and AddConstant are first rounded to the
    // nearest half: a reference then sees what a device storing halves sees.
    bool round_values_to_half = false;
    krni::AbstractDevice* device;

protected:
    // Bytes an output needs on the harness's device, and giving it zeroed memory of that size.
    virtual size_t OutputBytes(krni::Blob* blob) { return BlobFactory::ByteSize(blob); }
    virtual void AllocateOutput(krni::Blob* blob) { blobs.Allocate(blob); }

private:
    // Creates the layer from the registry and sets name, run mode and constants.
    krni::Status CreateLayer();
    void AllocateOutputs();

    krni::LayerType type_;
    std::shared_ptr<krni::LayerParam> param_;
    std::shared_ptr<krni::LayerResource> resource_;
    std::vector<krni::Blob*> inputs_;
    std::vector<krni::Blob*> outputs_;
    std::vector<size_t> output_bytes_;
    std::unique_ptr<krni::Context> context_;
    std::unique_ptr<krni::BlobMemoryPool> runtime_pool_;
    std::unique_ptr<krni::BaseLayer> layer_;
};

// Creates the device's acceleration for `type` and runs Init then Forward on
// the blobs, with no layer in between: for kinds whose layer class is not at
// hand, or to hand an acceleration records a layer would refuse.
krni::Status RunAcc(krni::LayerType type, krni::LayerParam* param, krni::LayerResource* resource,
                    const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs,
                    krni::DeviceType device_type = krni::DEVICE_NAIVE);

// The harness of a device: LayerHarness on the CPU device (0x0),
// ArmLayerHarness (0x20) or MetalLayerHarness (0x1010); null for another.
std::unique_ptr<LayerHarness> MakeLayerHarness(krni::DeviceType device_type, krni::LayerType type,
                                               std::shared_ptr<krni::LayerParam> param = nullptr,
                                               std::shared_ptr<krni::LayerResource> resource = nullptr);

// The one cross-device judgement: runs the layer (Init, Reshape, Forward) on
// device 0 and on the device, each harness prepared by `setup` with its own
// copy of the param, and compares every output in NCHW order. Float outputs
// agree within 1e-5 times max(1, the reference output's largest finite
// magnitude), or 1e-2 when the device keeps them in half or bfloat16 (a half
// output against a float reference is expected); integer outputs exactly; NaN
// must meet NaN. When the device stores float inputs as halves, the
// reference's float inputs and constants are rounded the same way.
void ExpectDeviceMatchesNaive(krni::DeviceType device_type, krni::LayerType type,
                              const std::shared_ptr<krni::LayerParam>& param,
                              const std::function<void(LayerHarness&)>& setup,
                              const std::shared_ptr<krni::LayerResource>& resource = nullptr);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_LAYER_HARNESS_H_
