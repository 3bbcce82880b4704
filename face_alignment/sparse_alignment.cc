// The five-point and sparse landmark networks of JXFaceAlignment.

#include <cmath>

#include "face_alignment/face_track_state.h"
#include "face_alignment/jx_face_alignment.h"
#include "face_alignment/jx_krn_instance.h"
#include "face_alignment/jx_log.h"
#include "face_alignment/landmark_layout.h"
#include "face_alignment/similarity_transform.h"
#include "face_alignment/sparse_crop.h"
#include "krn/core/mat.h"
#include "krn/utils/dims_vector_utils.h"

namespace {

constexpr int kFivePointValues = 10;

// Turns a raw network value into a share between 0 and 1; 0 gives 0.5.
float Logistic(float v) {
    return static_cast<float>(1.0 / (1.0 + std::exp(-static_cast<double>(v))));
}

// Reads the sparse network's score, visibilities and points (mapped through
// inverse) by output size. All three must be there.
int ReadSparseOutputs(const KRN_V1::JXKRNInstance& network, const JXAffineTransform& inverse,
                      std::vector<cv::Point2f>& points, std::vector<float>& visibility, float& score) {
    // Outputs are told apart by their number of values alone: 1 is the score, 117 the
    // visibilities, 234 the points as x, y pairs. Their order in the map therefore does not
    // matter. On -1 the caller's vectors may already hold part of the result.
    bool has_score = false, has_visibility = false, has_points = false;
    for (const auto& output : network.GetOutputMats()) {
        const int count = krni::DimsVectorUtils::Count(output.second->GetDims());
        const float* v = static_cast<const float*>(output.second->GetData());
        if (count == 1) {
            score = Logistic(v[0]);
            has_score = true;
        } else if (count == kSparseShapePoints) {
            visibility.resize(kSparseShapePoints);
            for (int i = 0; i < kSparseShapePoints; ++i) {
                visibility[i] = Logistic(v[i]);
            }
            has_visibility = true;
        } else if (count == 2 * kSparseShapePoints) {
            points.resize(kSparseShapePoints);
            for (int i = 0; i < kSparseShapePoints; ++i) {
                // The network gives positions in crop pixels; inverse takes them back to the image
                // that was warped.
                points[i] = inverse.Apply(cv::Point2f(v[2 * i], v[2 * i + 1]));
            }
            has_points = true;
        } else {
            JXLogLine('E', JX_LOG_COMPONENT, "AlignFaceSparse", "get wrong num of model output: %d\n", count);
            return -1;
        }
    }
    // The later steps index all 117 points and visibilities.
    const int missing = !has_score ? 1 : !has_visibility ? kSparseShapePoints : !has_points ? 2 * kSparseShapePoints : 0;
    if (missing != 0) {
        JXLogLine('E', JX_LOG_COMPONENT, "AlignFaceSparse", "model output of %d values missing\n", missing);
        return -1;
    }
    return 0;
}

}  // namespace

// Finds five points inside a face box. A square around the box centre, enlarged by
// sparse5p_scale_, is scaled to the network's input without rotation, and the results are mapped
// back with the inverse of that scale and shift.
int JXFaceAlignment::AlignFaceSparse5p(krni::Mat& gray, const jx_rect_t& rect, std::vector<cv::Point2f>& out) {
    out.clear();
    const std::shared_ptr<KRN_V1::JXKRNInstance> network = GetNetwork("sparse5p");
    const krni::DimsVector dims = network->GetInputDims();
    float side = static_cast<float>(std::max(rect.width, rect.height)) * sparse5p_scale_;
    // An empty box would otherwise divide by zero in the scale below.
    if (side == 0.0f) {
        side = 2.0f;
    }
    const float s = static_cast<float>(dims[3]) / side;
    // x + width / 2 from the integers, as (width + 2 x) / 2.
    const float centre_x = static_cast<float>(static_cast<int64_t>(rect.width) + 2 * static_cast<int64_t>(rect.x)) / 2;
    // Widening to 64 bits before doubling keeps large coordinates from overflowing, and dividing
    // as float keeps the half pixel: height 5 at y = 0 gives 2.5.
    const float centre_y = static_cast<float>(static_cast<int64_t>(rect.height) + 2 * static_cast<int64_t>(rect.y)) / 2;
    // Puts the box centre at the crop centre. With side 120, centre 100 and an input 60 wide, s =
    // 0.5 and tx = (60 - 100) * 0.5 = -20, so x = 100 lands on 30.
    const float tx = (side / 2.0f - centre_x) * s;
    const float ty = (side / 2.0f - centre_y) * s;
    krni::Mat crop(static_cast<krni::DeviceType>(device_type_), krni::NGRAY, dims);
    int code = WarpCrop(gray, crop, JXAffineTransform{s, 0.0f, tx, 0.0f, s, ty});
    if (code != 0) {
        return code;
    }
    code = static_cast<int>(network->Forward(crop, 2));
    if (code != 0) {
        return code;
    }
    // Inverse scale for the way back; a scale so small that its square underflows to 0 gives 0
    // instead of a huge factor.
    const float u = s * s == 0.0f ? 0.0f : 1.0f / s;
    for (const auto& output : network->GetOutputMats()) {
        const int count = krni::DimsVectorUtils::Count(output.second->GetDims());
        if (count != kFivePointValues) {
            JX_LOGE("get wrong num of model output: %d\n", count);
            return -1;
        }
        const float* v = static_cast<const float*>(output.second->GetData());
        out.clear();
        for (int i = 0; i < kFivePointValues / 2; ++i) {
            // Undoes x' = s x + tx. In the numbers above u = 2, and a network value of 30 gives 30
            // * 2 + 20 * 2 = 100.
            out.emplace_back(v[2 * i] * u - tx * u, v[2 * i + 1] * u - ty * u);
        }
    }
    return 0;
}

