/*
 * Provides the argument checks, refusals and number conversions that CPU layer code calls around
 * its computation. The checks hand back a bool or a Status and leave the reaction to the caller,
 * while the refusals log their message and also return it in a Status. No state is kept between
 * calls, so the functions can be used in any order.
 */
#include "krn/device/cpu/acc/cpu_acc_helpers.h"

#include <cmath>
#include <cstdint>

#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_resource_generator/layer_resource_generator.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

Status ConvertToFloatResource(LayerType type, LayerResource* resource, std::shared_ptr<LayerResource>* holder) {
    LayerResource* converted = nullptr;
    Status status            = ConvertHalfResource(type, resource, &converted);
    if (status != KRN_OK) {
        // Conversion may have allocated before it failed. The holder is left untouched on this
        // path, and deleting null does nothing.
        delete converted;
        return status;
    }
    holder->reset(converted);
    return Status();
}

int FloatCount(const RawBuffer& buffer) {
    // The division drops a trailing partial float: 10 bytes give 2.
    return buffer.GetBytesSize() / static_cast<int>(sizeof(float));
}

bool FloatInOut(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Both lists are tested for emptiness first, since the later terms index element 0.
    return !inputs.empty() && !outputs.empty() && inputs[0]->GetBlobDesc().data_type == DATA_TYPE_FLOAT &&
           outputs[0]->GetBlobDesc().data_type == DATA_TYPE_FLOAT &&
           DimsVectorUtils::Count(inputs[0]->GetBlobDesc().dims) ==
               DimsVectorUtils::Count(outputs[0]->GetBlobDesc().dims);
}

Status CpuDeviceRefusal(const char* kind, const std::string& layer, const std::string& what) {
    const std::string message = std::string("CPU ") + kind + ": layer " + layer + " " + what +
                                ", which the CPU device does not";
    LOGE("Error: %s\n", message.c_str());
    return Status(KRNERR_PARAM_ERR, message);
}

Status UnsupportedDataType(const char* name, const std::vector<Blob*>& outputs) {
    LOGE("Error: %s layer acc dont support datatype: %d\n", name,
         outputs.empty() ? DATA_TYPE_AUTO : outputs[0]->GetBlobDesc().data_type);
    return Status(KRNERR_MODEL_ERR, std::string("Error: ") + name + " layer acc dont support datatype");
}

Status CheckChannelWeights(const char* name, const DimsVector& dims, int weights, int needed) {
    if (dims.size() < 2 || weights < needed) {
        LOGE("Error: %s needs rank 2 or more and a weight per channel\n", name);
        return Status(KRNERR_PARAM_ERR, std::string("Error: ") + name + " needs rank 2 or more and a weight per channel");
    }
    return Status();
}

int32_t TruncateToInt(float x) {
    if (std::isnan(x)) return 0;
    // 2147483648.0f is 2^31, the first float too large for int32. The next float below it,
    // 2147483520, still converts exactly.
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(x);
}

}  // namespace krni
