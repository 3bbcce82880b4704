/*
 * Runs an inference network on a face crop and hands back its first output as floats. The
 * constructor drives the whole set-up: load the files, initialise the engine, create the instance,
 * fetch its command queue, then size the converters and buffers from the blobs. Each step depends
 * on the one before, and the first failure leaves `ready` false, which both forward methods test
 * first. A run goes from image and landmarks to a levelled crop, through the input converter, the
 * network and the output converter into a buffer kept between calls. Because that buffer and the
 * blobs are shared by all runs, two runs must not overlap.
 */
#include "3DDeepLib/VQFace3DKrn.h"

#include <cstdio>

#include "3DDeepLib/VQFace3DPreprocess.h"
#include "krn/core/blob.h"
#include "krn/core/instance.h"
#include "krn/core/mat.h"
#include "krn/utils/dims_vector_utils.h"
#include "sdk/foundation/model_data.h"

namespace {

// 1/255 as the single-precision value the input conversion uses.
constexpr float kByteScale = 0.003921569f;
// Far beyond any expression network's output; guards the buffer allocation.
constexpr int64_t kMaxOutputElements = int64_t(1) << 26;

}  // namespace

namespace VQFace3D {

std::string GetModelData(const std::string& path, bool tryEnciphered, bool& enciphered) {
    return vqailib::GetModelData(path, tryEnciphered, &enciphered);
}

}  // namespace VQFace3D

// Set-up runs in the body because it reads device_ and key_, which the initialiser list has to
// fill first. A failed status is recorded in `ready` and not thrown, so callers have to look at it
// or cope with empty results.
VQFace3DKrn::VQFace3DKrn(std::string directory, krni::DeviceType device, std::string key)
    : device_(device), key_(std::move(key)) {
    ready = setupModelConfig(std::move(directory));
    if (!ready) std::printf("VQFace3D init krn model failed\n");
}

VQFace3DKrn::~VQFace3DKrn() {
    // The converters and maps point into the instance's blobs: drop them
    // before the network goes.
    inputConverters.clear();
    outputConverters.clear();
    inputBlobs.clear();
    outputBlobs.clear();
    instance.reset();
    net.DeInit();
}

bool VQFace3DKrn::setupModelConfig(std::string directory) {
    bool proto_enciphered = false, model_enciphered = false;
    krni::ModelConfig model_config;
    model_config.model_type = krni::MODEL_TYPE_CORVNETV3;
    // The engine takes these by position: network description, weights, two encryption labels,
    // key.
    model_config.params = {VQFace3D::GetModelData(directory + "/deepface.corvproto.kzt", true, proto_enciphered),
                           VQFace3D::GetModelData(directory + "/deepface.corvmodel", true, model_enciphered),
                           "proto_encryption_unknown", "model_encryption_unknown", key_};
    krni::Status status = net.Init(model_config);
    if (status != krni::KRN_OK) {
        std::printf("VQFace3D krn init with err: %d\n", int(status));
        return false;
    }
    krni::NetworkConfig network_config;
    network_config.device_type = device_;
    instance = net.CreateInst(network_config, status, krni::InputShapesMap());
    if (status != krni::KRN_OK || !instance) {
        std::printf("VQFace3D krn create instance with err: %d\n", int(status));
        return false;
    }
    // The queue is passed to every later conversion, so it has to be fetched before a crop can be
    // run.
    status = instance->GetCommandQueue(&commandQueue);
    if (status != krni::KRN_OK) {
        std::printf("VQFace3D krn get command queue with err: %d\n", int(status));
        return false;
    }
    return getModelParams();
}

