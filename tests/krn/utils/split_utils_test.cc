/*
 * Checks the text helpers that break model descriptions into pieces and parameters. Splitting
 * appends pieces to the caller's list, with flags for trimming, dropping blanks, quote sections
 * and two-byte characters. The parameter parser then turns "id=value" items into a map and stops
 * at the first item it cannot read. Trimming and bounded copying work on raw character buffers, so
 * their tests also cover terminators, null pointers and in-place use.
 */
#include "krn/utils/split_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace krni {
namespace {

using Pieces = std::vector<std::string>;

// Rows are filled by position, so the flags must stay in the order SplitStr takes them; swapping
// two bools would still compile.
struct SplitCase {
    const char* text;
    const char* separators;
    bool trim, ignore_blank, quote_grouping, trim_quote, full_width;
    Pieces expected;
};

TEST(SplitUtilsTest, SplitStrTable) {
    const SplitCase cases[] = {
        {"a,b,", ",", true, false, false, false, false, {"a", "b", ""}},
        {"a,b,", ",", true, true, false, false, false, {"a", "b"}},
        {",a", ",", false, false, false, false, false, {"", "a"}},
        {"  x  ", ",", true, false, false, false, false, {"x"}},
        {"  x  ", ",", false, false, false, false, false, {"  x  "}},
        {"p q", " ", false, false, false, false, false, {"p", "q"}},
        {"p  q", " ", false, false, false, false, false, {"p", "", "q"}},
        {"p  q", " ", false, true, false, false, false, {"p", "q"}},
        {"\t a \r\n", ";", true, false, false, false, false, {"a"}},
        {"a;b,c", ";,", false, false, false, false, false, {"a", "b", "c"}},
        {"abc", "", false, false, false, false, false, {"abc"}},
        {"   ", ",", true, true, false, false, false, {}},
        // Quote grouping keeps separators inside quotes; trim_quote drops the quotes.
        {"\"a\",\"b,c\"", ",", true, false, true, true, false, {"a", "b,c"}},
        {"\"a\",\"b,c\"", ",", false, false, true, false, false, {"\"a\"", "\"b,c\""}},
        {"\"a\",\"b,c\"", ",", false, false, false, false, false, {"\"a\"", "\"b", "c\""}},
        // The other quote character is ordinary inside a section.
        {"'x\",y',z", ",", false, false, true, true, false, {"x\",y", "z"}},
        // An unclosed section runs to the end of the text.
        {"'x,y", ",", false, false, true, true, false, {"x,y"}},
        // Without grouping, trim_quote does nothing.
        {"'x'", ",", false, false, false, true, false, {"'x'"}},
        // A full-width pair whose second byte is a separator stays whole.
        {"a\xB0,b,c", ",", false, false, false, false, true, {"a\xB0,b", "c"}},
        {"a\xB0,b,c", ",", false, false, false, false, false, {"a\xB0", "b", "c"}},
        // The full-width blank is trimmed only with full_width.
        {"\xA1\xA1x\xA1\xA1", ",", true, false, false, false, true, {"x"}},
        {"\xA1\xA1x\xA1\xA1", ",", true, false, false, false, false, {"\xA1\xA1x\xA1\xA1"}},
        // A lead byte at the very end is an ordinary byte.
        {"a,\xB0", ",", false, false, false, false, true, {"a", "\xB0"}},
    };
    // Each row starts with a fresh list because SplitStr appends to what it is given.
    for (const auto& c : cases) {
        Pieces pieces;
        Status status = SplitUtils::SplitStr(c.text, pieces, c.separators, c.trim, c.ignore_blank, c.quote_grouping,
                                             c.trim_quote, c.full_width);
        EXPECT_EQ(status, KRN_OK);
        EXPECT_EQ(pieces, c.expected) << '"' << c.text << '"';
    }
}

TEST(SplitUtilsTest, SplitStrAppendsAndHandlesEmptyInput) {
    Pieces pieces = {"old"};
    // Empty and null text add no piece at all, not even a blank one, although ignore_blank is off.
    SplitUtils::SplitStr("", pieces, ",", true, false, false, false, false);
    SplitUtils::SplitStr(nullptr, pieces, ",", true, false, false, false, false);
    EXPECT_EQ(pieces, Pieces{"old"});
    // Null separators mean no split, so "a,b" arrives as a single piece.
    SplitUtils::SplitStr("a,b", pieces, nullptr, true, false, false, false, false);
    SplitUtils::SplitStr("c", pieces, ",", true, false, false, false, false);
    EXPECT_EQ(pieces, (Pieces{"old", "a,b", "c"}));
}

TEST(SplitUtilsTest, LongPiecesStayWhole) {
    // A long layer line must not be cut and read as a different model.
    const std::string line(3000, 'x');
    // The two lines share their first 3000 characters and differ only by the final y, so any cut
    // at 3000 or below would make them equal.
    const std::string text = line + "\n" + line + "y";
    Pieces pieces;
    SplitUtils::SplitStr(text.c_str(), pieces, "\n", true, false, false, false, false);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], line);
    EXPECT_EQ(pieces[1], line + "y");
}

