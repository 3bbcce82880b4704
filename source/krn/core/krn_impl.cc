/*
 * Supplies the do-nothing defaults that engine implementations inherit, and the process-wide table
 * through which a model type finds its factory. Registrars put factories into the table, and a
 * lookup has the stored factory build the implementation, so callers never name a concrete class.
 */
#include "krn/core/krn_impl.h"

namespace krni {

KRNImpl::~KRNImpl() {
    // Inside a destructor the call cannot reach an override, as the derived part is already gone;
    // the qualified name makes that plain. A derived class has to release its own state itself.
    KRNImpl::DeInit();
}

Status KRNImpl::Init(ModelConfig& config) {
    model_config_.model_type = config.model_type;
    return Status();
}

Status KRNImpl::DeInit() {
    return Status();
}

NetStructure* KRNImpl::GetNetStructure() const {
    return nullptr;
}

NetResource* KRNImpl::GetNetResource() const {
    return nullptr;
}

Status KRNImpl::HyperInit(ModelConfig& config) {
    return Status();
}

std::map<ModelType, std::shared_ptr<AbstractKRNImplFactory>>& KRNImplManager::GetKRNImplFactoryMap() {
    // Never destroyed, like the other registries.
    static auto* factories = new std::map<ModelType, std::shared_ptr<AbstractKRNImplFactory>>();
    return *factories;
}

void KRNImplManager::RegisterKRNImplFactory(ModelType type, AbstractKRNImplFactory* factory) {
    if (factory) {
        GetKRNImplFactoryMap()[type] = std::shared_ptr<AbstractKRNImplFactory>(factory);
    }
}

std::shared_ptr<KRNImpl> KRNImplManager::GetKRNImpl(ModelType type) {
    auto& factories = GetKRNImplFactoryMap();
    auto found = factories.find(type);
    if (found == factories.end() || !found->second) {
        return nullptr;
    }
    return found->second->CreateKRNImpl();
}

}  // namespace krni
