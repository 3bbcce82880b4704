#include "face_alignment/jx_face_alignment.h"

#include <locale.h>
#include <stdlib.h>

#include "face_alignment/jx_log.h"

namespace {

// atof in the classic "C" locale: leading white space skipped, the longest
// leading number taken, 0 without one. A host locale with a decimal comma must
// not cut "1.5" down to 1.
double ParseDecimal(const std::string& text) {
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

}  // namespace

JXFaceAlignment::JXFaceAlignment(const std::map<std::string, std::string>& config) : config_(config) {
    version_ = ValueOf(config_, "version");
    sparse_scale_ = static_cast<float>(ParseDecimal(ValueOf(config_, "sparse_scale")));
    sparse5p_scale_ = static_cast<float>(ParseDecimal(ValueOf(config_, "sparse5p_scale")));
    dense_scale_ = static_cast<float>(ParseDecimal(ValueOf(config_, "dense_scale")));
}

JXFaceAlignment::~JXFaceAlignment() = default;

int JXFaceAlignment::SetMode(int32_t mode) {
    const std::string type = ValueOf(config_, "type");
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
