#ifndef NIMBO_TESTS_TEMPLATE_MODEL_COMPONENT_CHECKS_H_
#define NIMBO_TESTS_TEMPLATE_MODEL_COMPONENT_CHECKS_H_

// Checks shared by the component family tests. A template class is its
// property table, so a family's tests run these over rows of classes, keys and
// setters, and keep their own cases for what the tables cannot show.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/jsonmodel/model.h"
#include "template/model/zuf_component.h"

struct ZUFClassCase {
    const jsonmodel::ClassInfo& cls;
    const char* defaults;  // JSON entries a new object writes
};

// The class is registered under its name; a new object writes `defaults` and
// one key per property; components (and only they) write "type", and
// `defaults` must name it.
void ExpectRegisteredWithDefaults(const ZUFClassCase& c);
// A new object reads back equal through JSON (components through ZUFComponent,
// so "type" must pick the class), copy and keyed archive.
void ExpectNewObjectRoundTrips(const jsonmodel::ClassInfo& cls);
// The keys a model writes, sorted.
std::vector<std::string> WrittenKeys(const jsonmodel::Model& m);
// The int64 stored under a JSON key, read through the class's table;
// INT64_MIN when no int64 property has that key.
std::int64_t StoredInt(const jsonmodel::Model& m, const std::string& key);

// A document read as the component its "type" names stores `expected` under
// the int64 property of `key` and writes `written` back under it.
struct ZUFReadCase {
    const char* document;
    const char* key;
    std::int64_t expected;
    nlohmann::json written;
};
void ExpectReadAndWritten(const ZUFReadCase& c);

// One setter call on a new component sends exactly (name, value) to its
// platform delegate. Rows: {ZUF_SET(Class, setX(v)), "x", value}.
struct ZUFSetCase {
    std::shared_ptr<ZUFComponent> component;
    std::function<void(ZUFComponent&)> set;
    const char* name;
    ZUFValue value;
};
#define ZUF_SET(Class, call) std::make_shared<Class>(), [=](ZUFComponent& c) { static_cast<Class&>(c).call; }
void ExpectSetterReport(const ZUFSetCase& c);

#endif  // NIMBO_TESTS_TEMPLATE_MODEL_COMPONENT_CHECKS_H_
