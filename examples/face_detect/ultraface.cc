/*
 * Runs a face detection network on a 320x240 BGR picture and turns its raw outputs into boxes in
 * input pixels. LoadFiles reads both model files and passes their contents to Load, which creates
 * the instance that Run needs. Run converts the picture into the input blob, runs the network and
 * copies the two outputs into flat float lists. DecodeFaces is a separate step that needs no
 * network: it pairs entry i of those lists with prior i, so the order in which the priors are
 * built must not change.
 */
#include "ultraface.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "krn/core/blob.h"
#include "krn/core/blob_converter.h"
#include "krn/core/instance.h"
#include "krn/core/mat.h"
#include "krn/utils/bbox_utils.h"

namespace ultraface {
namespace {

// Priors in corner form, normalised to the input: per stride, row-major cells
// and each minimum size in turn (the order the network's outputs follow).
const std::vector<krni::NormalizedBBox>& Priors() {
    // Built once, on first use. The cells and sizes add up to kPriors: 40x30x3 + 20x15x2 + 10x8x2
    // + 5x4x3 = 3600 + 600 + 160 + 60 = 4420.
    static const std::vector<krni::NormalizedBBox> priors = [] {
        const int strides[4] = {8, 16, 32, 64};
        const std::vector<std::vector<float>> min_sizes = {{10, 16, 24}, {32, 48}, {64, 96}, {128, 192, 256}};
        std::vector<krni::NormalizedBBox> out;
        out.reserve(kPriors);
        for (int s = 0; s < 4; ++s) {
            // The scale stays fractional and only the cell count is rounded up. At stride 32 the
            // height gives 7.5, hence 8 rows, yet centres are divided by 7.5 so that they remain
            // 32 pixels apart.
            const float scale_w = static_cast<float>(kWidth) / strides[s];
            const float scale_h = static_cast<float>(kHeight) / strides[s];
            const int cols = static_cast<int>(std::ceil(scale_w));
            const int rows = static_cast<int>(std::ceil(scale_h));
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < cols; ++x)
                    for (float size : min_sizes[s]) {
                        const float cx = (x + 0.5f) / scale_w, cy = (y + 0.5f) / scale_h;
                        // Sizes are in input pixels and are capped at the whole side: 256 gives a
                        // width of 0.8, and a height of 1 in place of 1.07.
                        const float w = std::min(size / kWidth, 1.f), h = std::min(size / kHeight, 1.f);
                        krni::NormalizedBBox prior;
                        prior.set_xmin(cx - w / 2);
                        prior.set_ymin(cy - h / 2);
                        prior.set_xmax(cx + w / 2);
                        prior.set_ymax(cy + h / 2);
                        out.push_back(prior);
                    }
        }
        return out;
    }();
    return priors;
}

// The output's elements in order, or an empty list when it cannot be read.
std::vector<float> ReadOutput(krni::Instance& instance, const char* name) {
    std::shared_ptr<krni::Mat> mat;
    if (instance.GetOutputMat(mat, krni::MatConvertParam(), name) != krni::KRN_OK || !mat || !mat->GetData())
        return {};
    size_t count = 1;
    // A negative dim counts as zero, since converting it to size_t would give a huge count.
    for (int d : mat->GetDims()) count *= static_cast<size_t>(std::max(d, 0));
    const float* data = static_cast<const float*>(mat->GetData());
    return std::vector<float>(data, data + count);
}

bool ReadWholeFile(const std::string& path, std::string* content) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    *content = bytes.str();
    return static_cast<bool>(file);
}

}  // namespace

std::vector<Face> DecodeFaces(const std::vector<float>& scores, const std::vector<float>& boxes,
                              float score_threshold, float nms_threshold) {
    // The loop below reads up to index 4 * kPriors - 1 without further checks. Longer lists pass,
    // and their surplus is ignored.
    if (scores.size() < 2u * kPriors || boxes.size() < 4u * kPriors) return {};
    const std::vector<krni::NormalizedBBox>& priors = Priors();
    const std::vector<float> variance = {0.1f, 0.1f, 0.2f, 0.2f};
    std::vector<krni::NormalizedBBox> decoded(kPriors);
    std::vector<float> face_scores(kPriors);
    for (int i = 0; i < kPriors; ++i) {
        // The box type only carries four numbers here: its corner fields hold centre and size
        // offsets, not corners.
        krni::NormalizedBBox offsets;
        offsets.set_xmin(boxes[4 * i]);
        offsets.set_ymin(boxes[4 * i + 1]);
        offsets.set_xmax(boxes[4 * i + 2]);
        offsets.set_ymax(boxes[4 * i + 3]);
        krni::DecodeBBox(priors[i], variance, krni::PriorBoxParameter_CodeType_CENTER_SIZE, false, true, offsets,
                         &decoded[i]);
        // Scores are interleaved, two per prior, and the second is the face class: prior 3 reads
        // index 7.
        face_scores[i] = scores[2 * i + 1];
    }
    std::vector<int> kept;
    // kept receives indices, which select both the decoded box and its score below.
    krni::ApplyNMSFast(decoded, face_scores, score_threshold, nms_threshold, 1.f, -1, &kept);
    std::vector<Face> faces;
    for (int i : kept) {
        const krni::NormalizedBBox& b = decoded[i];
        // From normalised corners to pixels: xmin 0.25 and xmax 0.5 give x 80 and w 80.
        faces.push_back({b.xmin() * kWidth, b.ymin() * kHeight, (b.xmax() - b.xmin()) * kWidth,
                         (b.ymax() - b.ymin()) * kHeight, face_scores[i]});
    }
    return faces;
}

