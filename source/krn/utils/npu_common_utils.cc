/*
 * Supports compiling a network for a neural processing unit: it fits constant operands to their
 * input, names a model for caches, carries new input dims over and infers output dims through the
 * engine's own layers. The functions share no state; results go into reference arguments, and
 * those that can fail report it by Status. Blobs travel as raw pointers, so lists filled by
 * CreateBlobs stay the caller's until ReleaseBlobs.
 */
#include "krn/utils/npu_common_utils.h"

#include <cstdint>
#include <fstream>
#include <memory>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/string_format.h"

namespace krni {

Status NpuCommonUtils::CalculateBroadcastSize(DimsVector& shape, EltwiseLayerResource* resource,
                                              DimsVector input_dims) {
    // This comes before the resource check, so a full shape succeeds even with a null resource,
    // and the resource's own shape is not updated.
    if (shape.size() >= 4) {
        return Status();
    }
    if (!resource) {
        return Status(KRNERR_NULL_PARAM, "Error: resource is nil");
    }
    // Counted from dim 1, so the batch is left out.
    const int64_t total = DimsVectorUtils::CheckedCount(input_dims, 1);
    // Dims the input does not have count as 1, so a shorter input still names
    // a channel, height and width.
    const int channels = DimsFunctionUtils::GetDim(input_dims, 1);
    const int height = DimsFunctionUtils::GetDim(input_dims, 2);
    const int width = DimsFunctionUtils::GetDim(input_dims, 3);
    const int64_t count = resource->constant.GetDataCount();
    shape = {1, 1, 1, 1};
    // The order of the tests settles ties: for input {1, 4, 4, 4}, a count of 4 matches both
    // channels and width and is taken as channels, giving (1, 4, 1, 1).
    if (count == 1) {
        // A scalar keeps (1, 1, 1, 1).
    } else if (count == channels) {
        shape[1] = channels;
    } else if (count == total) {
        shape = {1, channels, height, width};
    } else if (count == width) {
        shape[3] = width;
    } else {
        return Status(KRNERR_LAYER_ERR, "Error: unsupported broadcast type");
    }
    resource->constant_shape = shape;
    return Status();
}

std::string NpuCommonUtils::GetFileHash(ModelConfig& model_config) {
    if (model_config.params.size() < 2) {
        return "empty_model_config";
    }
    // Unsigned arithmetic gives the wrap the hash is defined by; the bytes
    // enter as signed values and the final shift is arithmetic.
    uint32_t hash = 0;
    for (char byte : model_config.params[1]) {
        // Going through int8_t makes the hash independent of whether char is signed on the
        // platform: byte 0x80 enters as -128 everywhere.
        hash = hash * 65599u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte)));
    }
    const int32_t value = static_cast<int32_t>(hash);
    // For the two bytes "ab" the hash is 97 * 65599 + 98 = 6363201; its upper half is 97, and the
    // xor gives "6363168".
    return IntToString(value ^ (value >> 16));
}

std::string NpuCommonUtils::modifyModelInputSize(InputShapesMap& inputs_shape,
                                                 InputShapesMap& instance_input_shapes_map) {
    std::string text;
    for (const auto& entry : inputs_shape) {
        auto target = instance_input_shapes_map.find(entry.first);
        if (target == instance_input_shapes_map.end() || target->second == entry.second) {
            continue;
        }
        // The target is updated in place, so a second call with the same maps finds nothing to
        // change and returns an empty text.
        target->second = entry.second;
        text += "_" + entry.first + "[";
        for (size_t i = 0; i < entry.second.size(); ++i) {
            text += (i == 0 ? "" : "x") + IntToString(entry.second[i]);
        }
        text += "]";
    }
    return text;
}

bool NpuCommonUtils::FileExits(std::string model_path) {
    std::ifstream stream(model_path);
    // A file that exists but cannot be opened, for want of permission say, counts as missing.
    const bool opened = stream.is_open();
    stream.close();
    return opened;
}

Status NpuCommonUtils::CalculateOutputShape(LayerType type, std::vector<Blob*>& input_blobs,
                                            std::vector<Blob*>& output_blobs, LayerParam* param,
                                            LayerResource* resource, std::vector<std::string>& output_names,
                                            std::vector<DimsVector>& output_shapes) {
    // The layer lives only for this call; the unique_ptr frees it on every return path.
    std::unique_ptr<BaseLayer> layer(CreateLayer(type));
    if (!layer) {
        LOGE("Error: CreateLayer failed, type:%d\n", static_cast<int>(type));
        return Status(KRNERR_PARAM_ERR, "CreateLayer failed");
    }
    // Checked ahead of inference because the loop at the end indexes the blobs by output name;
    // surplus blobs are allowed and not reported.
    if (output_names.size() > output_blobs.size()) {
        return Status(KRNERR_PARAM_ERR, "Error: output blobs fewer than output names");
    }
    RETURN_ON_NEQ(layer->InferShapeAhead(input_blobs, output_blobs, param, resource), KRN_OK);
    // The ahead step keeps the blobs but drops the inference's verdict; asking
    // again (shape inference is repeatable) gives it, so that dims of a
    // failed inference are never handed out as a result.
    RETURN_ON_NEQ(layer->InferOutputShape(false), KRN_OK);
    for (size_t i = 0; i < output_names.size(); ++i) {
        // Entries are appended, so shapes already in the list stay in front of the new ones.
        output_shapes.push_back(output_blobs[i]->GetBlobDesc().dims);
    }
    return Status();
}

Status NpuCommonUtils::CreateBlobs(std::vector<BlobDesc> blob_descs, std::vector<Blob*>& blobs) {
    for (BlobDesc& desc : blob_descs) {
        blobs.push_back(new Blob(desc));
    }
    return Status();
}

// Each pointer is deleted where it is met, so a blob may appear only once across the two lists.
Status NpuCommonUtils::ReleaseBlobs(std::vector<Blob*>& input_blobs, std::vector<Blob*>& output_blobs) {
    for (std::vector<Blob*>* blobs : {&input_blobs, &output_blobs}) {
        for (Blob* blob : *blobs) {
            delete blob;
        }
        // Clearing drops the dangling pointers, so a repeated call finds empty lists and does
        // nothing.
        blobs->clear();
    }
    return Status();
}

}  // namespace krni
