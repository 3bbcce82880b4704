#ifndef KRN_INTERPRETER_NCNN_NCNN_MODEL_INTERPRETER_H_
#define KRN_INTERPRETER_NCNN_NCNN_MODEL_INTERPRETER_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "krn/core/status.h"
#include "krn/interpreter/default_model_interpreter.h"
#include "krn/interpreter/ncnn/ncnn_param_utils.h"

namespace krni {
namespace ncnn {

class AbstractLayerInterpreter;

typedef std::map<std::string, std::shared_ptr<AbstractLayerInterpreter>> LayerInterpreterMap;

// Reader of ncnn models (model type 0x100): params[0] is the param text,
// params[1] the weight file bytes. Read only.
class NCNNModelInterpreter : public DefaultModelInterpreter {
public:
    Status Interpret(std::vector<std::string>& params) override;
    // A reader of its own records (DefaultModelInterpreter's copy), so that
    // every instance's graph passes and shape steps leave the model alone.
    std::shared_ptr<AbstractModelInterpreter> Copy() override;

    // ncnn layer name to coder, created on first use, never emptied.
    static LayerInterpreterMap& GetLayerInterpreterMap();
    // Takes ownership of `interpreter` and stores it under `ncnn_name`,
    // replacing any earlier coder. A null coder is refused with 0x1004.
    static Status RegisterLayerInterpreter(const std::string& ncnn_name, AbstractLayerInterpreter* interpreter);

private:
    Status InterpretProto(const std::string& content);
    Status InterpretModel(const std::string& model);
    Status InterpretInput(const std::vector<std::string>& pieces);
    Status AppendCommonLayer(const std::vector<std::string>& pieces);
    // Runs the coder of the layer's ncnn name on its parameters and appends
    // the layer, then the layer of an activation it fuses but does not compute.
    Status AppendLayer(const std::shared_ptr<LayerInfo>& layer, const ParamDict& param_dict);
    // Outputs that no later layer consumes, nor lists as a bottom it does
    // not read.
    Status FindOutputs();

    // Bottoms that lines list and their layers do not read as operands.
    std::set<std::string> no_operand_bottoms_;
};

}  // namespace ncnn
}  // namespace krni

#endif  // KRN_INTERPRETER_NCNN_NCNN_MODEL_INTERPRETER_H_
