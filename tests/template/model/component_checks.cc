/*
 * Runs general checks on template classes through their property tables, so that a family's test
 * only supplies rows. The class checks create a new object from its ClassInfo and compare what it
 * writes, or what comes back from JSON, copy and archive. The other two work on a component: one
 * reads a document and looks at the stored and the rewritten value, the other installs a spy and
 * makes one setter call. A failed ASSERT leaves only the helper, so the caller's loop goes on to
 * its next row.
 */
#include "component_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "platform/jsonmodel/json_model_mapper.h"
#include "template/model/zuf_component.h"
#include "test_components.h"

using nlohmann::json;

namespace {

bool isComponentClass(const jsonmodel::ClassInfo& cls) { return cls.isSubclassOf(ZUFComponent::classInfo()); }

}  // namespace

void ExpectRegisteredWithDefaults(const ZUFClassCase& c) {
    SCOPED_TRACE(c.cls.name);
    EXPECT_EQ(jsonmodel::ClassRegistry::find(c.cls.name), &c.cls);
    const json written = jsonmodel::toJSONObject(*c.cls.create());
    const json expected = json::parse(c.defaults);
    for (const auto& [key, value] : expected.items()) {
        // Stops here on a missing key, because operator[] on a const json requires that the key
        // exists.
        ASSERT_TRUE(written.contains(key)) << key;
        EXPECT_EQ(written[key], value) << key;
    }
    EXPECT_EQ(written.contains("type"), expected.contains("type"));
    EXPECT_EQ(isComponentClass(c.cls), expected.contains("type"));
    // One key per property (plus "type"), nothing else.
    std::size_t keys = isComponentClass(c.cls) ? 1 : 0;
    // Two properties with the same key would count twice but write one entry, so the size
    // comparison below finds duplicates as well as extra keys.
    c.cls.forEachProperty([&](const jsonmodel::Property& p) {
        ++keys;
        EXPECT_TRUE(written.contains(p.key)) << p.key;
    });
    EXPECT_EQ(written.size(), keys);
}

void ExpectNewObjectRoundTrips(const jsonmodel::ClassInfo& cls) {
    SCOPED_TRACE(cls.name);
    auto original = std::static_pointer_cast<ZUFSerializable>(cls.create());
    const jsonmodel::ClassInfo& declared = isComponentClass(cls) ? ZUFComponent::classInfo() : cls;
    auto read = jsonmodel::objectFromJSON(declared, jsonmodel::toJSONObject(*original));
    ASSERT_TRUE(read);
    // If "type" were lost on the way, the reader would make a plain ZUFComponent; comparing the
    // class by address shows that.
    EXPECT_EQ(&read->modelClass(), &cls);
    EXPECT_TRUE(jsonmodel::isEqualModel(*read, *original));
    EXPECT_EQ(*original->copy(), *original);
    const auto archive = jsonmodel::archivedData(*original);
    auto back = jsonmodel::unarchiveObject(cls, archive.data(), archive.size());
    ASSERT_TRUE(back);
    EXPECT_TRUE(jsonmodel::isEqualModel(*back, *original));
}

std::vector<std::string> WrittenKeys(const jsonmodel::Model& m) {
    std::vector<std::string> keys;
    const json written = jsonmodel::toJSONObject(m);  // items() must not outlive it
    for (const auto& item : written.items()) keys.push_back(item.key());
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::int64_t StoredInt(const jsonmodel::Model& m, const std::string& key) {
    std::int64_t value = INT64_MIN;
    m.modelClass().forEachProperty([&](const jsonmodel::Property& p) {
        // at() gives an untyped pointer, so the kind must be tested before the cast.
        if (key == p.key && p.kind == jsonmodel::PropertyKind::Int64) value = *static_cast<const std::int64_t*>(p.at(m));
    });
    return value;
}

void ExpectReadAndWritten(const ZUFReadCase& c) {
    SCOPED_TRACE(std::string(c.document) + " " + c.key);
    auto component = jsonmodel::modelWithJSON<ZUFComponent>(c.document);
    ASSERT_TRUE(component);
    EXPECT_EQ(component->type(), json::parse(c.document)["type"]);
    EXPECT_EQ(StoredInt(*component, c.key), c.expected);
    EXPECT_EQ(jsonmodel::toJSONObject(*component)[c.key], c.written);
}

void ExpectSetterReport(const ZUFSetCase& c) {
    SCOPED_TRACE(c.name);
    auto spy = std::make_shared<SpyPlatformDelegate>();
    c.component->setPlatformChangeDelegate(spy);
    c.set(*c.component);
    ASSERT_EQ(spy->heard.size(), 1u);
    EXPECT_EQ(spy->heard[0].name, c.name);
    EXPECT_TRUE(spy->heard[0].value == c.value);
}
