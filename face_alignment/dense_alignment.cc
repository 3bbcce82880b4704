// The dense landmark network of JXFaceAlignment.

#include "face_alignment/dense_crop.h"
#include "face_alignment/face_track_state.h"
#include "face_alignment/jx_face_alignment.h"
#include "face_alignment/jx_krn_instance.h"
#include "face_alignment/jx_log.h"
#include "face_alignment/landmark_layout.h"
#include "face_alignment/similarity_transform.h"
#include "krn/core/mat.h"
#include "krn/utils/dims_vector_utils.h"

namespace {

// One past the highest index in the runs below, 54 + 21 = 75.
constexpr int kDenseRegionSourcePoints = 76;

// Region k of the upright sparse points: (first, count) runs.
const std::vector<std::pair<int, int>> kDenseRegionRuns[3] = {
    {{0, 8}, {16, 8}},
    {{8, 8}, {24, 8}},
    {{54, 22}},
};

}  // namespace

// Crops three regions around the smoothed sparse shape, runs them through the network as the three
// planes of one input, and maps the result back to image pixels. FinishStep must have set
// state.sparse_shape and a gray image must exist. On an error before the output is mapped, out
// keeps its contents, although the similarity kept in the state may have been updated.
int JXFaceAlignment::AlignFaceDense(const jx_image_t& image, krni::Mat& gray, FaceTrackState& state,
                                    std::vector<cv::Point2f>& out) {
    const std::shared_ptr<KRN_V1::JXKRNInstance> network = GetNetwork("dense");
    const krni::DimsVector dims = network->GetInputDims();
    const int h = dims[2], w = dims[3];
    // Checked before the copy below, which would otherwise read past the end of the vector.
    if (state.sparse_shape.size() < static_cast<size_t>(kDenseRegionSourcePoints)) {
        JX_LOGE("sparse shape of %d points, %d needed\n", static_cast<int>(state.sparse_shape.size()),
                kDenseRegionSourcePoints);
        return -1;
    }
    const std::vector<cv::Point2f> p(state.sparse_shape.begin(), state.sparse_shape.begin() + kDenseRegionSourcePoints);
    JXAffineTransform m;
    // m turns the face upright, judged against the 76 reference points. The state's similarity is
    // passed along so that the estimate can be smoothed across frames.
    if (EstimateSmoothedSimilarity(p, reference_76_.points, state.dense_similarity, reference_76_.mean, m,
                                   reference_76_.scale) != 0) {
        JX_LOGE("sparse shape gives no dense placement\n");
        return -1;
    }
    krni::Mat input(static_cast<krni::DeviceType>(device_type_), krni::NCHW_FLOAT, dims);
    float* planes = static_cast<float*>(input.GetData());
    if (planes == nullptr) {
        JX_LOGE("dense input not allocated\n");
        return -1;
    }
    JXAffineTransform inverses[3];
    for (int k = 0; k < 3; ++k) {
        std::vector<cv::Point2f> region;
        for (const auto& run : kDenseRegionRuns[k]) {
            for (int i = run.first; i < run.first + run.second; ++i) {
                // The region box is measured on the upright points, but the crop is taken from the
                // original gray image; CropDenseRegion joins m and the crop scaling into a single
                // transform.
                region.push_back(m.Apply(p[i]));
            }
        }
        krni::Mat crop(static_cast<krni::DeviceType>(device_type_), krni::NGRAY, {1, 1, h, w});
        JXAffineTransform t;
        // The second region is mirrored, which shows it to the network in the same orientation as
        // the first. Only w is passed and it scales both axes, so the network input is taken to be
        // square.
        const int code = CropDenseRegion(gray, crop, region, m, t, dense_scale_, w, k == 1);
        if (code != 0) {
            return code;
        }
        const uint8_t* bytes = static_cast<const uint8_t*>(crop.GetData());
        // Planes lie one after another, h * w floats each: with 64 x 64 crops, plane 2 would start
        // at float 8192. The bytes are copied as 0 to 255, without scaling.
        float* plane = planes + static_cast<size_t>(k) * h * w;
        for (int i = 0; i < h * w; ++i) {
            plane[i] = static_cast<float>(bytes[i]);
        }
        // The inverse includes the mirroring, so mapped points of the second region need no
        // separate flip.
        inverses[k] = t.Inverse();
    }
    const int code = static_cast<int>(network->Forward(input, image.format));
    if (code != 0) {
        return code;
    }
    bool mapped = false;
    for (const auto& output : network->GetOutputMats()) {
        const int count = krni::DimsVectorUtils::Count(output.second->GetDims());
        // An output with one value per point is not used here. The coordinates come as 316 values,
        // x and y alternating.
        if (count == kDenseShapePoints) {
            continue;
        }
        if (count != 2 * kDenseShapePoints) {
            JX_LOGE("get wrong num of model output: %d\n", count);
            return -1;
        }
        const float* v = static_cast<const float*>(output.second->GetData());
        std::vector<cv::Point2f> values(kDenseShapePoints);
        for (int i = 0; i < kDenseShapePoints; ++i) {
            values[i] = cv::Point2f(v[2 * i], v[2 * i + 1]);
        }
        MapDenseOutput(values, inverses[0], inverses[1], inverses[2], out);
        mapped = true;
    }
    // The steps after this one index all 158 dense points.
    if (!mapped) {
        JX_LOGE("model output of %d values missing\n", 2 * kDenseShapePoints);
        return -1;
    }
    return 0;
}
