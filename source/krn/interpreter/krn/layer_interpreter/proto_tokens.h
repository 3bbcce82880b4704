#ifndef KRN_INTERPRETER_KRN_LAYER_INTERPRETER_PROTO_TOKENS_H_
#define KRN_INTERPRETER_KRN_LAYER_INTERPRETER_PROTO_TOKENS_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace krni {

// Reads the parameter tokens of one layer line from a running index. A field
// whose token is missing takes the absent value the caller gives and the index
// stays put, so a line that ends early leaves the later fields at their
// absent values. Every coder reads its tokens through this class.
class ProtoTokenReader {
public:
    // A list reads at most this many entries or as many tokens as the line
    // still holds, whichever is more: a damaged count cannot allocate without
    // bound, and a long list that is really there is read whole.
    static constexpr int kMaxListSize = 4096;

    // `tokens` must outlive the reader.
    ProtoTokenReader(const std::vector<std::string>& tokens, int index) : tokens_(tokens), index_(index) {}
    ProtoTokenReader(std::vector<std::string>&& tokens, int index) = delete;

    bool HasNext() const { return index_ >= 0 && index_ < static_cast<int>(tokens_.size()); }
    int index() const { return index_; }
    // Tokens from the index to the end of the line.
    int Remaining() const { return HasNext() ? static_cast<int>(tokens_.size()) - index_ : 0; }

    int ReadInt(int absent = 0);
    int64_t ReadInt64(int64_t absent = 0);
    float ReadFloat(float absent = 0.0f);
    // The token as text.
    std::string ReadString(const std::string& absent = std::string());

    // `count` values (none for a count of 0 or less); a missing value reads 0.
    std::vector<int> ReadInts(int count);
    std::vector<float> ReadFloats(int count);

    // A count token (absent: 0), then that many values as ReadInts/ReadFloats.
    std::vector<int> ReadIntList();
    std::vector<float> ReadFloatList();

    // A count token, then that many values, all required: false when the line
    // ends before the count or before the last value, `values` then untouched.
    // A count of 0 or less is an empty list. The count is checked against the
    // tokens left first, so a damaged count allocates nothing.
    bool ReadRequiredIntList(std::vector<int>& values);
    bool ReadRequiredFloatList(std::vector<float>& values);

    // Leading white space and a sign, then the longest run of digits; 0 when
    // there are none, the rest ignored. Clamped to the int32 range.
    static int ParseInt(const std::string& token);
    // The same clamped to the int64 range.
    static int64_t ParseInt64(const std::string& token);
    // The longest leading part that forms a decimal number in fixed or
    // exponent notation; 0 when there is none. Independent of the locale.
    static float ParseFloat(const std::string& token);

private:
    int ListLimit(int count) const;
    template <typename T, typename Read>
    bool ReadRequiredList(std::vector<T>& values, Read read);

    const std::vector<std::string>& tokens_;
    int index_;
};

// One value and one blank, in the stream's standard formatting (floats: 6
// significant digits, exponent notation below 1e-4 and from 1e6 on).
template <typename T>
void WriteProtoToken(std::ostream& output, const T& value) {
    output << value << ' ';
}

// A float as above when that text reads back (ParseFloat) as the same float;
// otherwise with as many digits as it takes, so a writer's line reads back as
// the record it wrote.
void WriteProtoToken(std::ostream& output, float value);

// The values, each followed by one blank, without a count.
template <typename T>
void WriteProtoTokens(std::ostream& output, const std::vector<T>& values) {
    for (const T& value : values) {
        WriteProtoToken(output, value);
    }
}

// The count, then the values: what ReadIntList/ReadFloatList read.
template <typename T>
void WriteProtoTokenList(std::ostream& output, const std::vector<T>& values) {
    WriteProtoToken(output, static_cast<int>(values.size()));
    WriteProtoTokens(output, values);
}

// Entry i of a list a writer emits position by position, or `absent` (what
// the reader takes for a missing token) when a record built in code holds a
// shorter list.
inline int EntryOr(const std::vector<int>& values, size_t i, int absent) {
    return i < values.size() ? values[i] : absent;
}

// Lines that hold one pad per axis (the same at both ends) may end with the
// end pads, one per axis outermost first, for pads that differ at the two
// ends of an axis. `pads` holds begin and end per axis, innermost first.
// Writes the end pads only when some axis's ends differ, so a line of even
// pads stays as older writers wrote it.
void WriteUnevenEndPads(std::ostream& output, const std::vector<int>& pads, int axes);
// Reads them, when the line holds them, into the ends of `pads`.
void ReadUnevenEndPads(ProtoTokenReader& reader, std::vector<int>& pads, int axes);

}  // namespace krni

#endif  // KRN_INTERPRETER_KRN_LAYER_INTERPRETER_PROTO_TOKENS_H_
