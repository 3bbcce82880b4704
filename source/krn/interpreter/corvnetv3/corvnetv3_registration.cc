// Load-time registrations of the second format. Static objects of one file are
// constructed in the order written: the readers for 0x7000 and 2 first, then
// the engine implementation for both types.
#include "krn/core/krn_impl.h"
#include "krn/core/krn_impl_default.h"

namespace krni {

KRNImplRegister<KRNImplDefault> g_hyper_krn_impl_default_register(MODEL_TYPE_HYPER);
KRNImplRegister<KRNImplDefault> g_corvnet_v3_krn_impl_default_register(MODEL_TYPE_CORVNETV3);

}  // namespace krni
