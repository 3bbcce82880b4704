// The face-data codec: reading numbers of every kind, the array fields, the
// lists, and a write that reads back as the same record.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "template/facade/nimbo_face_origin_data_model.h"

namespace {

// Copies the characters without a terminating zero, so an empty text becomes an empty vector, the
// "no data" input of the tests below.
std::vector<uint8_t> FaceDataBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Looks at all seven fields of the record. A test that expects one of them to be read resets that
// field first and then calls this for the rest.
void ExpectDefaultFace(const NimboFaceOriginDataModel& face) {
    EXPECT_EQ(face.trace_id, 0);
    EXPECT_EQ(face.pitch, 0.0f);
    EXPECT_EQ(face.yaw, 0.0f);
    EXPECT_EQ(face.roll, 0.0f);
    EXPECT_EQ(face.cls, 0.0f);
    EXPECT_FALSE(face.facePoint.has_value());
    EXPECT_FALSE(face.facePointVisible.has_value());
}

}  // namespace

TEST(NimboFaceOriginDataModel, ReadsOnlyYaw) {
    auto face = NimboFaceOriginDataModel::initWithData(FaceDataBytes(R"({"yaw": 12.5})"));
    EXPECT_EQ(face.yaw, 12.5f);
    // With the one field that was read put back to 0, the check of the whole record proves that
    // the other six were left alone.
    face.yaw = 0.0f;
    ExpectDefaultFace(face);
}

TEST(NimboFaceOriginDataModel, NumbersOfEveryKind) {
    // Each value is read into an int32 and a float field. The integer drops its fraction toward
    // zero (-7.9 gives -7) and is held to the int32 range (1e20 gives 2147483647). A string counts
    // by its leading number, so "12abc" is 12 and "abc" is 0. A float that would not be finite
    // becomes 0, so 1e300 reads as 2147483647 in one field and 0 in the other.
    const struct {
        const char* value;
        int32_t traceId;
        float asFloat;
    } cases[] = {
        {"7.9", 7, 7.9f},
        {"-7.9", -7, -7.9f},
        {"\"12abc\"", 12, 12.0f},
        {"\"1.5\"", 1, 1.5f},
        {"\" -3\"", -3, -3.0f},
        {"\"abc\"", 0, 0.0f},
        {"\"inf\"", 0, 0.0f},
        {"true", 1, 1.0f},
        {"false", 0, 0.0f},
        {"null", 0, 0.0f},
        {"[1]", 0, 0.0f},
        {"{\"a\": 1}", 0, 0.0f},
        {"1e20", 2147483647, 1e20f},
        {"-1e20", -2147483647 - 1, -1e20f},
        {"2147483647", 2147483647, 2147483647.0f},
        {"18446744073709551615", 2147483647, 18446744073709551615.0f},
        {"\"1e999\"", 2147483647, 0.0f},
        {"\"1e-999\"", 0, 0.0f},
        {"1e300", 2147483647, 0.0f},
        // The largest float's shortest text, and the next that rounds past it.
        {"3.4028235e38", 2147483647, std::numeric_limits<float>::max()},
        {"-3.4028237e38", -2147483647 - 1, 0.0f},
    };
    for (const auto& c : cases) {
        // The value column is raw JSON that carries its own quotes where a string is meant, so the
        // first row becomes {"trace_id": 7.9, "cls": 7.9}.
        const std::string text = std::string(R"({"trace_id": )") + c.value + R"(, "cls": )" + c.value + "}";
        const auto face = NimboFaceOriginDataModel::initWithData(FaceDataBytes(text));
        EXPECT_EQ(face.trace_id, c.traceId) << c.value;
        // The comparison is exact: 7.9 must arrive as the float nearest to it.
        EXPECT_EQ(face.cls, c.asFloat) << c.value;
    }
}

TEST(NimboFaceOriginDataModel, ArraysPassThroughAndOtherKindsAreNil) {
    // The elements are a number, a nested array and a string, to show that nothing inside the
    // array is filtered or converted.
    auto face = NimboFaceOriginDataModel::initWithData(
        FaceDataBytes(R"({"facePoint": [1.5, [2], "x"], "facePointVisible": []})"));
    ASSERT_TRUE(face.facePoint.has_value());
    EXPECT_EQ(*face.facePoint, nlohmann::json::parse(R"([1.5, [2], "x"])"));
    // An empty array is a value of its own and must not be confused with a field that was not
    // given.
    ASSERT_TRUE(face.facePointVisible.has_value());
    EXPECT_TRUE(face.facePointVisible->empty());

    // The second value is an empty object, which must not pass for an empty array: the kind
    // decides, not the emptiness.
    face = NimboFaceOriginDataModel::initWithData(FaceDataBytes(R"({"facePoint": "x", "facePointVisible": {}})"));
    EXPECT_FALSE(face.facePoint.has_value());
    EXPECT_FALSE(face.facePointVisible.has_value());

    // These are no bytes at all, bad syntax, three valid documents whose root is not an object,
    // and an object that is cut off. Each gives a default record and no exception.
    for (const char* text : {"", "not json", "[1, 2]", "42", "null", "{\"yaw\": "}) {
        SCOPED_TRACE(text);
        ExpectDefaultFace(NimboFaceOriginDataModel::initWithData(FaceDataBytes(text)));
    }
    ExpectDefaultFace(NimboFaceOriginDataModel::initWithDictionary(nlohmann::json()));
}

