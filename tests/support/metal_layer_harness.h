#ifndef NIMBO_TESTS_SUPPORT_METAL_LAYER_HARNESS_H_
#define NIMBO_TESTS_SUPPORT_METAL_LAYER_HARNESS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "layer_harness.h"
#include "platform/metal/mtl_standin_dispatch.h"
#include "platform/metal/mtl_standin_hooks.h"

class KRNMMetalContextImpl;

namespace nimbo_test {

// The blob's elements in NCHW order read from its Metal buffer's contents in
// its layout (NC4HW4, else plain) and type, widened to float; empty when its
// handle holds no buffer. Writing narrows float values to the nearest half
// for half blobs and packs them (padding lanes stay as they are).
std::vector<float> MetalBlobValues(krni::Blob* blob);
void FillMetalBlob(krni::Blob* blob, const std::vector<float>& values);

// The lanes past the channel count of a half NC4HW4 blob (the last quad of
// every batch item and position), widened; empty when the channels fill
// their quads or the handle holds no buffer. Setting stores the value there.
std::vector<float> MetalPaddingLanes(krni::Blob* blob);
void SetMetalPaddingLanes(krni::Blob* blob, float value);

// A record word read as the float it holds.
float MetalWordFloat(int32_t word);

// The value a half stores for `value` (nearest, ties to even).
float HalfRounded(float value);

// A binding's bytes read as half values, widened to float (a partial last
// half is dropped).
std::vector<float> MetalBindingHalves(const mtl_standin::Binding& binding);

// The grid a recorded dispatch covers: threadgroups times threads per group
// in each dimension. With a thread execution width of 1
// (mtl_standin::ScopedSettings) a derived dispatch uses groups of one thread,
// so this is the grid the acceleration asked for.
MTLSize DispatchGrid(const mtl_standin::Dispatch& dispatch);

// LayerHarness on the Metal device (0x1010), its context loaded with the
// project's shader library (NIMBO_METAL_LIBRARY): inputs are Metal buffers in
// the first layout the device registers for the type (NC4HW4 when none), or
// the format given, filled from NCHW values, float values stored as halves;
// outputs get buffers once the acceleration has set their type and are read
// back unpacked. Forward runs as a network runs it: the forward
// hooks around the layer, then Synchronize. The harness releases the buffers
// it made.
class MetalLayerHarness : public LayerHarness {
public:
    explicit MetalLayerHarness(krni::LayerType type, std::shared_ptr<krni::LayerParam> param = nullptr,
                               std::shared_ptr<krni::LayerResource> resource = nullptr);
    ~MetalLayerHarness() override;

    using LayerHarness::AddInput;
    krni::Blob* AddInput(const krni::DimsVector& dims, krni::DataType data_type = krni::DATA_TYPE_FLOAT,
                         const std::vector<float>& values = {}, const std::string& name = "") override;
    krni::Blob* AddInput(const krni::DimsVector& dims, krni::DataType data_type, const std::vector<float>& values,
                         const std::string& name, krni::DataFormat format);
    // Gives input i new dims and a new buffer holding the values, before a Reshape.
    void SetInputDims(size_t i, const krni::DimsVector& dims, const std::vector<float>& values = {});
    // The first failure of the forward-begin hook, the layer's Forward, the
    // forward-end hook (a forced commit) and Synchronize; all of them run.
    krni::Status Forward() override;
    std::vector<float> OutputValues(size_t i = 0) override { return MetalBlobValues(output(i)); }
    bool StoresFloatAsHalf() const override { return true; }
    // The context's object (null before Init).
    std::shared_ptr<KRNMMetalContextImpl> context_object();
    // Forward with every dispatch it encodes recorded; its status in `status`.
    std::vector<mtl_standin::Dispatch> RecordForward(krni::Status* status);

protected:
    size_t OutputBytes(krni::Blob* blob) override;
    void AllocateOutput(krni::Blob* blob) override;

private:
    // A private buffer of the bytes, kept until the harness goes; null base
    // when none can be made.
    void* NewBuffer(size_t bytes);

    std::vector<void*> handles_;
    krni::DataFormat default_format_;
};

// A MetalLayerHarness under a thread execution width of 1, so that a derived
// dispatch uses groups of one thread and DispatchGrid gives the grid the
// acceleration asked for.
struct MetalDispatchProbe {
    explicit MetalDispatchProbe(krni::LayerType type, std::shared_ptr<krni::LayerParam> param = nullptr,
                                std::shared_ptr<krni::LayerResource> resource = nullptr);
    // The dispatches of one Forward, which must succeed.
    std::vector<mtl_standin::Dispatch> Run();

    mtl_standin::ScopedSettings settings;
    MetalLayerHarness harness;
};

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_METAL_LAYER_HARNESS_H_
