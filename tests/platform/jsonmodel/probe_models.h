/*
 * Declares the model classes that the mapper's tests read from and write to JSON. Each property
 * list is a macro taking another macro P, and JSONMODEL_DECLARE applies it inside the class, which
 * is where accessors such as sides() come from. The lists hold type, name, capitalised name and
 * default, with an optional converter or key last. On top of that, ProbeAll logs property changes
 * through a hook, and ProbeShape can veto a read or a write by returning false.
 */
#ifndef NIMBO_TESTS_PLATFORM_JSONMODEL_PROBE_MODELS_H_
#define NIMBO_TESTS_PLATFORM_JSONMODEL_PROBE_MODELS_H_

// Small model classes covering every property kind and hook of the mapper.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/jsonmodel/model_macros.h"

// 0 "low", 1 "high"; anything else is its decimal text, unknown names read 0.
struct ProbeLevelNames {
    static std::string toString(std::int64_t value);
    static std::int64_t fromString(const std::string& name);
};

#define PROBE_POINT_PROPERTIES(P) P(float, x, X, 0.0f) P(float, y, Y, 0.0f)

class ProbePoint : public jsonmodel::Model {
    JSONMODEL_DECLARE(PROBE_POINT_PROPERTIES)
};

// Names z alone, because x and y come with the ProbePoint base; listing them again would give the
// derived class a second pair.
#define PROBE_POINT3_PROPERTIES(P) P(float, z, Z, 0.0f)

class ProbePoint3 : public ProbePoint {
    JSONMODEL_DECLARE(PROBE_POINT3_PROPERTIES)
};

// Most scalar defaults differ from the type's zero value (7, 0.5, "init", 1), so a property that
// kept its default can be told from one that was reset to zero. Entries follow each other without
// commas, and a type with a top-level comma would be split into two macro arguments.
#define PROBE_ALL_PROPERTIES(P)                                                                      \
    P(bool, flag, Flag, false)                                                                        \
    P(std::int64_t, count, Count, 7)                                                                  \
    P(float, ratio, Ratio, 0.5f)                                                                      \
    P(std::string, label, Label, "init")                                                              \
    P(nlohmann::json, numbers, Numbers, nlohmann::json::array(), jsonmodel::numberArray())            \
    P(nlohmann::json, names, Names, nlohmann::json::array(), jsonmodel::stringArray())                \
    P(nlohmann::json, settings, Settings, nlohmann::json::object(), jsonmodel::dictionary())          \
    P(nlohmann::json, scores, Scores, nlohmann::json::object(), jsonmodel::numberDictionary())        \
    P(nlohmann::json, aliases, Aliases, nlohmann::json::object(), jsonmodel::stringDictionary())      \
    P(nlohmann::json, anything, Anything, nullptr)                                                    \
    P(std::int64_t, level, Level, 1, jsonmodel::convertWith<ProbeLevelNames>())                       \
    P(std::int64_t, renamed, Renamed, 0, jsonmodel::key("renamed_key"))                               \
    P(std::shared_ptr<ProbePoint>, point, Point, std::make_shared<ProbePoint>())                      \
    P(std::vector<std::shared_ptr<ProbePoint>>, points, Points, {})

// Records every setter report.
class ProbeAll : public jsonmodel::Model {
    JSONMODEL_DECLARE(PROBE_ALL_PROPERTIES)
    std::vector<std::string> changed;

protected:
    // Appends on every report, so setting one property twice leaves two entries, in the order of
    // the calls.
    void modelPropertyDidChange(const jsonmodel::Property& p) override { changed.push_back(p.key); }
};

// Shapes choose their class by "kind"; a choice outside the family is ignored.
#define PROBE_SHAPE_PROPERTIES(P) P(std::int64_t, sides, Sides, 0)

class ProbeShape : public jsonmodel::Model {
    JSONMODEL_DECLARE(PROBE_SHAPE_PROPERTIES)
    // Refuses a dictionary holding "refuse".
    bool modelCustomTransformFromDictionary(const nlohmann::json& dictionary) override {
        // Only the key's presence counts: {"refuse": null} is refused as well.
        return !dictionary.contains("refuse");
    }
    bool modelCustomTransformToDictionary(nlohmann::json& dictionary) const override {
        // Written before the check below, so a refused write has already put "kind" into the
        // dictionary.
        dictionary["kind"] = modelClass().name;
        return sides() >= 0;  // a negative side count cannot be written
    }
};

#define PROBE_CIRCLE_PROPERTIES(P) P(float, radius, Radius, 1.0f)

class ProbeCircle : public ProbeShape {
    JSONMODEL_DECLARE(PROBE_CIRCLE_PROPERTIES)
};

#endif  // NIMBO_TESTS_PLATFORM_JSONMODEL_PROBE_MODELS_H_