bool VQFace3DKrn::getModelParams() {
    if (!instance) return false;
    krni::Status status = instance->GetAllInputBlobs(inputBlobs);
    if (status != krni::KRN_OK) {
        std::printf("VQFace3D krn instance get input blobs with err: %d\n", int(status));
        return false;
    }
    status = instance->GetAllOutputBlobs(outputBlobs);
    if (status != krni::KRN_OK) {
        std::printf("VQFace3D krn instance get output blobs with err: %d\n", int(status));
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        // A byte v becomes v * scale + bias: 0 gives -0.5, 128 gives about 0.002 and 255 gives
        // 0.5.
        inputParam.scale[size_t(c)] = kByteScale;
        inputParam.bias[size_t(c)] = -0.5f;
    }
    // The crop feeds an image input: the first input must be N x C x H x W.
    if (inputBlobs.empty() || outputBlobs.empty()) return false;
    const krni::DimsVector& input_dims = inputBlobs.begin()->second->GetBlobDesc().dims;
    if (input_dims.size() != 4 || input_dims[2] <= 0 || input_dims[3] <= 0) {
        std::printf("VQFace3D krn input is not an image\n");
        return false;
    }
    inputHeight = input_dims[2];
    inputWidth = input_dims[3];
    // Converters and output buffers use the blob names as keys, so begin() on each map refers to
    // the same blob as begin() on its blob map. The forward pass relies on that pairing.
    for (const auto& entry : inputBlobs) inputConverters.emplace(entry.first, krni::BlobConverter(entry.second));
    for (const auto& entry : outputBlobs) {
        const int64_t count = krni::DimsVectorUtils::CheckedCount(entry.second->GetBlobDesc().dims);
        // Checked before the buffer is allocated: a zero or negative size is refused, and the cap
        // of 2^26 floats limits one buffer to 256 MiB.
        if (count <= 0 || count > kMaxOutputElements) {
            std::printf("VQFace3D krn output has no usable size\n");
            return false;
        }
        outputConverters.emplace(entry.first, krni::BlobConverter(entry.second));
        outputBuffers[entry.first].assign(size_t(count), 0.f);
    }
    return true;
}

std::vector<float> VQFace3DKrn::forwardAlignedImage(const cv::Mat& crop) {
    // The engine's Mat below receives a bare pointer and dimensions but no row stride, so padded
    // rows would be read as pixels. Hence the demand for continuous data of exactly the input
    // size.
    if (!ready || crop.type() != CV_8UC4 || crop.rows != inputHeight || crop.cols != inputWidth ||
        !crop.isContinuous()) {
        return {};
    }
    // The engine reads the pixels only.
    krni::Mat input(krni::DEVICE_NAIVE, krni::N8UC4, {1, 4, inputHeight, inputWidth}, const_cast<uchar*>(crop.data));
    krni::Status status = inputConverters.begin()->second.ConvertFromMat(input, inputParam, commandQueue);
    if (status != krni::KRN_OK) {
        std::printf("VQFace3D krn convert from mat with err: %d\n", int(status));
        return {};
    }
    status = instance->Forward();
    if (status != krni::KRN_OK) {
        std::printf("VQFace3D krn forward with err: %d\n", int(status));
        return {};
    }
    // The output Mat wraps this buffer, so the conversion writes straight into it; its length was
    // set from the same blob dimensions. Returning it copies the values, so a later run does not
    // change a result already handed out.
    std::vector<float>& buffer = outputBuffers.begin()->second;
    krni::Mat output(krni::DEVICE_NAIVE, krni::NCHW_FLOAT, outputBlobs.begin()->second->GetBlobDesc().dims,
                     buffer.data());
    status = outputConverters.begin()->second.ConvertToMat(output, outputParam, commandQueue);
    if (status != krni::KRN_OK) {
        std::printf("VQFace3D krn convert to mat with err: %d\n", int(status));
        return {};
    }
    return buffer;
}

std::vector<float> VQFace3DKrn::forwardImageWithPoints(const cv::Mat& image, const std::vector<cv::Point2f>& landmarks) {
    if (!ready || landmarks.size() < 54 || image.empty() || image.type() != CV_8UC4) return {};
    // rectTransform maps image to crop, while the warp needs the source position of each crop
    // pixel, hence the `true` that asks for the inverse. Mind the argument order: height comes
    // first here, width first in the crop call.
    const cv::Mat transform = VQFace3D::rectTransform(landmarks, inputHeight, inputWidth);
    cv::Mat crop;
    if (VQFace3D::cropImgByAff(image, crop, transform.ptr<float>(), inputWidth, inputHeight, true) != 0) return {};
    return forwardAlignedImage(crop);
}
