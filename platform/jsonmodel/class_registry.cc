#include <map>

#include "platform/jsonmodel/model.h"

namespace jsonmodel {

namespace {

std::map<std::string, const ClassInfo*>& registry() {
    static std::map<std::string, const ClassInfo*> classes;
    return classes;
}

}  // namespace

bool ClassInfo::isSubclassOf(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->baseClass()) {
        if (c == &other) return true;
    }
    return false;
}

const ClassInfo& ClassInfo::chooseClass(const nlohmann::json& dictionary) const {
    for (const ClassInfo* c = this; c; c = c->baseClass()) {
        if (!c->classForDictionary) continue;
        const ClassInfo* chosen = c->classForDictionary(*this, dictionary);
        return chosen && chosen->isSubclassOf(*this) ? *chosen : *this;
    }
    return *this;
}

// Registration runs from static initialisers at load, before any thread of
// the host can look a class up; afterwards the map is only read.
void ClassRegistry::add(const ClassInfo& info) { registry()[info.name] = &info; }

const ClassInfo* ClassRegistry::find(const std::string& name) {
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second;
}

std::vector<const ClassInfo*> ClassRegistry::all() {
    std::vector<const ClassInfo*> classes;
    for (const auto& entry : registry()) classes.push_back(entry.second);
    return classes;
}

}  // namespace jsonmodel
