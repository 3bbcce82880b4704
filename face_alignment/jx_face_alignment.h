#ifndef FACE_ALIGNMENT_JX_FACE_ALIGNMENT_H_
#define FACE_ALIGNMENT_JX_FACE_ALIGNMENT_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/types.hpp>

#include "face_alignment/jx_face_alignment_api.h"

namespace KRN_V1 {
class JXKRNInstance;
}
namespace krni {
class Mat;
}
struct FaceTrackState;

// A face is aligned onto a reference shape with a similarity transform: points
// normalised to zero mean and a root-mean-square coordinate of 1, with the RMS
// scale and the mean that undo the normalisation.
struct JXReferenceShape {
    std::vector<cv::Point2f> points;
    float scale = 0.0f;
    cv::Point2f mean;
};

// The alignment object behind a face alignment handle: configuration, crop
// scales, alignment and merge modes, the landmark networks by name and the
// reference shapes. Not thread-safe: the flat interface serialises every call.
class JXFaceAlignment {
public:
    // Alignment modes: the sparse shape only, or the dense network as well.
    static constexpr int32_t kModeSparse = 1;
    static constexpr int32_t kModeDense = 2;

    // Copies the configuration and reads "version", "sparse_scale",
    // "sparse5p_scale" and "dense_scale"; a scale whose text does not start
    // with a number, or a missing key, gives 0. Numbers are read in the "C"
    // locale whatever the process locale. Mode 1, merge mode 1, no networks.
    explicit JXFaceAlignment(const std::map<std::string, std::string>& config);
    ~JXFaceAlignment();

    JXFaceAlignment(const JXFaceAlignment&) = delete;
    JXFaceAlignment& operator=(const JXFaceAlignment&) = delete;

    // Sets up one network per model, in name order ("dense" with the dense
    // input kind, the others with the gray kind), each from the description of
    // the same name; then the mode (2 with three networks, else 1), the
    // working device 0x20 and the reference shapes. 0, the code of the first
    // failing network (those before it stay), or -1 with an error line for a
    // sparse scale that is not a finite number above 0, a missing "sparse" or
    // "sparse5p" network, a network whose first input is not 4-D or a dense
    // network whose first input does not have 3 channels.
    int Init(const std::map<std::string, std::string>& models, const std::map<std::string, std::string>& descriptions);

    // Scales the reference tables to the networks' input heights and
    // normalises them; the 76-point shape only in mode 2. Part of Init.
    void BuildReferenceShapes();

    // 1 or 2: 0. 2 without a "dense" network, or with a configured "type" that
    // contains "sparse": -1. Anything else: -2. The mode stays on failure.
    int SetMode(int32_t mode);
    int32_t GetMode() const { return mode_; }
    // 1 or 2: 0; anything else: -1 with "Wrong Merge Mode", the merge mode stays.
    int SetMergeMode(int32_t merge_mode);
    int32_t GetMergeMode() const { return merge_mode_; }

    // Detect-mode step from a face rectangle: five-point, sparse and (both
    // modes 2) dense networks, stabilisers and shape completion into 256 or
    // 130 points with visibilities, score and occlusion ratio; stores the
    // stabilised sparse shape and the output as the state's previous shape.
    // 0; -110 for an unsupported format (outputs untouched); else the first
    // failing network, conversion or stabiliser code.
    int AlignFromRect(const jx_rect_t& rect, FaceTrackState& state, std::vector<cv::Point2f>& points,
                      std::vector<float>& visibility, float& score, const jx_image_t& image, float& occlusion);
    // Track-mode step from the state's shapes: the same chain from the
    // previous sparse shape, then visibilities averaged and parts blended
    // with the previous output of the same length; the gray image is made
    // only when the dense network runs. Codes as AlignFromRect.
    int AlignFromShape(FaceTrackState& state, std::vector<cv::Point2f>& points, std::vector<float>& visibility,
                       float& score, float& occlusion, const jx_image_t& image);
    // Makes gray the image's gray view (formats 2, 6, 7: the caller's bytes)
    // or its conversion (0, 1, 4, 5); -110 for any other format.
    int ConvertToGray(krni::Mat& gray, const jx_image_t& image);

