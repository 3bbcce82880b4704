#ifndef FACE_ALIGNMENT_JX_KRN_INSTANCE_H_
#define FACE_ALIGNMENT_JX_KRN_INSTANCE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/mat.h"
#include "krn/core/status.h"

namespace krni {
class BlobConverter;
class Instance;
}  // namespace krni

namespace KRN_V1 {

// One landmark network of the face alignment library: an engine instance on
// the ARM-style device (0x20) that runs one crop at a time into float buffers
// owned by the wrapper. Always held by a shared pointer. Not thread-safe: the
// flat interface serialises every call.
class JXKRNInstance {
public:
    // Input kinds: the dense network chooses its channel order from the source
    // format; the others take every format as it is.
    static constexpr int32_t kInputKindDense = 0;
    static constexpr int32_t kInputKindGray = 2;
    // Codes of the wrapper's own failures.
    static constexpr int kNotInitialised = -23;
    static constexpr int kWrongImageType = -110;

    // Stores the arguments; no engine instance yet. The configuration is kept
    // but not read.
    JXKRNInstance(const std::string& name, const krni::MatConvertParam& param, int32_t input_kind,
                  const std::map<std::string, std::string>& config);
    ~JXKRNInstance();

    JXKRNInstance(const JXKRNInstance&) = delete;
    JXKRNInstance& operator=(const JXKRNInstance&) = delete;

    // Reads the plain description and model as the second model format with a
    // local engine facade, creates the instance with the model's own input
    // shapes, records the input dims and prepares the outputs. The instance
    // outlives the facade. A failure is logged with the network's name and
    // returned as it came from the engine.
    krni::Status Init(const std::string& description, const std::string& model);

    // Dims of the named input; "" means the first input in name order; an
    // unknown name gives an empty list.
    krni::DimsVector GetInputDims(const std::string& name = "") const;

    // Converts the crop into the first input (name order), runs the network
    // and copies every output, in name order, into its float buffer. format is
    // the source image's pixel format. -23 before a successful Init, -110 for
    // a format the dense kind refuses, else the engine's status; every failure
    // prints one line. Buffers after a failed output conversion keep the
    // previous call's values.
    krni::Status Forward(krni::Mat input, int32_t format);

    // Allocates one float buffer and one converter per output blob, replacing
    // earlier ones. Called by Init once the instance exists.
    krni::Status UpdateOutputs();

    // (output name, buffer) in name order, sharing the wrapper's buffers; they
    // hold the last Forward's results until this network runs again.
    std::vector<std::pair<std::string, std::shared_ptr<krni::Mat>>> GetOutputMats() const;

    // Sets the channel reversal for a source format: the dense kind clears it
    // for formats 0 and 4, sets it for 1 and 5 and refuses any other with -110
    // "error input image type", leaving it as it was; other kinds clear it for
    // every format.
    krni::Status PrepareInputFormat(int32_t format);

    const std::string& GetName() const { return name_; }
    int32_t GetInputKind() const { return input_kind_; }
    const krni::MatConvertParam& GetConvertParam() const { return convert_param_; }
    const std::map<std::string, krni::DimsVector>& GetOutputShapes() const { return output_shapes_; }

private:
    // Prints the "[KRN]" line of a failed status for function and passes the
    // status on.
    krni::Status Report(const char* function, const krni::Status& status) const;

    std::map<std::string, std::string> config_;
    std::string name_;
    std::string compute_unit_ = "cpu";
    int32_t input_kind_ = kInputKindGray;
    std::shared_ptr<krni::Instance> instance_;
    krni::NetworkConfig network_config_;
    krni::MatConvertParam convert_param_;
    std::map<std::string, krni::DimsVector> input_shapes_;
    std::map<std::string, krni::DimsVector> output_shapes_;
    std::map<std::string, std::shared_ptr<krni::BlobConverter>> output_converters_;
    std::map<std::string, std::shared_ptr<krni::Mat>> output_mats_;
};

}  // namespace KRN_V1

#endif  // FACE_ALIGNMENT_JX_KRN_INSTANCE_H_