TEST(NimboFaceOriginDataModel, Lists) {
    // Only objects inside a root array become records. In the last row {} counts although it has
    // no fields and null does not, which leaves 2 of 3 elements; any other root gives an empty
    // list.
    const struct {
        const char* text;
        size_t records;
    } cases[] = {
        {"[]", 0}, {"not json", 0}, {"", 0}, {"{}", 0}, {"[1, {\"yaw\": 1}]", 1}, {"[{}, {\"trace_id\": 3}, null]", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NimboFaceOriginDataModel::arrayWithData(FaceDataBytes(c.text)).size(), c.records) << c.text;
    }
    const auto faces = NimboFaceOriginDataModel::arrayWithData(FaceDataBytes(R"([{"trace_id": 1}, {"trace_id": 2}])"));
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].trace_id, 1);
    EXPECT_EQ(faces[1].trace_id, 2);
}

TEST(NimboFaceOriginDataModel, EncodesSortedKeysAndReadsBackTheSameRecord) {
    NimboFaceOriginDataModel face;
    const std::vector<uint8_t> bare = face.encode();
    const nlohmann::json bareJson = nlohmann::json::parse(bare.begin(), bare.end());
    std::vector<std::string> keys;
    for (const auto& item : bareJson.items()) keys.push_back(item.key());
    // The two optional arrays are missing here because they were not set: an absent field writes
    // no key, not even a null one.
    EXPECT_EQ(keys, (std::vector<std::string>{"cls", "pitch", "roll", "trace_id", "yaw"}));
    const std::string text(bare.begin(), bare.end());
    // nlohmann::json sorts object keys when it parses, so the list above cannot show the order in
    // which they were written. That has to be looked up in the text itself.
    EXPECT_LT(text.find("\"cls\""), text.find("\"pitch\""));
    EXPECT_EQ(text.find(' '), std::string::npos);  // compact

    // Written as a subtraction because 2147483648 does not fit an int. The values from here on are
    // the extremes and fractions that come back equal only if enough digits are written.
    face.trace_id = -2147483647 - 1;
    face.pitch = 0.1f;
    face.yaw = -1.0f / 3.0f;
    face.roll = std::numeric_limits<float>::denorm_min();
    face.cls = std::numeric_limits<float>::max();
    // nlohmann's dump throws on a string that is not UTF-8 unless it is told otherwise, so the
    // third element puts encode() to the test. Only the number of elements is compared afterwards,
    // since that string changes on the way.
    face.facePoint = nlohmann::json::array({1, 2.5, "\xff"});
    face.facePointVisible = nlohmann::json::array();
    const auto back = NimboFaceOriginDataModel::initWithData(face.encode());
    EXPECT_EQ(back.trace_id, face.trace_id);
    EXPECT_EQ(back.pitch, face.pitch);
    EXPECT_EQ(back.yaw, face.yaw);
    EXPECT_EQ(back.roll, face.roll);
    EXPECT_EQ(back.cls, face.cls);
    ASSERT_TRUE(back.facePoint.has_value());
    EXPECT_EQ(back.facePoint->size(), 3u);  // the invalid UTF-8 is replaced, not thrown
    ASSERT_TRUE(back.facePointVisible.has_value());
    EXPECT_TRUE(back.facePointVisible->empty());
}

// JSON has no form for a float that is not finite: read, such a value is 0,
// and a record that holds one (set by its caller) writes 0, so what is read
// back is what the record was read as.
TEST(NimboFaceOriginDataModel, FloatsThatAreNotFiniteAreZeroAtBothBorders) {
    const double inf = std::numeric_limits<double>::infinity();
    // One column feeds the reader a double, the other puts the matching float into a record. 1e300
    // is finite as a double but far above the largest float, about 3.4e38, so its float partner is
    // infinity.
    const struct {
        double given;
        float held;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()},
        {inf, std::numeric_limits<float>::infinity()},
        {-inf, -std::numeric_limits<float>::infinity()},
        {1e300, std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // The dictionary is built in memory because JSON text could not carry NaN or infinity to
        // the reader.
        const auto read = NimboFaceOriginDataModel::initWithDictionary(
            {{"trace_id", 5}, {"pitch", c.given}, {"yaw", c.given}, {"roll", c.given}, {"cls", c.given}});
        EXPECT_EQ(read.trace_id, 5);
        for (float v : {read.pitch, read.yaw, read.roll, read.cls}) EXPECT_EQ(v, 0.0f);

        NimboFaceOriginDataModel held;
        held.pitch = held.yaw = held.roll = held.cls = c.held;
        // One finite value among the others shows that each field is replaced by itself; this is
        // why yaw is not in the list of keys checked for 0.
        held.yaw = 2.5f;
        const std::vector<uint8_t> text = held.encode();
        const nlohmann::json written = nlohmann::json::parse(text.begin(), text.end());
        for (const char* key : {"pitch", "roll", "cls"}) {
            // nlohmann writes a float that is not finite as null. Checking the kind first catches
            // that, and stops before get<double>() would throw on it.
            ASSERT_TRUE(written[key].is_number()) << key << " " << written.dump();
            EXPECT_EQ(written[key].get<double>(), 0.0) << key;
        }
        const auto back = NimboFaceOriginDataModel::initWithData(text);
        // Encoding the record that was read back gives the same bytes, so the zeros are stable
        // after the first write.
        EXPECT_EQ(back.encode(), text);
        EXPECT_EQ(back.yaw, 2.5f);
    }
}
