/*
 * Holds the set-up side of the alignment object: it reads the configuration, creates the networks
 * and prepares the reference shapes. The constructor only parses settings, and Init must follow
 * before a network or reference shape exists. Init checks each network's input size before storing
 * it, then chooses the mode, and BuildReferenceShapes relies on both. SetMode can select dense
 * mode only once a dense network is stored.
 */
#include "face_alignment/jx_face_alignment.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>

#include "face_alignment/jx_krn_instance.h"
#include "face_alignment/jx_log.h"
#include "face_alignment/reference_shape_tables.h"

namespace {

// atof in the classic "C" locale: leading white space skipped, the longest
// leading number taken, 0 without one. A host locale with a decimal comma must
// not cut "1.5" down to 1.
double ParseDecimal(const std::string& text) {
    // Created once on first use and kept for the life of the process. If creation fails, atof
    // takes over and follows the process locale.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c_locale == static_cast<locale_t>(0)) {
        return atof(text.c_str());
    }
    return strtod_l(text.c_str(), nullptr, c_locale);
}

std::string ValueOf(const std::map<std::string, std::string>& config, const char* key) {
    auto it = config.find(key);
    return it == config.end() ? std::string() : it->second;
}

// Conversion of every network: an 8-bit value v of the first three channels
// becomes v / 128 - 1.
krni::MatConvertParam AlignmentConvertParam() {
    krni::MatConvertParam param;
    // 0 becomes -1, 128 becomes 0 and 255 becomes 0.9921875. The fourth channel has scale 0, so
    // its input value has no influence.
    param.scale = {0.0078125f, 0.0078125f, 0.0078125f, 0.0f};
    param.bias = {-1.0f, -1.0f, -1.0f, -1.0f};
    return param;
}

// Zero mean and a root-mean-square coordinate of 1; the mean and the RMS
// scale are kept to undo it.
JXReferenceShape NormaliseReferenceShape(std::vector<cv::Point2f> points) {
    JXReferenceShape shape;
    const double n = static_cast<double>(points.size());
    double sum_x = 0.0, sum_y = 0.0;
    for (const cv::Point2f& p : points) {
        sum_x += p.x;
        sum_y += p.y;
    }
    shape.mean = cv::Point2f(static_cast<float>(sum_x * (1.0 / n)), static_cast<float>(sum_y * (1.0 / n)));
    double squares = 0.0;
    for (cv::Point2f& p : points) {
        p -= shape.mean;
        squares += static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y;
    }
    // Each point adds two squared coordinates, hence 2n. For (0,0) and (4,4) the mean is (2,2),
    // the squares sum to 16 and the scale is sqrt(16 / 4) = 2, which leaves (-1,-1) and (1,1). An
    // empty list or coinciding points would divide by zero.
    shape.scale = static_cast<float>(std::sqrt(squares / (2.0 * n)));
    for (cv::Point2f& p : points) {
        p.x /= shape.scale;
        p.y /= shape.scale;
    }
    shape.points = std::move(points);
    return shape;
}

// dims[2] of a network's first input, which Init checked to be 4-D.
float InputHeight(const KRN_V1::JXKRNInstance& network) {
    return static_cast<float>(network.GetInputDims()[2]);
}

}  // namespace

JXFaceAlignment::JXFaceAlignment(const std::map<std::string, std::string>& config) : config_(config) {
    version_ = ValueOf(config_, "version");
    // A missing key replaces the member's default of 1 with 0. Init later rejects that for the
    // sparse scale only.
    sparse_scale_ = static_cast<float>(ParseDecimal(ValueOf(config_, "sparse_scale")));
    sparse5p_scale_ = static_cast<float>(ParseDecimal(ValueOf(config_, "sparse5p_scale")));
    dense_scale_ = static_cast<float>(ParseDecimal(ValueOf(config_, "dense_scale")));
}

JXFaceAlignment::~JXFaceAlignment() = default;

int JXFaceAlignment::SetMode(int32_t mode) {
    const std::string type = ValueOf(config_, "type");
    // Before Init the network map is empty, so dense mode is refused then whatever the configured
    // type.
    if (mode == kModeDense && (type.find("sparse") != std::string::npos || networks_.count("dense") == 0)) {
        JX_LOGE("Not Support Dense Mode, Failed\n");
        return -1;
    }
    if (mode != kModeSparse && mode != kModeDense) {
        JX_LOGE("Wrong Mode: %d\n", mode);
        return -2;
    }
    mode_ = mode;
    return 0;
}

