#ifndef KRN_CORE_INSTANCE_H_
#define KRN_CORE_INSTANCE_H_

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "krn/core/blob_converter.h"
#include "krn/core/common.h"
#include "krn/core/mat.h"
#include "krn/core/status.h"

namespace krni {

class AbstractModelInterpreter;
class AbstractNetwork;

// One runnable copy of a model, created by KRN::CreateInst.
class Instance {
public:
    Instance(NetworkConfig& net_config, ModelConfig& model_config);
    ~Instance();

    Status Init(std::shared_ptr<AbstractModelInterpreter> interpreter, InputShapesMap inputs_shape);
    Status Init(std::shared_ptr<AbstractModelInterpreter> interpreter, InputShapesMap min_inputs_shape,
                InputShapesMap max_inputs_shape);
    Status DeInit();

    Status GetForwardMemorySize(int& memory_size);
    Status SetForwardMemory(void* memory);
    Status Reshape(const InputShapesMap& inputs);
    Status GetCommandQueue(void** command_queue);
    Status ShareCommandQueue(Instance* instance);
    Status Forward();
    Status ForwardAsync(std::function<void()> call_back);
    Status GetAllInputBlobs(BlobMap& blobs);
    Status GetAllOutputBlobs(BlobMap& blobs);
    Status SetCommandBufferCommitDepth(int depth);
    Status GetCommandBufferCommitDepth(int* depth);
    Status SetCpuNumThreads(int num_threads);
    AbstractNetwork* GetNetwork();

    // An empty name means the input (output) whose name sorts first.
    Status SetInputMat(std::shared_ptr<Mat> mat, MatConvertParam param, std::string input_name = "");
    Status GetOutputMat(std::shared_ptr<Mat>& mat, MatConvertParam param = MatConvertParam(),
                        std::string output_name = "", DeviceType device = DEVICE_NAIVE, MatType mat_type = NCHW_FLOAT);

private:
    // Folds again for the input dims the network holds, so that the published
    // constants match it after a failed reshape.
    void RefoldForNetworkInputs();

    std::shared_ptr<AbstractModelInterpreter> interpreter_;
    std::shared_ptr<AbstractNetwork> network_;
    std::shared_ptr<AbstractNetwork> const_folder_;
    NetworkConfig net_config_;
    ModelConfig model_config_;
    std::map<std::string, std::shared_ptr<BlobConverter>> input_converters_;
    std::map<std::string, std::shared_ptr<BlobConverter>> output_converters_;
    std::map<std::string, std::shared_ptr<Mat>> output_mats_;
    std::map<std::string, bool> output_mats_converted_;
    // The param each kept output mat was converted with.
    std::map<std::string, MatConvertParam> output_mats_param_;
};

}  // namespace krni

#endif  // KRN_CORE_INSTANCE_H_
