// Load-time registrations of the second format, in one file so that their
// order is the order written: the engine implementation for model types 2 and
// 0x7000, then the reader for 0x7000 and 2.
#include "krn/core/krn_impl.h"
#include "krn/core/krn_impl_default.h"
#include "krn/interpreter/abstract_model_interpreter.h"
#include "krn/interpreter/corvnetv3/model_interpreter.h"

namespace corvnetv3 {

krni::KRNImplRegister<krni::KRNImplDefault> g_default_factory_register_corvnet_v3(krni::MODEL_TYPE_CORVNETV3);
krni::KRNImplRegister<krni::KRNImplDefault> g_krn_impl_hyper_factory_register(krni::MODEL_TYPE_HYPER);

krni::TypeModelInterpreterRegister<ModelInterpreter> g_hyper_model_interpreter_register(krni::MODEL_TYPE_HYPER);
krni::TypeModelInterpreterRegister<ModelInterpreter> g_corvnet_v3_model_interpreter_register(
    krni::MODEL_TYPE_CORVNETV3);

}  // namespace corvnetv3
