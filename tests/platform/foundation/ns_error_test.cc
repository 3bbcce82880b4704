/*
 * Checks what NSError keeps from its constructor and how it words a description. The details are
 * JSON and are expected to be an object whatever was passed in. A description found there is used
 * as it is; otherwise one is built from domain and code.
 */
#include "platform/foundation/ns_error.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

TEST(NSErrorTest, KeepsDomainCodeAndObjectDetails) {
    const auto error = std::make_shared<NSError>("VQDetectorForwardFailed", -21,
                                                 nlohmann::json{{"NSLocalizedDescription", "format"}});
    EXPECT_EQ(error->domain(), "VQDetectorForwardFailed");
    EXPECT_EQ(error->code(), -21);
    EXPECT_EQ(error->userInfo().at("NSLocalizedDescription"), "format");

    // Details that are not a dictionary become an empty one.
    for (const nlohmann::json& details : {nlohmann::json(), nlohmann::json::array({1}), nlohmann::json("x")}) {
        const NSError plain("d", 1, details);
        EXPECT_TRUE(plain.userInfo().is_object());
        EXPECT_TRUE(plain.userInfo().empty());
    }
}

TEST(NSErrorTest, LocalizedDescriptionFromDetailsOrDomainAndCode) {
    const auto error = NSError::errorWithDescription("MTLLibraryErrorDomain", 6, "library file not found");
    EXPECT_EQ(error->userInfo().at("NSLocalizedDescription"), "library file not found");
    EXPECT_EQ(error->localizedDescription(), "library file not found");
    // The description here is a number, not a string, so it is ignored and the generated sentence
    // appears instead.
    const NSError plain("Domain", -3, nlohmann::json{{"NSLocalizedDescription", 7}});
    EXPECT_EQ(plain.localizedDescription(), "The operation couldn't be completed. (Domain error -3.)");
}

}  // namespace