int JXFaceAlignment::SetMergeMode(int32_t merge_mode) {
    if (merge_mode != 1 && merge_mode != 2) {
        JX_LOGE("Wrong Merge Mode\n");
        return -1;
    }
    merge_mode_ = merge_mode;
    return 0;
}

std::shared_ptr<KRN_V1::JXKRNInstance> JXFaceAlignment::GetNetwork(const std::string& name) const {
    auto it = networks_.find(name);
    return it == networks_.end() ? nullptr : it->second;
}

int JXFaceAlignment::Init(const std::map<std::string, std::string>& models,
                          const std::map<std::string, std::string>& descriptions) {
    // Without a positive sparse scale the five-point reference is not a
    // number and every alignment would be meaningless.
    if (!(std::isfinite(sparse_scale_) && sparse_scale_ > 0.0f)) {
        JX_LOGE("sparse_scale must be a number above 0, got \"%s\"\n", ValueOf(config_, "sparse_scale").c_str());
        return -1;
    }
    // Checked before any network is created, since BuildReferenceShapes looks up "sparse" with
    // at(), which throws when the name is absent.
    for (const char* needed : {"sparse", "sparse5p"}) {
        if (models.count(needed) == 0) {
            JX_LOGE("no network [%s] to set up\n", needed);
            return -1;
        }
    }
    for (const auto& entry : models) {
        const std::string& name = entry.first;
        const bool dense = name == "dense";
        auto network = std::make_shared<KRN_V1::JXKRNInstance>(
            name, AlignmentConvertParam(),
            dense ? KRN_V1::JXKRNInstance::kInputKindDense : KRN_V1::JXKRNInstance::kInputKindGray, config_);
        auto description = descriptions.find(name);
        // A model without a description is still set up, with an empty string in its place.
        const krni::Status status =
            network->Init(description == descriptions.end() ? std::string() : description->second, entry.second);
        if (status != krni::KRN_OK) {
            // An early return leaves the mode, device type and reference shapes as they were,
            // although networks stored in earlier rounds remain.
            return static_cast<int>(status);
        }
        // The crops are planned as [N, C, H, W]; the dense crop has three planes.
        const krni::DimsVector dims = network->GetInputDims();
        // The height also scales the reference tables, and a height of 0 would collapse a shape to
        // one point and make its RMS scale 0.
        if (dims.size() != 4 || dims[2] <= 0 || dims[3] <= 0) {
            JX_LOGE("network [%s] input is not 4-D [N, C, H, W]\n", name.c_str());
            return -1;
        }
        if (dense && dims[1] != 3) {
            JX_LOGE("network [%s] input has %d channels, 3 expected\n", name.c_str(), dims[1]);
            return -1;
        }
        // Stored only after the checks, so InputHeight can read dims[2] of a network in the map
        // without testing again.
        networks_[name] = network;
    }
    // Must precede BuildReferenceShapes, which reads the mode to decide whether to build the
    // 76-point shape.
    mode_ = models.size() == 3 && networks_.count("dense") != 0 ? kModeDense : kModeSparse;
    device_type_ = krni::DEVICE_ARM;
    BuildReferenceShapes();
    return 0;
}

void JXFaceAlignment::BuildReferenceShapes() {
    const float h = InputHeight(*networks_.at("sparse"));
    const float g = sparse_scale_;
    // Shrinks the five points by g around the crop centre. With h = 100 and g = 2 the offset is
    // 50, so table value 0.5 stays at 50 while 0 moves to 25 and 1 to 75. A g of 1 changes
    // nothing.
    const float offset = (g * h - h) * 0.5f;
    std::vector<cv::Point2f> five(kReference5pTable, kReference5pTable + kReference5pCount);
    for (cv::Point2f& p : five) {
        p = cv::Point2f((p.x * h + offset) / g, (p.y * h + offset) / g);
    }
    reference_5p_ = NormaliseReferenceShape(std::move(five));

    // The height scales x as well as y, which keeps the table's proportions even if the input is
    // not square.
    const float j = h * kReferenceTableUnit;
    std::vector<cv::Point2f> sparse(kReference117Table, kReference117Table + kReference117Count);
    for (cv::Point2f& p : sparse) {
        p *= j;
    }
    reference_117_ = NormaliseReferenceShape(std::move(sparse));

    if (mode_ == kModeDense) {
        // The dense shape follows the dense network's own input height, which may differ from that
        // of the sparse one.
        const float unit = InputHeight(*networks_.at("dense")) * kReferenceTableUnit;
        std::vector<cv::Point2f> dense(kReference76Table, kReference76Table + kReference76Count);
        for (cv::Point2f& p : dense) {
            p *= unit;
        }
        reference_76_ = NormaliseReferenceShape(std::move(dense));
    }
}