    // Five facial points of the face rectangle from the gray image. 0; -1
    // with a line for an output other than 10 values; else the warp's or the
    // network's code.
    int AlignFaceSparse5p(krni::Mat& gray, const jx_rect_t& rect, std::vector<cv::Point2f>& out);
    // The 117-point sparse shape, visibilities and score from a crop placed by
    // five points (detect) or by the state's sparse shape (track). The detect
    // overload empties the state's sparse similarity record, which the track
    // overload keeps. 0; -1 with a line for a degenerate placement, an output
    // of another size or a missing 1-, 117- or 234-value output; else the
    // warp's or the network's code.
    int AlignFaceSparse(const jx_image_t& image, krni::Mat& source, const std::vector<cv::Point2f>& five,
                        FaceTrackState& state, std::vector<cv::Point2f>& points, std::vector<float>& visibility,
                        float& score);
    int AlignFaceSparse(const jx_image_t& image, krni::Mat& source, FaceTrackState& state,
                        std::vector<cv::Point2f>& points, std::vector<float>& visibility, float& score);
    // The 158-point dense shape from three crops of the gray image placed by
    // the state's sparse shape. 0; -1 with a line for a degenerate placement,
    // an output of another size or no 316-value output; else the warp's or
    // the network's code (-110 for gray, NV21 and NV12 sources).
    int AlignFaceDense(const jx_image_t& image, krni::Mat& gray, FaceTrackState& state,
                       std::vector<cv::Point2f>& out);

    const std::string& GetVersion() const { return version_; }
    float GetSparseScale() const { return sparse_scale_; }
    float GetSparse5pScale() const { return sparse5p_scale_; }
    float GetDenseScale() const { return dense_scale_; }
    // A visibility below it counts as occluded.
    float GetVisibilityThreshold() const { return visibility_threshold_; }
    // Device on which the alignment steps allocate their crops.
    int32_t GetDeviceType() const { return device_type_; }
    const std::map<std::string, std::string>& GetConfig() const { return config_; }
    // The network of that name, or null.
    std::shared_ptr<KRN_V1::JXKRNInstance> GetNetwork(const std::string& name) const;
    // Reference shapes of the five-point, sparse and dense crops; empty before
    // Init (the 76-point one also in sparse mode).
    const JXReferenceShape& GetReference5p() const { return reference_5p_; }
    const JXReferenceShape& GetReference117() const { return reference_117_; }
    const JXReferenceShape& GetReference76() const { return reference_76_; }

private:
    // The common start of both steps: the format checked, the gray image
    // (when need_gray) and the source view made, the outputs emptied
    // (untouched on failure).
    int PrepareStep(const jx_image_t& image, krni::Mat& gray, krni::Mat& source, std::vector<cv::Point2f>& points,
                    std::vector<float>& visibility, float& score, float& occlusion, bool need_gray);
    // The common middle of both steps on the new sparse shape: contour
    // closing, the sparse stabiliser (stored as the state's sparse shape), in
    // dense mode the dense network, closing and stabiliser, the assembly, arc
    // and ring or centre points.
    int FinishStep(const jx_image_t& image, krni::Mat& gray, FaceTrackState& state,
                   std::vector<cv::Point2f>& sparse, std::vector<cv::Point2f>& points,
                   std::vector<float>& visibility);

    // Tests reach the members that only set-up with networks may change.
    friend struct JXFaceAlignmentTestAccess;

    std::string version_;
    float sparse_scale_ = 1.0f;
    float sparse5p_scale_ = 1.0f;
    float dense_scale_ = 1.0f;
    float visibility_threshold_ = 0.7f;
    int32_t mode_ = kModeSparse;
    int32_t merge_mode_ = 1;
    std::map<std::string, std::shared_ptr<KRN_V1::JXKRNInstance>> networks_;
    std::map<std::string, std::string> config_;
    int32_t device_type_ = 0;
    JXReferenceShape reference_5p_;
    JXReferenceShape reference_117_;
    JXReferenceShape reference_76_;
};

#endif  // FACE_ALIGNMENT_JX_FACE_ALIGNMENT_H_
