// Without string tables every lookup misses: the default value when one is
// given, else the key.

#include <gtest/gtest.h>

#include "platform/foundation/ns_bundle.h"

TEST(NSBundle, MissAnswersDefaultValueOrKey) {
    const auto& bundle = foundation::NSBundle::mainBundle();
    EXPECT_EQ(bundle.localizedString("Kavelo", "", ""), "Kavelo");
    EXPECT_EQ(bundle.localizedString("Kavelo", "Other", "Table"), "Other");
    EXPECT_EQ(&bundle, &foundation::NSBundle::mainBundle());
}
