/*
 * Holds the two global generator maps, the lookups that send a layer to its generator by type, and
 * the buffer helpers the generators share. Registrars in the generators' own files fill the maps
 * during static initialisation, and the lookups here then search them without inserting. The
 * helpers build on each other: RandomBuffer and UniformBuffer take zeroed storage from NewBuffer,
 * fill it, and assign the caller's buffer only once everything has succeeded.
 */
#include "krn/interpreter/layer_resource_generator/layer_resource_generator.h"

#include <cstdint>
#include <limits>

#include "krn/utils/data_type_utils.h"
#include "krn/utils/half.h"
#include "krn/utils/random_data_utils.h"

namespace krni {

// Succeeds without adding anything, so a generator whose layer has no constant inputs need not
// override it.
Status LayerResourceGenerator::GenConstantResource(LayerParam*, LayerResource**, std::vector<Blob*>&,
                                                   ConstantResource*) {
    return Status();
}

LayerResourceGeneratorMap& GetGlobalLayerResourceGeneratorMap() {
    // Never destroyed: static initialisers of other files fill it.
    static auto* generators = new LayerResourceGeneratorMap();
    return *generators;
}

LayerResourceGeneratorMap& GetGlobalLayerConstantResourceGeneratorMap() {
    static auto* generators = new LayerResourceGeneratorMap();
    return *generators;
}

Status GenerateRandomResource(LayerType type, LayerParam* param, LayerResource** resource, std::vector<Blob*>& inputs,
                              ConstantResource* constants) {
    auto& generators = GetGlobalLayerResourceGeneratorMap();
    auto found = generators.find(type);
    // A type found here never reaches the constant map below, even if it is registered in both.
    if (found != generators.end() && found->second) {
        return found->second->GenLayerResource(param, resource, inputs);
    }
    auto& constant_generators = GetGlobalLayerConstantResourceGeneratorMap();
    found = constant_generators.find(type);
    if (found != constant_generators.end() && found->second) {
        return found->second->GenConstantResource(param, resource, inputs, constants);
    }
    return Status();
}

Status ConvertHalfResource(LayerType type, LayerResource* source, LayerResource** result) {
    auto& generators = GetGlobalLayerResourceGeneratorMap();
    auto found = generators.find(type);
    // Only the resource map is searched, so a type registered just for constants is refused here.
    if (found == generators.end() || !found->second) {
        return Status(KRNERR_PARAM_ERR, "ConvertHalfResource, layer type not supported yet.");
    }
    return found->second->ConvertResourceHalfToFloat(source, result);
}

Status GetInputChannels(const std::vector<Blob*>& inputs, int& channels) {
    // The order of the tests matters: each one makes the access in the next one valid.
    if (inputs.empty() || !inputs[0] || inputs[0]->GetBlobDesc().dims.size() < 2) {
        return Status(KRNERR_PARAM_ERR, "layer resource generator needs an input of at least two dims");
    }
    channels = inputs[0]->GetBlobDesc().dims[1];
    return Status();
}

Status MultiplyCount(int64_t& count, int64_t factor) {
    // Dividing the limit avoids the multiplication that could overflow, which is undefined for
    // signed integers. The factor > 0 test keeps zero from being a divisor; a zero factor is
    // accepted and makes the count 0.
    if (factor < 0 || count < 0 || (factor > 0 && count > std::numeric_limits<int64_t>::max() / factor)) {
        return Status(KRNERR_PARAM_ERR, "layer resource size is invalid");
    }
    count *= factor;
    return Status();
}

Status NewBuffer(int64_t count, DataType data_type, RawBuffer& buffer) {
    const int64_t element_size = DataTypeUtils::GetBytesSize(data_type);
    // Compares counts rather than bytes so the check itself cannot overflow: with 4-byte elements
    // the limit is 2147483647 / 4 = 536870911. Past this point the byte size fits the int cast
    // below.
    if (count < 0 || element_size <= 0 || count > std::numeric_limits<int>::max() / element_size) {
        return Status(KRNERR_PARAM_ERR, "layer resource size is invalid");
    }
    RawBuffer result(static_cast<int>(count * element_size));
    result.SetDataType(data_type);
    buffer = result;
    return Status();
}

Status RandomBuffer(int64_t count, DataType data_type, float range, RawBuffer& buffer) {
    RawBuffer result;
    Status status = NewBuffer(count, data_type, result);
    if (status != KRN_OK) {
        return status;
    }
    const size_t n = static_cast<size_t>(count);
    switch (data_type) {
        case DATA_TYPE_FLOAT:
            InitRandom(result.data<float>(), n, range);
            break;
        case DATA_TYPE_HALF:
            InitRandom(result.data<half_float::half>(), n, half_float::half(range));
            break;
        case DATA_TYPE_INT8:
            // The whole part of range must fit int8_t, since converting a float outside the target
            // type is undefined; the inner product weights pass 4.
            InitRandom(result.data<int8_t>(), n, static_cast<int8_t>(range));
            break;
        case DATA_TYPE_INT32:
            InitRandom(result.data<int>(), n, static_cast<int>(range));
            break;
        default:
            return Status(KRNERR_PARAM_ERR, "layer resource data type is not supported");
    }
    buffer = result;
    return Status();
}

Status UniformBuffer(int64_t count, RawBuffer& buffer) {
    RawBuffer result;
    Status status = NewBuffer(count, DATA_TYPE_FLOAT, result);
    if (status != KRN_OK) {
        return status;
    }
    InitRandom(result.data<float>(), static_cast<size_t>(count), 0.0f, 1.0f);
    buffer = result;
    return Status();
}

Status ParamIsNil() {
    return Status(KRNERR_PARAM_ERR, "Error: param is nil");
}

}  // namespace krni
