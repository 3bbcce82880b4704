#ifndef KRN_INTERPRETER_LAYER_RESOURCE_GENERATOR_LAYER_RESOURCE_GENERATOR_H_
#define KRN_INTERPRETER_LAYER_RESOURCE_GENERATOR_LAYER_RESOURCE_GENERATOR_H_

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/layer_type.h"
#include "krn/core/status.h"
#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/interpreter/net_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Knows, for one layer type, which weight buffers its resource holds and how
// large they are: makes random weights for benchmark runs and float copies of
// half weights for accelerations that compute in float. Stateless.
//
// Sizes follow from the parameter record and the dims the input blobs carry
// at the time of the call. A generator that fails creates nothing and leaves
// *resource as it was.
class LayerResourceGenerator {
public:
    virtual ~LayerResourceGenerator() = default;

    // Stores a new resource of random values in *resource (the caller owns it).
    virtual Status GenLayerResource(LayerParam* param, LayerResource** resource, std::vector<Blob*>& inputs) = 0;

    // Adds random constants for the layer's constant inputs to `constants`.
    virtual Status GenConstantResource(LayerParam* param, LayerResource** resource, std::vector<Blob*>& inputs,
                                       ConstantResource* constants);

    // Stores in *result a new resource of the source's class whose half
    // buffers are widened to float; other buffers share the source's bytes.
    virtual Status ConvertResourceHalfToFloat(LayerResource* source, LayerResource** result) = 0;
};

typedef std::map<LayerType, std::shared_ptr<LayerResourceGenerator>> LayerResourceGeneratorMap;

// Generators whose work is GenLayerResource / GenConstantResource; created on
// first use, filled at load time.
LayerResourceGeneratorMap& GetGlobalLayerResourceGeneratorMap();
LayerResourceGeneratorMap& GetGlobalLayerConstantResourceGeneratorMap();

// Random weights (or constants) for a layer of `type`: the status of the
// type's generator; success without doing anything for a type with none.
Status GenerateRandomResource(LayerType type, LayerParam* param, LayerResource** resource, std::vector<Blob*>& inputs,
                              ConstantResource* constants);

// A float copy of a layer's resource (the caller owns *result); 0x1000
// "ConvertHalfResource, layer type not supported yet." for a type without a
// generator.
Status ConvertHalfResource(LayerType type, LayerResource* source, LayerResource** result);

template <typename T>
class TypeLayerResourceRegister {
public:
    explicit TypeLayerResourceRegister(LayerType type) {
        GetGlobalLayerResourceGeneratorMap()[type] = std::make_shared<T>();
    }
};

template <typename T>
class TypeLayerConstantResourceRegister {
public:
    explicit TypeLayerConstantResourceRegister(LayerType type) {
        GetGlobalLayerConstantResourceGeneratorMap()[type] = std::make_shared<T>();
    }
};

// Inside namespace krni, at the foot of a generator's source file:
//     REGISTER_LAYER_RESOURCE(ConvolutionLayerResourceGenerator, LAYER_CONVOLUTION);
// defines krni::g_LAYER_CONVOLUTION_resource_register.
#define REGISTER_LAYER_RESOURCE(generator_class, layer_type) \
    TypeLayerResourceRegister<generator_class> g_##layer_type##_resource_register(layer_type)
#define REGISTER_LAYER_CONSTANT_RESOURCE(generator_class, layer_type) \
    TypeLayerConstantResourceRegister<generator_class> g_##layer_type##_constant_resource_register(layer_type)

// Helpers of the generators.

// dims[1] of the first input; 0x1000 without an input of at least two dims.
Status GetInputChannels(const std::vector<Blob*>& inputs, int& channels);

// count *= factor for element counts taken from records and dims; 0x1000 for
// a negative factor or a product beyond 64 bits (NewBuffer then bounds the
// final size).
Status MultiplyCount(int64_t& count, int64_t factor);

// `count` zeroed elements of `data_type`, no dims; 0x1000 for a negative
// count or a byte size above INT_MAX.
Status NewBuffer(int64_t count, DataType data_type, RawBuffer& buffer);

// The same filled with whole multiples of range/8 in [-range, 7/8 range]
// (float, half, int8 and int32; integers truncated toward zero).
Status RandomBuffer(int64_t count, DataType data_type, float range, RawBuffer& buffer);

// `count` floats uniform in [0, 1).
Status UniformBuffer(int64_t count, RawBuffer& buffer);

// 0x1000 "Error: param is nil": a parameter record missing or of another class.
Status ParamIsNil();

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_RESOURCE_GENERATOR_LAYER_RESOURCE_GENERATOR_H_
