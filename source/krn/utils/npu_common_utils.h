#ifndef KRN_UTILS_NPU_COMMON_UTILS_H_
#define KRN_UTILS_NPU_COMMON_UTILS_H_

#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/common.h"
#include "krn/core/layer_type.h"
#include "krn/core/status.h"

namespace krni {

struct EltwiseLayerResource;
struct LayerParam;
struct LayerResource;

// Helpers for back ends that compile a whole network for a neural processing
// unit. Part of the exported interface; nothing in the engine calls them.
// Stateless.
class NpuCommonUtils {
public:
    // Widens the constant operand's shape of an element-wise layer to (N, C,
    // H, W) by its element count against the input: 1 a scalar, then the
    // input's channels (1, C, 1, 1), then C x H x W (1, C, H, W), then the
    // width (1, 1, 1, W); input dims missing past the list count as 1. The
    // shape is stored in the resource. A shape of four or more entries is kept
    // as it is. 0x3000 "Error: unsupported broadcast type" for another count
    // (the shape left (1, 1, 1, 1), the resource unchanged); 0x1004 "Error:
    // resource is nil" without a resource.
    static Status CalculateBroadcastSize(DimsVector& shape, EltwiseLayerResource* resource, DimsVector input_dims);

    // A short text naming the model for compiled caches: the decimal of a
    // 32-bit hash of params[1] (h = h * 65599 + byte, bytes signed, wrapping;
    // then h ^ (h >> 16), shifted arithmetically). "empty_model_config" with
    // fewer than two params.
    static std::string GetFileHash(ModelConfig& model_config);

    // For every source entry, in name order, whose name the target holds with
    // other dims: the target takes the source's dims and the text gets
    // "_<name>[d0xd1x...]". The text, empty when nothing changed.
    static std::string modifyModelInputSize(InputShapesMap& inputs_shape, InputShapesMap& instance_input_shapes_map);

    // Whether the path opens for reading.
    static bool FileExits(std::string model_path);

    // The output dims that a layer of the type infers from the blobs, param
    // and resource (the output blobs' dims are set), one entry per output
    // name. 0x1000 "CreateLayer failed" for a type without a registered
    // layer; 0x1000 "Error: output blobs fewer than output names"; else the
    // status of the layer's shape inference.
    static Status CalculateOutputShape(LayerType type, std::vector<Blob*>& input_blobs,
                                       std::vector<Blob*>& output_blobs, LayerParam* param, LayerResource* resource,
                                       std::vector<std::string>& output_names, std::vector<DimsVector>& output_shapes);

    // Appends one new blob without memory per descriptor; the caller frees
    // them with ReleaseBlobs. OK.
    static Status CreateBlobs(std::vector<BlobDesc> blob_descs, std::vector<Blob*>& blobs);

    // Deletes every blob of both lists and empties them. OK.
    static Status ReleaseBlobs(std::vector<Blob*>& input_blobs, std::vector<Blob*>& output_blobs);
};

}  // namespace krni

#endif  // KRN_UTILS_NPU_COMMON_UTILS_H_
