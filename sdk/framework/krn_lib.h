#ifndef SDK_FRAMEWORK_KRN_LIB_H_
#define SDK_FRAMEWORK_KRN_LIB_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/blob_converter.h"
#include "krn/core/common.h"
#include "krn/core/krn.h"
#include "sdk/framework/detect_base.h"

namespace krni {
class Instance;
}

namespace vqailib {

// The engine wrapper every network unit derives from: loads one second-format
// network (plain or enciphered), chooses the device, turns 8-bit four-channel
// pixel buffers into its inputs and its outputs into float buffers, runs passes
// and reshapes. One call at a time per object.
//
// Pixel buffers handed to a pass hold an 8-bit four-channel image of exactly
// the input blob's batch, height and width, rows unpadded; they are wrapped,
// never copied.
class KRNLib : public DetectBase {
public:
    KRNLib();
    // De-initialises the engine.
    ~KRNLib() override;
    KRNLib(const KRNLib&) = delete;
    KRNLib& operator=(const KRNLib&) = delete;

    // Reads both files (a missing file is retried with ".kzt" appended), then
    // InitFromContent. -23 when the description reads empty (the weights are
    // then not read), -25 when the weights do.
    int Init(const std::string& proto_path, const std::string& model_path, const std::string& device,
             const std::string& cache_path) override;

    // Initialises the engine from file contents (the engine decides whether
    // they are enciphered), chooses the device (-30 for an unknown name, also
    // "HEXAGON", whose library paths are still taken from the DSP config),
    // creates the instance and sets up blobs, converters, buffers and shapes.
    // Engine failures return their status code unchanged.
    int InitFromContent(const std::string& proto, const std::string& model, const std::string& device,
                        const std::string& cache_path);

    // Library and configuration paths used with the device name "HEXAGON".
    void SetDspConfig(const std::vector<std::string>& paths);

    // No OpenCL runtime is loaded here: returns 0.
    int LoadOpenCLLibrary();

    // Rebuilds blob maps, converters, output buffers and shape records for the
    // current instance, then runs AdditionInit. Subclasses that create
    // instances of their own call it afterwards. -33 when the blob query fails.
    int SetupParamsWhenCreateInstance();

    // Sets the reverse-channel flag (swapping the first and third colour
    // channels of every input) in the shared and every per-input conversion,
    // and in per-input conversions added later.
    void SetInputReverseChannel(bool reverse);

    // One pass with data bound to the first input (in name order). -101 for
    // null data, -33 without an instance or inputs.
    int ForwardInternal(void* data);

    // One pass: inputs by blob name (a key that names no input feeds the input
    // at its position in key order), then every output into output_buffers_.
    // -101 for an empty map or an input without data, -33 without an instance,
    // -102 when an output has no buffer; engine failures pass through.
    int ForwardInternal(const std::map<std::string, void*>& inputs);

    // ForwardInternal(data), then the first output buffer (in name order),
    // whatever the pass returned; an empty vector, never null, when there is
    // no output buffer.
    std::vector<float>* ForwardBase(void* data);

    // ForwardInternal(inputs), then all output buffers; the code is dropped.
    std::map<std::string, std::vector<float>>* ForwardBaseMulti(const std::map<std::string, void*>& inputs);
    // The same, storing the pass's code in *status when status is not null.
    std::map<std::string, std::vector<float>>* ForwardBaseMulti(const std::map<std::string, void*>& inputs,
                                                                int* status);

    // Name to dims of every input (output), asked of the instance afresh;
    // empty without an instance.
    std::map<std::string, std::vector<int>> GetAllInputDimsInner();
    std::map<std::string, std::vector<int>> GetAllOutputDimsInner();

    // Gives inputs new dims: with recreate a new instance (the old one is
    // released even when creation fails, and with it the blob maps), else the
    // instance re-plans in place. -30 without an instance or inputs.
    int Reshape(const std::map<std::string, std::vector<int>>& shapes, bool recreate);

    // Recreates the instance with the input `name` (the first input when
    // empty) at (batch, channels, height, width); zero width, height or
    // channels keep input_shape_'s. Returns 0 at once when width and height
    // equal input_shape_'s. -30 without an instance, -101 for an unknown input.
    int Reshape(const std::string& name, int width, int height, int channels, int batch);

    // Item form on every item in order, stopping at the first non-zero code;
    // -31 for a null or empty list. `count` is not used.
    int Forward(const cv::Mat& frame, std::vector<VQDetectCommonItemParams>* items, int count) override;
    // The wrapper alone has no per-item work: -31.
    int Forward(const cv::Mat& frame, VQDetectCommonItemParams* item) override;

protected:
    // Converts every input blob from its pixel buffer (see ForwardInternal).
    virtual int preprocess(const std::map<std::string, void*>& inputs, void* command_queue);
    // Converts every output blob into its buffer in *outputs, sizing the
    // buffer to the blob. -102 when an output has no entry.
    virtual int postprocess(const std::map<std::string, void*>& inputs, void* command_queue,
                            std::map<std::string, std::vector<float>>* outputs);
    // Hook at the end of every instance set-up; 0 here.
    virtual int AdditionInit();

    // Name of the first input (output) in name order, "" when there is none.
    std::string FirstInputName() const;
    std::string FirstOutputName() const;
    // The first output buffer in name order; an empty vector when there is
    // none.
    std::vector<float>* FirstOutputBuffer();

    bool share_input_convert_param_ = true;
    // dims[0..3] of the first input; missing trailing dims count 1.
    int32_t first_input_dims_[4] = {0, 0, 0, 0};
    // dims[0..3] of the first output; missing trailing dims count 1.
    int32_t first_output_dims_[4] = {0, 0, 0, 0};
    krni::KRN engine_;
    krni::NetworkConfig network_config_;
    std::shared_ptr<krni::Instance> instance_;
    // Extra model-configuration entry, passed only when not empty.
    std::string model_config_params_;
    krni::BlobMap input_blobs_;
    krni::BlobMap output_blobs_;
    // One buffer per output name, sized to the output; outputs that no longer
    // exist keep their buffer but are not written.
    std::map<std::string, std::vector<float>> output_buffers_;
    std::map<std::string, krni::BlobConverter> input_converters_;
    std::map<std::string, krni::BlobConverter> output_converters_;
    void* command_queue_ = nullptr;
    int32_t device_type_ = 0;
    std::vector<std::string> dsp_config_;
    krni::MatConvertParam output_convert_param_;
    // 0.0039215684: one unit below the single nearest to 1/255.
    krni::MatConvertParam input_convert_param_{
        {0x1.0101p-8f, 0x1.0101p-8f, 0x1.0101p-8f, 0x1.0101p-8f}, {0.0f, 0.0f, 0.0f, 0.0f}, false};
    // Per input while share_input_convert_param_ is false; a missing entry is
    // added with the default conversion.
    std::map<std::string, krni::MatConvertParam> input_convert_params_;

private:
    // Forgets blobs, converters and queue of an instance that is gone.
    void ReleaseInstance();
    // The conversion of input `name`.
    krni::MatConvertParam& InputParam(const std::string& name);

    // Handed out by ForwardBase when there is no output buffer.
    std::vector<float> no_output_;
    // Reverse-channel flag for per-input conversions added later.
    bool reverse_input_channel_ = false;
};

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_KRN_LIB_H_