// Starts the sparse landmarks from five known points, with no previous shape needed. The transform
// from the five points to their reference is itself the crop transform, so its inverse maps the
// network's points back to the image.
int JXFaceAlignment::AlignFaceSparse(const jx_image_t& image, krni::Mat& source, const std::vector<cv::Point2f>& five,
                                     FaceTrackState& state, std::vector<cv::Point2f>& points,
                                     std::vector<float>& visibility, float& score) {
    points.clear();
    visibility.clear();
    score = 0.0f;
    const std::shared_ptr<KRN_V1::JXKRNInstance> network = GetNetwork("sparse");
    const krni::DimsVector dims = network->GetInputDims();
    JXAffineTransform m;
    // Fails when the number of points differs from the reference or they coincide; the smoothing
    // record is then still untouched.
    if (EstimateSimilarityTransform(five, reference_5p_.points, reference_5p_.mean, m, reference_5p_.scale) != 0) {
        JX_LOGE("five points give no face placement\n");
        return -1;
    }
    // The record holds smoothed track-mode values, not this transform: the
    // first track-mode step starts it afresh.
    state.sparse_similarity.clear();
    // The crop takes device and pixel type from the source, so the warp changes only geometry and
    // size.
    krni::Mat crop(source.GetDeviceType(), source.GetMatType(), dims);
    int code = WarpCrop(source, crop, m);
    if (code != 0) {
        return code;
    }
    code = static_cast<int>(network->Forward(crop, image.format));
    if (code != 0) {
        return code;
    }
    return ReadSparseOutputs(*network, m.Inverse(), points, visibility, score);
}

// Follows a face from its previous sparse shape. The shape gives a smoothed similarity to the
// reference, and the crop is then cut around the shape's box in that aligned frame. This overload
// does not clear points and visibility first, so an early return leaves them as the caller passed
// them.
int JXFaceAlignment::AlignFaceSparse(const jx_image_t& image, krni::Mat& source, FaceTrackState& state,
                                     std::vector<cv::Point2f>& points, std::vector<float>& visibility, float& score) {
    const std::shared_ptr<KRN_V1::JXKRNInstance> network = GetNetwork("sparse");
    const krni::DimsVector dims = network->GetInputDims();
    JXAffineTransform m;
    // Needs a previous shape with as many points as the reference. Success advances the smoothing
    // record at once, even if the warp or the network fails afterwards.
    if (EstimateSmoothedSimilarity(state.sparse_shape, reference_117_.points, state.sparse_similarity,
                                   reference_117_.mean, m, reference_117_.scale) != 0) {
        JX_LOGE("previous shape gives no face placement\n");
        return -1;
    }
    std::vector<cv::Point2f> placed;
    placed.reserve(state.sparse_shape.size());
    for (const cv::Point2f& p : state.sparse_shape) {
        // The box is measured after alignment, so for a tilted face it follows the face's own axes
        // and not those of the image.
        placed.push_back(m.Apply(p));
    }
    krni::Mat crop(source.GetDeviceType(), source.GetMatType(), dims);
    JXAffineTransform t;
    int code = CropSparseRegion(source, crop, placed, m, sparse_scale_, dims[3], false, t);
    if (code != 0) {
        return code;
    }
    code = static_cast<int>(network->Forward(crop, image.format));
    if (code != 0) {
        return code;
    }
    // The crop was warped with t, which adds the box's scale and shift to m, so t and not m must
    // be inverted here.
    return ReadSparseOutputs(*network, t.Inverse(), points, visibility, score);
}
