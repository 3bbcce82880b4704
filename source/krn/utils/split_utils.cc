/*
 * Cuts a zero-terminated text into strings at separator characters and builds id-to-value maps
 * from such pieces. SplitStr walks the text once, and at each cut ParseStr copies the span, strips
 * quotes and then lets TrimStr remove blanks. SplitParamList runs the same splitter over its items
 * and reads the first piece as the id. Nothing is remembered between calls. SplitStr appends to
 * the caller's vector, so a caller that reuses one must clear it first.
 */
#include "krn/utils/split_utils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace krni {

namespace {

// Length in bytes of the character at p: 2 for a full-width pair, else 1.
inline int CharLength(const char* p, bool full_width) {
    return full_width && SplitUtils::IsFullWidth(p) ? 2 : 1;
}

inline bool IsTrimmable(const char* p, int length, char blank) {
    // Length 2 comes only from full-width mode, where a pair is tested as a whole and never
    // against blank.
    if (length == 2) {
        return static_cast<unsigned char>(p[0]) == 0xA1 && static_cast<unsigned char>(p[1]) == 0xA1;
    }
    const unsigned char c = static_cast<unsigned char>(p[0]);
    return (c >= 1 && c <= 31) || p[0] == blank;
}

// A decimal int filling the whole text (sign allowed), or false.
bool ParseDecimalInt(const std::string& text, int* value) {
    // strtoll consumes nothing of an empty text, so the end test below would pass and yield 0.
    if (text.empty()) {
        return false;
    }
    // strtoll sets errno on overflow but does not reset it, so an old error would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The end test rejects "12a"; the range test catches 3000000000, which fits long long but not
    // int.
    if (errno != 0 || end != text.c_str() + text.size() || v < INT_MIN || v > INT_MAX) {
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

bool SplitUtils::IsFullWidth(const char* p) {
    if (p == nullptr) {
        return false;
    }
    const unsigned char c = static_cast<unsigned char>(p[0]);
    // Asking for a non-zero second byte makes a lone lead byte at the end a single character, so
    // stepping by two cannot jump over the terminator.
    return c >= 0x80 && c <= 0xFE && p[1] != '\0';
}

int SplitUtils::TrimStr(char* text, char blank, bool full_width) {
    if (text == nullptr) {
        return 0;
    }
    // [begin, end) spans the first to the last character that stays.
    const char* begin = nullptr;
    const char* end = text;
    // The walk goes forward because, seen from the end, the second byte of a pair looks like a
    // character of its own. Only kept characters move end, so inner blanks survive: " a b " gives
    // begin 1, end 4, length 3.
    for (const char* p = text; *p != '\0';) {
        const int n = CharLength(p, full_width);
        if (!IsTrimmable(p, n, blank)) {
            if (begin == nullptr) {
                begin = p;
            }
            end = p + n;
        }
        p += n;
    }
    if (begin == nullptr) {
        text[0] = '\0';
        return 0;
    }
    const size_t length = static_cast<size_t>(end - begin);
    std::memmove(text, begin, length);
    text[length] = '\0';
    return static_cast<int>(length);
}

char* SplitUtils::StrNCpy(char* dst, const char* src, int size) {
    if (dst == nullptr || size <= 0) {
        return dst;
    }
    if (dst == src) {
        dst[size - 1] = '\0';
        return dst;
    }
    // Reads at most size - 1 bytes of src, so size 4 turns "abcdef" into "abc"; a null src gives
    // an empty string.
    const size_t n = src == nullptr ? 0 : strnlen(src, static_cast<size_t>(size - 1));
    // The ranges may overlap, and memmove must not get a null pointer even for zero bytes, hence
    // dst stands in for src.
    std::memmove(dst, src == nullptr ? dst : src, n);
    dst[n] = '\0';
    return dst;
}

std::string SplitUtils::ParseStr(const char* start, size_t length, bool trim, bool trim_quote, bool full_width) {
    std::string piece(start, length);
    // Quotes go before blanks: a quoted " a " ends as a, while a blank ahead of the quote keeps
    // both quotes in the piece.
    if (trim_quote && !piece.empty() && IsQuote(piece[0])) {
        const char quote = piece[0];
        piece.erase(0, 1);
        if (!piece.empty() && piece.back() == quote) {
            piece.pop_back();
        }
    }
    if (trim) {
        // A piece holds no zero byte: the text it came from ends at the first.
        piece.resize(static_cast<size_t>(TrimStr(&piece[0], ' ', full_width)));
    }
    return piece;
}

Status SplitUtils::SplitStr(const char* text, std::vector<std::string>& pieces, const char* separators, bool trim,
                            bool ignore_blank, bool quote_grouping, bool trim_quote, bool full_width) {
    // An empty text adds no piece at all, whereas a lone separator adds two empty ones.
    if (text == nullptr || text[0] == '\0') {
        return Status(KRN_OK);
    }
    if (separators == nullptr) {
        separators = "";
    }
    const bool trim_piece = trim || ignore_blank;
    const bool trim_piece_quote = quote_grouping && trim_quote;

    const char* start = text;
    char quote = '\0';  // the quote character of the open section, if any
    for (const char* p = text;;) {
        const char c = *p;
        if (full_width && IsFullWidth(p)) {
            p += 2;  // never a separator or a quote
            continue;
        }
        // Inside an open section the other quote character is plain text. Quotes stay in the span;
        // ParseStr drops the outer ones if asked.
        if (quote_grouping && IsQuote(c)) {
            if (quote == '\0') {
                quote = c;
            } else if (quote == c) {
                quote = '\0';
            }
            ++p;
            continue;
        }
        // The zero test comes first so that an unclosed quote ends with the text instead of
        // running past it.
        if (c != '\0' && (quote != '\0' || std::strchr(separators, c) == nullptr)) {
            ++p;
            continue;
        }
        // End of a piece: a separator outside quotes or the end of the text.
        std::string piece = ParseStr(start, static_cast<size_t>(p - start), trim_piece, trim_piece_quote, full_width);
        if (!(ignore_blank && piece.empty())) {
            pieces.push_back(std::move(piece));
        }
        if (c == '\0') {
            break;
        }
        // After a trailing separator start sits on the terminator, so the next round adds the
        // empty last piece.
        start = ++p;
    }
    return Status(KRN_OK);
}

Status SplitUtils::SplitParamList(const std::vector<std::string>& list, std::map<int, std::string>& params,
                                  const char* separator) {
    std::vector<std::string> pieces;
    for (const auto& item : list) {
        pieces.clear();
        // Blank pieces are kept here, so an item with nothing after its separator still has two
        // pieces and stores an empty value.
        SplitStr(item.c_str(), pieces, separator, true, false, false, false, false);
        int id = 0;
        if (pieces.size() != 2 || !ParseDecimalInt(pieces[0], &id)) {
            return Status(KRNERR_PARAM_ERR, "split param list failed");
        }
        // ncnn array convention: -23300 - k marks parameter k as a list.
        if (id < -23299) {
            // -23300 becomes 0 and -23305 becomes 5; adding before negating keeps even INT_MIN
            // within int.
            id = -(id + 23300);
        }
        params[id] = pieces[1];
    }
    return Status(KRN_OK);
}

}  // namespace krni
