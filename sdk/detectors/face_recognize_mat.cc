/*
 * Matches faces against a list of features held in memory, ordered by name. Forward gets a feature
 * from ForwardFaceImage and scans the list with Distance; SetFeature runs Forward and, on a miss,
 * takes the same feature from output_buffers_ into the list. Enrolling changes memory alone:
 * SerializeFeature has to be called to put the list on disk. The path must be set before Init,
 * because AdditionInit loads the file then, using the output dims to know how many values a line
 * holds.
 */
#include "sdk/detectors/face_recognize_mat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "krn/interpreter/krn/model_interpreter.h"
#include "sdk/detectors/face_image_forward.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/foundation/sdk_log.h"

namespace vqailib {

namespace {

// atof narrowed to float; values beyond the float range become infinities
// rather than an undefined conversion.
float ParseFeatureValue(const std::string& word) {
    // atof also reads the "nan" and "inf" words that AppendFeatureValue writes. A NaN fails both
    // range tests below and goes through the cast unchanged.
    const double value = std::atof(word.c_str());
    if (value > std::numeric_limits<float>::max()) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -std::numeric_limits<float>::max()) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

// Fixed point with six decimals, whatever the C locale says; non-finite
// values as "nan", "inf" and "-inf".
void AppendFeatureValue(float value, std::string* line) {
    if (std::isnan(value)) {
        line->append("nan");
        return;
    }
    if (std::isinf(value)) {
        line->append(value < 0 ? "-inf" : "inf");
        return;
    }
    char text[64];
    // The longest finite float takes 47 characters here (sign, 39 digits, point, six decimals), so
    // 64 are enough and the error code needs no test.
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof(text), static_cast<double>(value), std::chars_format::fixed, 6);
    line->append(text, written.ptr);
}

// Writes all of bytes to fd; false on any failure.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal arrived before any byte was written, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too; otherwise a write that makes no progress would loop forever.
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// DeserializeFeature cuts lines at line feeds and words at spaces, so such a name would come back
// as several words or lines. An empty name passes, since SetFeature replaces it.
bool IsEnrollableName(const std::string& name) {
    return name.find_first_of(" \r\n") == std::string::npos;
}

}  // namespace

std::vector<std::string> split(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> words;
    if (delimiter.empty()) {
        if (!text.empty()) {
            words.push_back(text);
        }
        return words;
    }
    size_t start = 0;
    // For "a  b" cut at one space: start 0 gives "a", start 2 an empty piece that is dropped,
    // start 3 gives "b", and start 5 is past the size of 4 and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(delimiter, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            words.emplace_back(text, start, end - start);
        }
        start = end + delimiter.size();
    }
    return words;
}

FaceRecognizeMat::FaceRecognizeMat() {
    // 0.0078431368: one unit below the single nearest to 1/127.5.
    input_convert_param_.scale.assign(4, 0x1.0101p-7f);
    input_convert_param_.bias.assign(4, -1.0f);
}

FaceRecognizeMat::~FaceRecognizeMat() = default;

void FaceRecognizeMat::SetBaseFeaturesPath(const std::string& path) {
    base_features_path_ = path;
}

int FaceRecognizeMat::AdditionInit() {
    return DeserializeFeature(base_features_path_);
}

size_t FaceRecognizeMat::FeatureLength() const {
    int64_t length = 1;
    // Index 0, the batch, is left out: dims {1, 512, 1, 1} give 512. Testing the limit after each
    // factor keeps the 64-bit product from overflowing.
    for (int i = 1; i < 4; ++i) {
        length *= first_output_dims_[i] > 0 ? first_output_dims_[i] : 0;
        if (length > INT32_MAX) {
            return INT32_MAX;
        }
    }
    return static_cast<size_t>(length);
}

int FaceRecognizeMat::DeserializeFeature(const std::string& path) {
    std::istringstream stream(krni::DecodeFileToData(path, false, false));
    if (stream.fail()) {
        VQ_LOGE("features file open faild!\n");
        return -21;
    }
    const size_t length = FeatureLength();
    std::string line;
    for (;;) {
        std::getline(stream, line, '\n');
        // getline sets the end-of-file bit when text ends without a line feed, so good() is false
        // although line holds text. This keeps a line that was cut short from becoming an entry.
        if (!stream.good()) {
            break;
        }
        const std::vector<std::string> words = split(line, " ");
        // The size test must come first: a blank line gives no words, and words[0] would then be
        // out of range. Words beyond length + 1 are ignored.
        if (words.size() < length + 1 || base_features_.count(words[0]) != 0) {
            continue;
        }
        std::vector<float> feature(length);
        for (size_t i = 0; i < length; ++i) {
            feature[i] = ParseFeatureValue(words[i + 1]);
        }
        base_features_.emplace(words[0], std::move(feature));
    }
    return 0;
}

