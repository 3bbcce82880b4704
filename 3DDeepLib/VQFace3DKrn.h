#ifndef NIMBO_3DDEEPLIB_VQFACE3DKRN_H_
#define NIMBO_3DDEEPLIB_VQFACE3DKRN_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "krn/core/blob_converter.h"
#include "krn/core/common.h"
#include "krn/core/krn.h"

namespace krni {
class Instance;
}

// The model bundle's expression network ("deepface.corvproto.kzt" and
// "deepface.corvmodel" in the bundle directory, second model format) run on
// a face crop. Set up once by the constructor; `ready` says whether it
// worked, and an unready wrapper returns empty results. Not thread-safe: one
// owner calls it.
class VQFace3DKrn {
public:
    // Loads the network on `device`; `key` overrides the built-in model key
    // when not empty and is never logged. Prints "VQFace3D init krn model
    // failed" when the set-up fails.
    explicit VQFace3DKrn(std::string directory, krni::DeviceType device = krni::DEVICE_ARM, std::string key = "");
    ~VQFace3DKrn();
    VQFace3DKrn(const VQFace3DKrn&) = delete;
    VQFace3DKrn& operator=(const VQFace3DKrn&) = delete;

    // Reads both network files, initialises the engine and makes the
    // instance; prints the failing step with its status code.
    bool setupModelConfig(std::string directory);
    // Blob maps, one converter per blob, the input size and output buffers.
    bool getModelParams();
    // The first output blob (by name) for a crop that is already the network
    // input: CV_8UC4, inputHeight rows, inputWidth columns, continuous; each
    // value byte/255 − 0.5, channels as stored, byte 3 unused. Empty on any
    // failure or another crop shape.
    std::vector<float> forwardAlignedImage(const cv::Mat& crop);
    // Crops the face levelled on landmarks 43 → 53 out of a four-byte-per-
    // pixel image into the input size and runs it. Empty when not ready, for
    // fewer than 54 landmarks, an empty image or one of another type.
    std::vector<float> forwardImageWithPoints(const cv::Mat& image, const std::vector<cv::Point2f>& landmarks);

    krni::KRN net;
    std::shared_ptr<krni::Instance> instance;
    void* commandQueue = nullptr;
    int inputWidth = 0;
    int inputHeight = 0;
    krni::BlobMap inputBlobs;
    krni::BlobMap outputBlobs;
    std::map<std::string, krni::BlobConverter> inputConverters;
    std::map<std::string, krni::BlobConverter> outputConverters;
    krni::MatConvertParam inputParam;
    krni::MatConvertParam outputParam;
    std::map<std::string, std::vector<float>> outputBuffers;
    bool ready = false;

private:
    krni::DeviceType device_;
    std::string key_;
};

namespace VQFace3D {

// A model file whole (bytes may hold NULs); see vqailib::GetModelData: a
// missing path not ending in ".kzt" is retried with ".kzt" appended when
// tryEnciphered is set, and enciphered tells whether the bytes came from a
// ".kzt" name. "" for an empty path, an empty or unreadable file, or a path
// that is not a regular file.
std::string GetModelData(const std::string& path, bool tryEnciphered, bool& enciphered);

}  // namespace VQFace3D

#endif  // NIMBO_3DDEEPLIB_VQFACE3DKRN_H_
