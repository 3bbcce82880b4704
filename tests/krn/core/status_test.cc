/*
 * Checks how a status pairs a code with a message: which text is stored when none of its own is
 * given, what assigning a plain code does, and how the description is formatted.
 */
#include "krn/core/status.h"

#include <gtest/gtest.h>

namespace krni {
namespace {

TEST(StatusTest, DefaultIsSuccessWithEmptyMessage) {
    Status s;
    EXPECT_TRUE(s == 0);
    EXPECT_TRUE(static_cast<bool>(s));
    EXPECT_EQ(s.message(), "");
    EXPECT_EQ(s.description(), "code: 0x0000 msg: ");
}

// An empty text or exactly "OK" is replaced by the default text of the code, which is empty for
// 0x1000. "OKx" is kept, so the match is on the whole string and not on a prefix.
TEST(StatusTest, DefaultMessageRule) {
    struct Case {
        int code;
        const char* given;
        const char* stored;
    } cases[] = {
        {0x1002, "OK", "invalid net config, proto or model is invalid"},
        {0x1002, "", "invalid net config, proto or model is invalid"},
        {0x1000, "OK", ""},
        {0x1000, "OKx", "OKx"},
        {0x6007, "OK", "failed to set cpu affinity"},
        {0x9000, "", "device is nil or unsupported"},
        {0x9002, "custom", "custom"},
    };
    for (const auto& c : cases) {
        Status s(c.code, c.given);
        EXPECT_EQ(s.message(), c.stored) << c.code << " " << c.given;
        EXPECT_FALSE(static_cast<bool>(s));
    }
}

TEST(StatusTest, AssignResetsMessage) {
    Status s(0x1000, "own text");
    // Assigning a code drops the earlier text and takes the default of the new code.
    s = 0x9002;
    EXPECT_EQ(s.message(), "context is nil or created failed");
    s = 0;
    EXPECT_EQ(s.message(), "");
    EXPECT_TRUE(static_cast<bool>(s));
}

TEST(StatusTest, DescriptionAndComparison) {
    // The code is printed in upper-case hex with at least four digits: 10 gives 000A, 0x10005
    // keeps its five digits, and -1 appears as its 32-bit pattern.
    EXPECT_EQ(Status(10).description(), "code: 0x000A msg: ");
    EXPECT_EQ(Status(-1).description(), "code: 0xFFFFFFFF msg: ");
    EXPECT_EQ(Status(0x10005).description(), "code: 0x10005 msg: ");
    EXPECT_EQ(Status(0x9000).description(), "code: 0x9000 msg: device is nil or unsupported");
    Status s(0x1000, "anything");
    // Comparison looks at the code alone, whatever the message.
    EXPECT_TRUE(s == 0x1000);
    EXPECT_TRUE(s != 0);
    EXPECT_EQ(static_cast<int>(s), 0x1000);
}

}  // namespace
}  // namespace krni
