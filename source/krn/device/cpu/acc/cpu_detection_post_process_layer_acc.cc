/*
 * Turns raw box encodings and class scores into final detections. Forward checks parameters,
 * types, shapes and output room first, and only then copies both inputs to NHWC, decodes the boxes
 * into a scratch buffer and lets the multi-class suppression fill the four outputs. The scratch
 * vectors live in Forward, and the blobs over them merely borrow their memory, so the vectors must
 * outlive the blobs and keep their size while these are in use.
 */
#include "krn/device/cpu/acc/cpu_detection_post_process_layer_acc.h"

#include <memory>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_reshape_layer_acc.h"
#include "krn/interpreter/layer_param/detection_post_process_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/detection_post_process_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// A host blob over a float buffer it does not own.
std::unique_ptr<Blob> FloatBlob(const DimsVector& dims, std::vector<float>* data) {
    BlobDesc desc;
    desc.device_type = DEVICE_NAIVE;
    desc.data_type   = DATA_TYPE_FLOAT;
    desc.data_format = DATA_FORMAT_AUTO;
    desc.dims        = dims;
    BlobHandle handle;
    // The address is taken here once. Resizing the vector afterwards could move its storage and
    // leave the blob pointing at freed memory, which is why NhwcCopy resizes before it wraps.
    handle.base = data->data();
    return std::make_unique<Blob>(desc, handle);
}

// An NHWC copy of a float NCHW blob, so each anchor's values are contiguous.
std::unique_ptr<Blob> NhwcCopy(Blob* blob, std::vector<float>* data) {
    const DimsVector& dims = blob->GetBlobDesc().dims;
    data->resize(static_cast<size_t>(DimsVectorUtils::Count(dims)));
    ConvertNCHWAndNHWC(BlobData<float>(blob), data->data(), sizeof(float), dims, 1);
    return FloatBlob(DimsVectorUtils::NCHW2NHWC(dims), data);
}

// Shared by every shape, type and capacity check in Forward, so all of them report the same status
// and log line.
Status Mismatch() {
    LOGE("Error: DetectionPostProcess inputs do not match the anchors\n");
    return Status(KRNERR_PARAM_ERR, "Error: DetectionPostProcess inputs do not match the anchors");
}

}  // namespace

Status CpuDetectionPostProcessLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param    = dynamic_cast<DetectionPostProcessLayerParam*>(param_);
    auto* resource = dynamic_cast<DetectionPostProcessLayerResource*>(resource_);
    if (!param || !resource) {
        return Status(KRNERR_MODEL_ERR, "Error: DetectionPostProcess param or resource is nil");
    }
    // Refused before any output is touched, since only the fast multi-class suppression is called
    // below.
    if (param->use_regular_nms) {
        return Status(KRNERR_NOT_IMPLEMENTED, "Error: regular nms is not supported");
    }
    if (inputs.size() < 2 || outputs.size() < 4) {
        return Mismatch();
    }
    // NhwcCopy reads both blobs as float and sizes its buffers from their dims, so another type or
    // a negative element count must stop here.
    for (Blob* blob : {inputs[0], inputs[1]}) {
        if (blob->GetBlobDesc().data_type != DATA_TYPE_FLOAT || ElementCount(blob) < 0) {
            return Mismatch();
        }
    }
    // The layer's shape step refused the rest of the rule when the instance
    // was made.
    const DimsVector& boxes = inputs[0]->GetBlobDesc().dims;
    if (DetectionPostProcessRefusal(*param, resource, boxes, inputs[1]->GetBlobDesc().dims)) {
        return Mismatch();
    }
    const int anchors     = boxes[2];
    // The product is widened to 64 bits before multiplying, so two large int settings cannot
    // overflow. With 10 detections and 1 class each, entries is 10: output 0 needs 40 floats,
    // outputs 1 and 2 need 10 each, and output 3 needs one.
    const int64_t entries = int64_t(param->max_detections) * param->max_classes_per_detection;
    if (entries < 0 || ElementCount(outputs[0]) < entries * 4 || ElementCount(outputs[1]) < entries ||
        ElementCount(outputs[2]) < entries || ElementCount(outputs[3]) < 1) {
        return Mismatch();
    }
    // The decoded buffer gets its full size, four floats per anchor, at declaration because
    // FloatBlob below captures its address.
    std::vector<float> box_data, score_data, decoded_data(static_cast<size_t>(anchors) * 4);
    std::unique_ptr<Blob> box_nhwc   = NhwcCopy(inputs[0], &box_data);
    std::unique_ptr<Blob> score_nhwc = NhwcCopy(inputs[1], &score_data);
    std::unique_ptr<Blob> decoded    = FloatBlob({anchors, 4, 1, 1}, &decoded_data);
    const std::vector<float>& e      = param->center_size_encoding;
    // Decoding has to finish first, as the suppression takes its boxes from the decoded blob and
    // not from the encodings.
    DecodeBoxes(param, resource, box_nhwc.get(), CenterSizeEncoding{e[0], e[1], e[2], e[3]}, decoded.get());
    NonMaxSuppressionMultiClassFastImpl(param, resource, decoded.get(), score_nhwc.get(), outputs[0], outputs[1],
                                        outputs[2], outputs[3]);
    return Status();
}

// The post-processing registrar keeps its historical lower-case name.
static CpuTypeLayerAccRegister<TypeLayerAccCreator<CpuDetectionPostProcessLayerAcc>>
    g_cpu_detection_post_process_layer_acc_register(LAYER_DETECTION_POST_PROCESS);

}  // namespace krni
