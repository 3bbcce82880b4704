#ifndef KRN_INTERPRETER_DEFAULT_MODEL_INTERPRETER_H_
#define KRN_INTERPRETER_DEFAULT_MODEL_INTERPRETER_H_

#include <string>
#include <vector>

#include "krn/interpreter/abstract_model_interpreter.h"

namespace krni {

// Base of the readers: owns one structure and one resource, which the readers
// fill in place and whose addresses never change.
class DefaultModelInterpreter : public AbstractModelInterpreter {
public:
    DefaultModelInterpreter();
    ~DefaultModelInterpreter() override;

    NetStructure* GetNetStructure() override;
    NetResource* GetNetResource() override;

    // MD5 digest text of each model parameter read; names kernel-cache files.
    std::vector<std::string> GetParamsMd5();

protected:
    // A copy owns its own structure and layers; parameter records are copied
    // through LayerParam::Copy (shared when that fails), while layer resources
    // and constant buffers are shared with the source.
    DefaultModelInterpreter(const DefaultModelInterpreter& other);
    DefaultModelInterpreter& operator=(const DefaultModelInterpreter& other);

    std::vector<std::string> params_md5_;
    NetStructure* net_structure_ = nullptr;
    NetResource* net_resource_   = nullptr;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_DEFAULT_MODEL_INTERPRETER_H_
