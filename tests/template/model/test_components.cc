#include "test_components.h"

#include <gtest/gtest.h>

#include "platform/jsonmodel/json_model_mapper.h"

ZUF_COMPONENT_DEFINE(ZUFTestTint, ZUFComponent, ZUF_TEST_TINT_PROPERTIES)

namespace {

bool isComponentClass(const jsonmodel::ClassInfo& cls) {
    return cls.isSubclassOf(ZUFComponent::classInfo());
}

}  // namespace

void expectNewObjectsWriteTheirDefaults(const std::vector<ZUFClassCase>& classes) {
    for (const ZUFClassCase& c : classes) {
        SCOPED_TRACE(c.cls.name);
        EXPECT_EQ(jsonmodel::ClassRegistry::find(c.cls.name), &c.cls);
        const nlohmann::json written = jsonmodel::toJSONObject(*c.cls.create());
        const nlohmann::json expected = nlohmann::json::parse(c.defaults);
        for (const auto& [key, value] : expected.items()) {
            ASSERT_TRUE(written.contains(key)) << key;
            EXPECT_EQ(written[key], value) << key;
        }
        EXPECT_EQ(written.contains("type"), expected.contains("type"));
        EXPECT_EQ(isComponentClass(c.cls), expected.contains("type"));
        std::size_t keys = isComponentClass(c.cls) ? 1 : 0;
        c.cls.forEachProperty([&](const jsonmodel::Property& p) {
            ++keys;
            EXPECT_TRUE(written.contains(p.key)) << p.key;
        });
        EXPECT_EQ(written.size(), keys);
    }
}

void expectNewObjectsRoundTrip(const std::vector<ZUFClassCase>& classes) {
    for (const ZUFClassCase& c : classes) {
        SCOPED_TRACE(c.cls.name);
        auto original = std::static_pointer_cast<ZUFSerializable>(c.cls.create());
        const jsonmodel::ClassInfo& declared = isComponentClass(c.cls) ? ZUFComponent::classInfo() : c.cls;
        auto read = jsonmodel::objectFromJSON(declared, jsonmodel::toJSONObject(*original));
        ASSERT_TRUE(read);
        EXPECT_EQ(&read->modelClass(), &c.cls);
        EXPECT_TRUE(jsonmodel::isEqualModel(*read, *original));
        EXPECT_EQ(*original->copy(), *original);
        const auto archive = jsonmodel::archivedData(*original);
        auto back = jsonmodel::unarchiveObject(c.cls, archive.data(), archive.size());
        ASSERT_TRUE(back);
        EXPECT_TRUE(jsonmodel::isEqualModel(*back, *original));
    }
}

void expectSettersReport(const std::vector<ZUFSetCase>& cases) {
    for (const ZUFSetCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto spy = std::make_shared<SpyPlatformDelegate>();
        c.component->setPlatformChangeDelegate(spy);
        c.set(*c.component);
        ASSERT_EQ(spy->heard.size(), 1u);
        EXPECT_EQ(spy->heard[0].name, c.name);
        EXPECT_TRUE(spy->heard[0].value == c.value);
    }
}
