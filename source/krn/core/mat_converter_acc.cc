/*
 * Keeps one creator of mat converters per device type in a registry that is built on first use, so
 * registrars in other source files can run in whatever order static initialisation gives them.
 * Creating a converter looks up the device type and delegates to its creator.
 */
#include "krn/core/mat_converter_acc.h"

#include <mutex>

#include "krn/core/macro.h"

namespace krni {

std::shared_ptr<MatConverterManager>& MatConverterManager::Shared() {
    static std::once_flag once;
    static std::shared_ptr<MatConverterManager> manager;
    std::call_once(once, [] { manager = std::make_shared<MatConverterManager>(); });
    return manager;
}

int MatConverterManager::RegisterMatConverterAccCreater(DeviceType type,
                                                        std::shared_ptr<MatConverterAccCreater> creater) {
    if (creaters_.count(type) > 0) {
        LOGE("Error: device_type(%d) cannot be registered twice\n", static_cast<int>(type));
        return 1;
    }
    if (!creater) {
        LOGE("Error: MatConverterAccCreater is nil device_type(%d)\n", static_cast<int>(type));
        return 1;
    }
    creaters_[type] = creater;
    return 0;
}

std::shared_ptr<MatConverterAcc> MatConverterManager::CreateMatConverterAcc(DeviceType type) {
    auto it = creaters_.find(type);
    if (it == creaters_.end()) {
        return nullptr;
    }
    // Needs no null test: registration turns empty creators away, so an entry that is found holds
    // one.
    return it->second->CreateMatConverterAcc();
}

}  // namespace krni