TEST(SplitUtilsTest, SplitParamList) {
    std::map<int, std::string> params;
    // Ids of -23300 and below are remapped as -23300 - id, so -23301 becomes 1. Blanks around the
    // id and the value are trimmed, and a repeated id overwrites: 0 ends as "5", not "3".
    Status status = SplitUtils::SplitParamList({"0=3", "-23301=2,3", " 4 = x ", "0=5"}, params, "=");
    EXPECT_EQ(status, KRN_OK);
    EXPECT_EQ(params, (std::map<int, std::string>{{0, "5"}, {1, "2,3"}, {4, "x"}}));

    // The id mapping stays inside int at its extreme.
    params.clear();
    // For the lowest int the result is 2147483648 - 23300 = 2147460348, which fits, whereas
    // negating the id first would overflow. -23299 is just above the limit and stays as it is.
    EXPECT_EQ(SplitUtils::SplitParamList({"-2147483648=v", "-23300=w", "-23299=z"}, params, "="), KRN_OK);
    EXPECT_EQ(params, (std::map<int, std::string>{{2147483647 - 23299, "v"}, {0, "w"}, {-23299, "z"}}));

    // In turn: no separator, two separators, a non-numeric id, an empty id, one past the int
    // maximum, a fractional id and an empty item.
    for (const char* bad : {"5", "a=b=c", "x=1", "=1", "2147483648=1", "1.5=2", ""}) {
        params.clear();
        status = SplitUtils::SplitParamList({"7=ok", bad, "8=late"}, params, "=");
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << bad;
        EXPECT_EQ(status.message(), "split param list failed");
        // Items before the bad one stay.
        EXPECT_EQ(params, (std::map<int, std::string>{{7, "ok"}})) << bad;
    }
}

TEST(SplitUtilsTest, TrimStr) {
    // With a space as the blank, control characters such as 0x01, 0x1f, tab and newline are
    // trimmed too. With '_' as the blank, leading spaces stay. The escape literal is split in two
    // because "\x1fa" would be read as one longer hex escape.
    const struct {
        const char* text;
        char blank;
        bool full_width;
        const char* expected;
    } cases[] = {
        {"  a b  ", ' ', false, "a b"},
        {"\x01\x1f"
         "a\n",
         ' ', false, "a"},
        {"__a__", '_', false, "a"},
        {"  a", '_', false, "  a"},
        {" \t ", ' ', false, ""},
        {"", ' ', false, ""},
        {"\xA1\xA1 a\xA1\xA1", ' ', true, "a"},
        // The pair B0 A1 is one character, so its A1 is not half a blank.
        {"a\xB0\xA1\xA1\xA1", ' ', true, "a\xB0\xA1"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // Trimming rewrites the buffer in place and moves the terminator, while text.size() keeps
        // the old length. That is why the comparison goes through c_str().
        const int length = SplitUtils::TrimStr(&text[0], c.blank, c.full_width);
        EXPECT_STREQ(text.c_str(), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(length, static_cast<int>(std::string(c.expected).size()));
    }
    EXPECT_EQ(SplitUtils::TrimStr(nullptr, ' ', false), 0);
}

TEST(SplitUtilsTest, CharacterClassesAndStrNCpy) {
    EXPECT_TRUE(SplitUtils::IsQuote('"'));
    EXPECT_TRUE(SplitUtils::IsQuote('\''));
    EXPECT_FALSE(SplitUtils::IsQuote('`'));
    // A lead byte lies in 0x80 to 0xFE and needs another byte after it, so a lone 0x80 followed by
    // the terminator does not count.
    EXPECT_TRUE(SplitUtils::IsFullWidth("\x80x"));
    EXPECT_TRUE(SplitUtils::IsFullWidth("\xFEx"));
    EXPECT_FALSE(SplitUtils::IsFullWidth("\xFFx"));
    EXPECT_FALSE(SplitUtils::IsFullWidth("\x7Fx"));
    EXPECT_FALSE(SplitUtils::IsFullWidth("\x80"));
    EXPECT_FALSE(SplitUtils::IsFullWidth(nullptr));

    char buffer[8] = "zzzzzzz";
    // The size includes the terminator: 5 leaves room for four characters.
    EXPECT_STREQ(SplitUtils::StrNCpy(buffer, "abcdefghij", 5), "abcd");
    EXPECT_STREQ(SplitUtils::StrNCpy(buffer, "ab", 8), "ab");
    EXPECT_STREQ(SplitUtils::StrNCpy(buffer, nullptr, 8), "");
    // Size 0 leaves no room even for a terminator, so nothing is written and the buffer keeps the
    // empty string from the call before.
    SplitUtils::StrNCpy(buffer, "q", 0);
    EXPECT_STREQ(buffer, "");
    char same[8] = "abcdefg";
    // Source and destination may be the same buffer, which then cuts the text in place.
    EXPECT_STREQ(SplitUtils::StrNCpy(same, same, 3), "ab");
    EXPECT_EQ(SplitUtils::StrNCpy(nullptr, "a", 4), nullptr);
}

}  // namespace
}  // namespace krni
