#ifndef KRN_UTILS_SPLIT_UTILS_H_
#define KRN_UTILS_SPLIT_UTILS_H_

#include <map>
#include <string>
#include <vector>

#include "krn/core/status.h"

namespace krni {

// The splitter every text model reader parses its description with.
class SplitUtils {
public:
    // Appends the pieces of text to pieces; every character of separators
    // splits. A separator at either end yields an empty piece there.
    //   trim           piece loses leading/trailing blanks and control characters
    //   ignore_blank   trims as trim does, then drops empty pieces
    //   quote_grouping ' or " opens a section the same character closes; no split inside
    //   trim_quote     (with quote_grouping) drops a leading quote and a matching last one
    //   full_width     a byte 0x80-0xFE and a non-zero byte form one character; the
    //                  full-width blank 0xA1 0xA1 is trimmed too
    // Pieces are kept whole, however long. Always returns OK.
    static Status SplitStr(const char* text, std::vector<std::string>& pieces, const char* separators, bool trim,
                           bool ignore_blank, bool quote_grouping, bool trim_quote, bool full_width);

    // Parses items "<id><separator><value>" into params. An id below -23299
    // marks an array parameter k as -23300 - k and is stored under k. A later
    // item replaces an earlier value for the same id. An item that is not
    // exactly two pieces, or whose id is not a decimal int, fails with
    // 0x1000 "split param list failed"; the items before it stay in params.
    static Status SplitParamList(const std::vector<std::string>& list, std::map<int, std::string>& params,
                                 const char* separator);

    static bool IsQuote(char c) { return c == '"' || c == '\''; }
    // p[0] in 0x80-0xFE followed by a non-zero byte.
    static bool IsFullWidth(const char* p);

    // Trims the zero-terminated text in place (leading and trailing control
    // characters 1-31, blank, and with full_width the blank 0xA1 0xA1); returns
    // its new length.
    static int TrimStr(char* text, char blank, bool full_width);

    // Copies at most size - 1 characters of src and terminates (nothing for
    // size <= 0; only the terminator at size - 1 when dst is src). Returns dst.
    static char* StrNCpy(char* dst, const char* src, int size);

    // One piece of SplitStr: length bytes from start with quote trimming and
    // trimming applied.
    static std::string ParseStr(const char* start, size_t length, bool trim, bool trim_quote, bool full_width);
};

}  // namespace krni

#endif  // KRN_UTILS_SPLIT_UTILS_H_
