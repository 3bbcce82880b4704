/*
 * Forwards each model call to an implementation picked by model type, held in impl_. Init or
 * HyperInit must come first, as both pick it through SetImpl before passing the config on. Until
 * then, and again after DeInit, the other calls find impl_ empty and answer with
 * KRNERR_INVALID_MODEL or a null pointer.
 */
#include "krn/core/krn.h"

#include "krn/core/krn_impl.h"
#include "krn/core/macro.h"

// Why a registered type can be missing: the registrars were not linked in.
#define KRN_LINK_HINT                                                                                    \
    "If KRN is a static library, link it with option -Wl,--whole-archive krn -Wl,--no-whole-archive on " \
    "android or add -force_load on iOS"

namespace krni {

namespace {

Status ImplIsNil() {
    return Status(KRNERR_INVALID_MODEL, "krn impl_ is nil");
}

}  // namespace

KRN::KRN() = default;

KRN::~KRN() {
    DeInit();
}

Status KRN::DeInit() {
    impl_.reset();
    return Status();
}

// If the implementation's own Init fails, impl_ stays set, so later calls pass the nil checks and
// reach it.
Status KRN::Init(ModelConfig& config) {
    RETURN_ON_NEQ(SetImpl(config.model_type, "unsupported mode type, "), KRN_OK);
    return impl_->Init(config);
}

Status KRN::HyperInit(ModelConfig& config) {
    RETURN_ON_NEQ(SetImpl(config.model_type, "unsupport mode type, "), KRN_OK);
    return impl_->HyperInit(config);
}

// Replaces impl_ before checking the result, so an unsupported type also drops the implementation
// held before.
Status KRN::SetImpl(ModelType type, const char* message_start) {
    impl_ = KRNImplManager::GetKRNImpl(type);
    if (!impl_) {
        // The hint is pasted into the format string itself, so it must hold no percent sign.
        LOGE("Error: not support mode type: %d. " KRN_LINK_HINT "\n", static_cast<int>(type));
        return Status(KRNERR_INVALID_MODEL, std::string(message_start) + KRN_LINK_HINT);
    }
    return Status();
}

Status KRN::AddOutput(const std::string& name, int index) {
    if (!impl_) {
        LOGE("Error: impl_ is nil\n");
        return ImplIsNil();
    }
    return impl_->AddOutput(name, index);
}

Status KRN::GetModelInputShapesMap(InputShapesMap& shapes) {
    if (!impl_) {
        LOGE("Error: impl_ is nil\n");
        return ImplIsNil();
    }
    return impl_->GetModelInputShapesMap(shapes);
}

std::shared_ptr<Instance> KRN::CreateInst(NetworkConfig& config, Status& status, InputShapesMap inputs_shape) {
    if (!impl_) {
        // The null return carries no reason, so it goes out through status.
        status = ImplIsNil();
        return nullptr;
    }
    return impl_->CreateInst(config, status, inputs_shape);
}

std::shared_ptr<Instance> KRN::CreateInst(NetworkConfig& config, Status& status, InputShapesMap min_inputs_shape,
                                          InputShapesMap max_inputs_shape) {
    if (!impl_) {
        status = ImplIsNil();
        return nullptr;
    }
    return impl_->CreateInst(config, status, min_inputs_shape, max_inputs_shape);
}

// Null stands for no implementation here, as there is no Status to return.
NetStructure* KRN::GetNetStructure() const {
    return impl_ ? impl_->GetNetStructure() : nullptr;
}

NetResource* KRN::GetNetResource() const {
    return impl_ ? impl_->GetNetResource() : nullptr;
}

}  // namespace krni
