/*
 * Supplies what the probe models need at link time: level names, a chooser that picks a class from
 * a dictionary, and the class definitions, which name their parent where they have one.
 */
#include "probe_models.h"

std::string ProbeLevelNames::toString(std::int64_t value) {
    return value == 0 ? "low" : value == 1 ? "high" : std::to_string(value);
}

// Not an exact inverse of toString: "5" comes back as 0.
std::int64_t ProbeLevelNames::fromString(const std::string& name) { return name == "high" ? 1 : 0; }

namespace {

// Returns null for an unregistered name and does not check that the class found is related to
// asked.
const jsonmodel::ClassInfo* chooseByKind(const jsonmodel::ClassInfo& asked, const nlohmann::json& dictionary) {
    auto it = dictionary.find("kind");
    return it != dictionary.end() && it->is_string() ? jsonmodel::ClassRegistry::find(it->get<std::string>())
                                                     : &asked;
}

}  // namespace

JSONMODEL_DEFINE(ProbePoint, nullptr, PROBE_POINT_PROPERTIES, nullptr)
JSONMODEL_DEFINE(ProbePoint3, &ProbePoint::classInfo, PROBE_POINT3_PROPERTIES, nullptr)
JSONMODEL_DEFINE(ProbeAll, nullptr, PROBE_ALL_PROPERTIES, nullptr)
JSONMODEL_DEFINE(ProbeShape, nullptr, PROBE_SHAPE_PROPERTIES, &chooseByKind)
JSONMODEL_DEFINE(ProbeCircle, &ProbeShape::classInfo, PROBE_CIRCLE_PROPERTIES, nullptr)
