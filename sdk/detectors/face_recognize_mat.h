#ifndef SDK_DETECTORS_FACE_RECOGNIZE_MAT_H_
#define SDK_DETECTORS_FACE_RECOGNIZE_MAT_H_

#include <map>
#include <string>
#include <vector>

#include "sdk/framework/krn_lib.h"

namespace vqailib {

// Words of text cut at every occurrence of delimiter, empty pieces dropped
// (runs of delimiters and leading or trailing ones give no word). An empty
// delimiter gives the text as one word.
std::vector<std::string> split(const std::string& text, const std::string& delimiter);

// Face recognition unit: turns an aligned face crop into a feature (the
// network's first output in name order, F = channels x height x width values)
// and matches it against a list of named base features by squared Euclidean
// distance; new faces can be enrolled into the list.
//
// The base-feature file holds one line per entry: the name, then its F values
// each after one space ("%f"-style fixed point with six decimals, "nan",
// "inf", "-inf"), then a line feed; entries in byte order of their names.
// A ".kzt" file (or the ".kzt" copy of a missing plain file) is deciphered
// with the model-file cipher first.
class FaceRecognizeMat : public KRNLib {
public:
    // Squared distance below which a face is on the list.
    static constexpr float kMatchThreshold = 0.018f;

    FaceRecognizeMat();
    ~FaceRecognizeMat() override;

    // File read by the next Init.
    void SetBaseFeaturesPath(const std::string& path);

    // Adds the file's entries to the list: lines ended by a line feed (a last
    // line without one is dropped) with at least F + 1 space-separated words;
    // a name already listed keeps its feature. A missing file adds nothing.
    // 0, or -21 when the text cannot be read as a stream.
    int DeserializeFeature(const std::string& path);

    // Writes the whole list to path, replacing any file there only once the
    // new one is complete on disk (owner read-write only). 0, or -25 with the
    // old file left as it was.
    int SerializeFeature(const std::string& path);

    // face: continuous 8-bit four-channel pixels of exactly the network's
    // input size (batch 1). When item->pointsCount equals the output's
    // channel count the feature goes into item->heightMap and nothing else
    // changes; otherwise the first entry in name order nearer than the
    // threshold gives index 1 and its distance as classifyConfidence, no
    // match index 0 and confidence 1.0. -1 before Init, for another matrix or
    // when the pass gives no output; -101 for a null item.
    int Forward(const cv::Mat& face, VQDetectCommonItemParams* item) override;
    using KRNLib::Forward;

    // Forward, then, when the face matched nothing, enrols its feature under
    // item->classifyName (the entry count in decimal when that is empty)
    // unless the name is listed already. -20, with nothing run or stored, for
    // a name holding a space, carriage return or line feed, which the file
    // could not hold.
    int SetFeature(const cv::Mat& face, VQDetectCommonItemParams* item);

    // The first listed entry in name order whose distance to feature is
    // below the threshold, its distance into *distance; null when none is.
    const std::string* FindBaseFeature(const std::vector<float>& feature, float* distance) const;

    // Sum of the squared element differences (summed in double); +infinity
    // for lists of different lengths, which never match.
    static float Distance(const std::vector<float>& a, const std::vector<float>& b);

    // Number of listed entries.
    int GetFeatureSize() const;
    // The list, in name order.
    const std::map<std::string, std::vector<float>>& GetBaseFeatures() const { return base_features_; }

protected:
    // Reads the base-feature file once the output dims are known.
    int AdditionInit() override;
    // F: channels x height x width of the first output; 0 before Init.
    size_t FeatureLength() const;

    std::map<std::string, std::vector<float>> base_features_;
    std::string base_features_path_;
    float match_threshold_ = kMatchThreshold;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_FACE_RECOGNIZE_MAT_H_
