#ifndef NIMBO_TESTS_TEMPLATE_MODEL_CLASS_TABLE_CHECKS_H_
#define NIMBO_TESTS_TEMPLATE_MODEL_CLASS_TABLE_CHECKS_H_

// Checks over a table of template classes: a template class is its property
// table, so a family's tests run these over every class and keep their own
// cases for what the tables cannot show.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/jsonmodel/model.h"

struct ZUFClassCase {
    const jsonmodel::ClassInfo& cls;
    const char* defaults;  // JSON entries a new object writes (at least these)
};

// The class is registered under its name; a new object writes `defaults`;
// components (and only they) write "type", and `defaults` must name it.
void ExpectRegisteredWithDefaults(const ZUFClassCase& c);
// A new object reads back equal through JSON (components through ZUFComponent,
// so "type" must pick the class), copy and keyed archive.
void ExpectNewObjectRoundTrips(const jsonmodel::ClassInfo& cls);
// The keys a model writes, sorted.
std::vector<std::string> WrittenKeys(const jsonmodel::Model& m);
// The int64 stored under a JSON key, read through the class's table;
// INT64_MIN when no int64 property has that key.
std::int64_t StoredInt(const jsonmodel::Model& m, const std::string& key);

#endif  // NIMBO_TESTS_TEMPLATE_MODEL_CLASS_TABLE_CHECKS_H_
