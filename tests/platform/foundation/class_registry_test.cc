/*
 * Registers a host class under a name, looks it up, creates an object through its factory and
 * calls a method on it by selector. Misses at every step are expected to give null. The class is
 * held through the lookup result, which is why it can still be queried after Unregister.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "platform/foundation/class_registry.h"

namespace {

struct Counter : NimboHostObject {
    int value = 0;
};

TEST(ClassRegistryTest, ClassesAreFoundByNameAndAnswerTheirSelectors) {
    EXPECT_EQ(NimboClassRegistry::Lookup("NoSuchClass"), nullptr);
    NimboClassRegistry::Register(std::make_shared<NimboHostClass>(
        "Counter", [] { return std::make_shared<Counter>(); },
        std::map<std::string, NimboHostMethod>{
            {"add:", [](NimboHostObject& self, const std::vector<std::any>& args) {
                 // Arguments arrive untyped: at() throws when none is given and any_cast throws
                 // unless the value is exactly an int.
                 static_cast<Counter&>(self).value += std::any_cast<int>(args.at(0));
             }},
            {"empty:", NimboHostMethod()}}));
    const auto cls = NimboClassRegistry::Lookup("Counter");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->Name(), "Counter");
    EXPECT_EQ(cls->InstanceMethod("sub:"), nullptr);
    EXPECT_EQ(cls->InstanceMethod("empty:"), nullptr);  // an empty method answers nothing
    const NimboHostMethod* add = cls->InstanceMethod("add:");
    ASSERT_NE(add, nullptr);
    const auto object = cls->Create();
    ASSERT_NE(object, nullptr);
    (*add)(*object, {3});
    (*add)(*object, {4});
    EXPECT_EQ(static_cast<Counter&>(*object).value, 7);

    NimboClassRegistry::Unregister("Counter");
    EXPECT_EQ(NimboClassRegistry::Lookup("Counter"), nullptr);
    EXPECT_NE(cls->InstanceMethod("add:"), nullptr);  // a class already found stays usable
    // Registering null must be tolerated; the test passes if this call simply returns.
    NimboClassRegistry::Register(nullptr);

    const NimboHostClass factoryless("Bare", nullptr, {});
    EXPECT_EQ(factoryless.Create(), nullptr);
}

}  // namespace