int FaceRecognizeMat::SerializeFeature(const std::string& path) {
    // A new file beside the old one, renamed over it only when complete: a
    // crash or a full disk never costs the enrolled list. mkstemp makes it
    // owner read-write only, as biometric data should be.
    std::string temp = path + ".XXXXXX";
    // mkstemp replaces the six X characters in place, so temp holds the real file name from here
    // on.
    const int fd = path.empty() ? -1 : ::mkstemp(&temp[0]);
    bool ok = fd >= 0;
    std::string line;
    for (auto entry = base_features_.begin(); ok && entry != base_features_.end(); ++entry) {
        line.assign(entry->first);
        line.push_back(' ');
        for (size_t i = 0; i < entry->second.size(); ++i) {
            if (i > 0) {
                line.push_back(' ');
            }
            AppendFeatureValue(entry->second[i], &line);
        }
        line.push_back('\n');
        ok = WriteAll(fd, line);
    }
    if (fd >= 0) {
        // The calls stand left of ok so that they run even after a failed write, and the
        // descriptor is closed either way. Syncing before the rename keeps path from naming a file
        // whose data is not yet on disk.
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
        if (!ok) {
            ::unlink(temp.c_str());
        }
    }
    if (!ok) {
        VQ_LOGE("Error : read feature  file error!\n");
        return -25;
    }
    return 0;
}

int FaceRecognizeMat::Forward(const cv::Mat& face, VQDetectCommonItemParams* item) {
    if (input_shape_[2] <= 0 || input_shape_[3] <= 0) {
        VQ_LOGE("FaceClassifyMat model init failed\n");
        return -1;
    }
    if (!item) {
        return -101;
    }
    const std::vector<float>* feature = ForwardFaceImage(this, face);
    if (!feature) {
        return -1;
    }
    // The caller picks extraction by setting pointsCount to the channel count; the list is not
    // consulted then.
    if (item->pointsCount == first_output_dims_[1]) {
        item->heightMap = *feature;
        return 0;
    }
    float distance = 0.0f;
    if (FindBaseFeature(*feature, &distance)) {
        item->classifyConfidence = distance;
        item->index = 1;
        VQ_LOGI("sensetive found! feature size:%d, distance:%f\n", GetFeatureSize(), static_cast<double>(distance));
        return 0;
    }
    item->classifyConfidence = 1.0f;
    item->index = 0;
    return 0;
}

const std::string* FaceRecognizeMat::FindBaseFeature(const std::vector<float>& feature, float* distance) const {
    // The first hit wins, not the nearest: with "a" at 0.017 and "b" at 0.001 the result is "a". A
    // NaN distance fails the comparison and so never matches. The returned pointer is the map's
    // own key and stays valid until that entry is removed.
    for (const auto& entry : base_features_) {
        const float d = Distance(entry.second, feature);
        if (d < match_threshold_) {
            if (distance) {
                *distance = d;
            }
            return &entry.first;
        }
    }
    return nullptr;
}

int FaceRecognizeMat::SetFeature(const cv::Mat& face, VQDetectCommonItemParams* item) {
    if (item && !IsEnrollableName(item->classifyName)) {
        VQ_LOGE("face name cannot hold a space or line break\n");
        return -20;
    }
    // A null item gets past the name check above but makes Forward return an error, so item is not
    // null after the next test.
    const int code = Forward(face, item);
    if (code != 0) {
        return code;
    }
    // In matching mode a hit leaves a distance below the threshold here and a miss leaves 1.0, so
    // this tells a known face from a new one.
    if (item->classifyConfidence < match_threshold_) {
        return 0;
    }
    // The feature Forward has just computed.
    const std::string name = item->classifyName.empty() ? std::to_string(base_features_.size()) : item->classifyName;
    // emplace leaves an existing entry of that name untouched, and the result is still 0.
    base_features_.emplace(name, output_buffers_[FirstOutputName()]);
    return 0;
}

float FaceRecognizeMat::Distance(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) {
        return std::numeric_limits<float>::infinity();
    }
    // Four running sums, lane i % 4, joined as (s0 + s1) + (s2 + s3) and then
    // the tail: independent chains keep the adder busy.
    const size_t n = a.size();
    // Ten values give a body of 8 and a tail of 2. Changing the grouping of the sums can change
    // the last bits of the result, and with them a match right at the threshold.
    const size_t body = n - n % 4;
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    for (size_t i = 0; i < body; i += 4) {
        for (size_t k = 0; k < 4; ++k) {
            const float d = a[i + k] - b[i + k];
            sum[k] += static_cast<double>(d * d);
        }
    }
    double total = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    for (size_t i = body; i < n; ++i) {
        const float d = a[i] - b[i];
        total += static_cast<double>(d * d);
    }
    return total > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity()
                                                      : static_cast<float>(total);
}

int FaceRecognizeMat::GetFeatureSize() const {
    return base_features_.size() > INT32_MAX ? INT32_MAX : static_cast<int>(base_features_.size());
}

}  // namespace vqailib
