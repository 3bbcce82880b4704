/*
 * Fills an output by walking its elements in order and copying, for each one, the input element it
 * maps to. DoForward first brings both shapes to the same rank, so a single index loop serves
 * every rank. Values move as raw bytes, so past the type check only the element size matters.
 */
#include "krn/device/arm/acc/arm_tile_layer_acc.h"

#include <cstdint>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/tile_layer_param.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

ArmTileLayerAcc::~ArmTileLayerAcc() = default;

Status ArmTileLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!dynamic_cast<TileLayerParam*>(param_) || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    if (data_type != DATA_TYPE_FLOAT && data_type != DATA_TYPE_INT32 && data_type != DATA_TYPE_INT8) {
        return Status(KRNERR_MODEL_ERR, "ArmTileLayerAcc input has invalid data type");
    }
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    const DimsVector& raw_in = inputs[0]->GetBlobDesc().dims;
    const int64_t count = DimsVectorUtils::CheckedCount(out);
    // An empty output passes and skips the loop, but an empty input is refused, because the
    // remainders by in[k] below need non-zero dims.
    if (raw_in.size() > out.size() || count < 0 || DimsVectorUtils::CheckedCount(raw_in) <= 0) {
        return Status(KRNERR_PARAM_ERR, "ArmTileLayerAcc has invalid dims");
    }
    // Leading ones align the axes on the right: {2} against a rank-2 output becomes {1, 2}.
    DimsVector in(out.size() - raw_in.size(), 1);
    in.insert(in.end(), raw_in.begin(), raw_in.end());
    const int element = DataTypeUtils::GetBytesSize(data_type);
    const char* src = GetBlobHandlePtr(inputs[0]->GetHandle());
    char* dst = GetBlobHandlePtr(outputs[0]->GetHandle());
    const int rank = static_cast<int>(out.size());
    for (int64_t i = 0; i < count; ++i) {
        int64_t offset = 0;
        int64_t d = count;
        for (int k = 0; k < rank; ++k) {
            // d becomes the output stride of axis k. With in {1, 2}, out {2, 4} and i = 7, d runs
            // 4, 1 and offset ends at 7 % 2 = 1.
            d /= out[k];
            offset = offset * in[k] + (i / d) % in[k];
        }
        std::memcpy(dst + i * element, src + offset * element, element);
    }
    return Status();
}

REGISTER_ARM_ACC(ArmTileLayerAcc, LAYER_REPEAT);
REGISTER_ARM_LAYOUT(LAYER_REPEAT, DATA_FORMAT_NCHW);

bool ArmTileLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_INT32 || ArmLayerAcc::DataTypeSupported(data_type);
}

}  // namespace krni