krni::Status Net::Load(const std::string& param, const std::string& weights, krni::DeviceType device,
                       krni::Precision precision, const std::string& library) {
    krni::ModelConfig model;
    model.model_type = krni::MODEL_TYPE_NCNN;
    model.params = {param, weights};
    krni::Status status = krn_.Init(model);
    if (status != krni::KRN_OK) return status;
    krni::NetworkConfig network;
    network.device_type = device;
    network.precision = precision;
    if (!library.empty()) network.library_path = {library};
    // The ncnn description leaves the input's size open.
    krni::InputShapesMap shapes;
    shapes["input"] = {1, 3, kHeight, kWidth};
    instance_ = krn_.CreateInst(network, status, shapes);
    // An OK status without an instance becomes an error, so callers may use instance() after
    // KRN_OK.
    if (status == krni::KRN_OK && !instance_) status = krni::Status(krni::KRNERR_INST_ERR, "no instance");
    return status;
}

krni::Status Net::LoadFiles(const std::string& param_path, const std::string& weights_path, krni::DeviceType device,
                            krni::Precision precision, const std::string& library) {
    std::string param, weights;
    // Pairs each path with the string it fills. Loading starts only after both files were read,
    // and the error names the one that failed.
    for (const auto& file : {std::make_pair(&param_path, &param), std::make_pair(&weights_path, &weights)})
        if (!ReadWholeFile(*file.first, file.second))
            return krni::Status(krni::KRNERR_OPEN_FILE, "cannot read " + *file.first);
    return Load(param, weights, device, precision, library);
}

krni::Status Net::Run(const uint8_t* bgr, std::vector<float>* scores, std::vector<float>* boxes) {
    if (!instance_) return krni::Status(krni::KRNERR_INST_ERR, "the model is not loaded");
    krni::BlobMap inputs;
    krni::Status status = instance_->GetAllInputBlobs(inputs);
    if (status != krni::KRN_OK) return status;
    // Checked first because inputs["input"] further down would insert a null blob for a missing
    // name.
    if (inputs.count("input") == 0) return krni::Status(krni::KRNERR_INVALID_MODEL, "the model has no input named input");
    // bgr must point to 3 * 320 * 240 = 230,400 bytes; the length cannot be checked here.
    krni::Mat image(krni::DEVICE_NAIVE, krni::N8UC3, {1, 3, kHeight, kWidth}, const_cast<uint8_t*>(bgr));
    krni::MatConvertParam convert;
    // Scale and bias together give (pixel - 127) / 128, so 127 becomes 0 and 255 becomes 1. The
    // picture has three channels, so the fourth entries are zero.
    convert.scale = {1 / 128.f, 1 / 128.f, 1 / 128.f, 0.f};
    convert.bias = {-127 / 128.f, -127 / 128.f, -127 / 128.f, 0.f};
    convert.reverse_channel = true;  // BGR bytes, RGB network
    void* queue = nullptr;
    instance_->GetCommandQueue(&queue);
    krni::BlobConverter converter(inputs["input"]);
    status = converter.ConvertFromMat(image, convert, queue);
    if (status != krni::KRN_OK) return status;
    status = instance_->Forward();
    if (status != krni::KRN_OK) return status;
    *scores = ReadOutput(*instance_, "scores");
    *boxes = ReadOutput(*instance_, "boxes");
    // ReadOutput reports failure as an empty list, which this check turns into an error; otherwise
    // it would look like a picture without faces. The expected sizes are 8,840 and 17,680. Both
    // lists have already been overwritten when it fails.
    if (scores->size() != 2u * kPriors || boxes->size() != 4u * kPriors)
        return krni::Status(krni::KRNERR_INVALID_SIZE, "the outputs are not 4420 scores and boxes");
    return krni::KRN_OK;
}

}  // namespace ultraface
