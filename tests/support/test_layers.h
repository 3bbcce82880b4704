#ifndef NIMBO_TESTS_SUPPORT_TEST_LAYERS_H_
#define NIMBO_TESTS_SUPPORT_TEST_LAYERS_H_

#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"
#include "krn/layer/base_layer.h"

namespace nimbo_test {

// Layer types no real layer uses, for graphs built by tests.
constexpr krni::LayerType kAddOneLayerType = static_cast<krni::LayerType>(9001);
// Give its LayerInfo the type text "Shape" so that the graph gets a constant folder.
constexpr krni::LayerType kShapeTestLayerType = static_cast<krni::LayerType>(9002);
// Output 0 = input 0 + 1 like kAddOneLayerType, whose ARM acceleration is
// registered for NCHW; this one's for NC4HW4, so a graph mixing the two needs
// layout reformats on the ARM device.
constexpr krni::LayerType kPackedAddOneLayerType = static_cast<krni::LayerType>(9004);
// Output 0 = input 0 + 1, written as half whatever the precision gives float
// blobs: a layer whose acceleration computes a type its device states it
// does not (the CPU device computes no half blob).
constexpr krni::LayerType kHalfAddOneLayerType = static_cast<krni::LayerType>(9005);

// A layer whose output 0 takes input 0's dims.
class SameShapeTestLayer : public krni::BaseLayer {
public:
    explicit SameShapeTestLayer(krni::LayerType type) : krni::BaseLayer(type) {}
    krni::Status InferOutputShape(bool ignore_error) override;
};

// Output 0 = Apply(input 0) element by element; float, half and bfloat16
// blobs, each side read or written in its own data type.
class CpuElementwiseTestAcc : public krni::CpuLayerAcc {
public:
    krni::Status Reshape(const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) override;
    krni::Status Forward(const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) override;

protected:
    virtual float Apply(float value) = 0;
};

// Output 0 = input 0 + 1.
class AddOneLayer : public SameShapeTestLayer {
public:
    AddOneLayer() : SameShapeTestLayer(kAddOneLayerType) {}
};

class PackedAddOneLayer : public SameShapeTestLayer {
public:
    PackedAddOneLayer() : SameShapeTestLayer(kPackedAddOneLayerType) {}
};

class HalfAddOneLayer : public SameShapeTestLayer {
public:
    HalfAddOneLayer() : SameShapeTestLayer(kHalfAddOneLayerType) {}
    krni::Status InferOutputDataType() override;
};

class CpuAddOneLayerAcc : public CpuElementwiseTestAcc {
protected:
    float Apply(float value) override { return value + 1.0f; }
};

// Output 0 holds input 0's dims as int32 values; like a real shape layer its
// output changes only with the input shapes and is allocated in forward.
class ShapeTestLayer : public krni::BaseLayer {
public:
    ShapeTestLayer();
    krni::Status InferOutputShape(bool ignore_error) override;
    krni::Status InferOutputDataType() override;
};

class CpuShapeTestLayerAcc : public krni::CpuLayerAcc {
public:
    krni::Status Reshape(const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) override;
    krni::Status Forward(const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) override;
};

// Registers the test layers with their CPU accelerations (device type 0) and
// the two add-one layers' ARM accelerations (0x20: 9001 for NCHW, 9004 for
// NC4HW4, adding 1 to pad lanes too); safe to repeat. The support kit is a static library, so tests call this
// rather than relying on static registrars.
void RegisterTestLayers();

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_TEST_LAYERS_H_
