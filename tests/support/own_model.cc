/*
 * Assembles models of the engine's own format in memory: the quoted text description, the binary
 * weight data and an enciphered form of a string. The Put functions append to a Serializer that
 * the caller supplies, and OwnModel sets up such a stream and hands it to a callback. The order of
 * calls is the order of bytes, so a callback has to write its records in the sequence the reader
 * takes them. BufferOf and ValuesOf convert between floats and typed raw buffers in the two
 * directions.
 */
#include "support/own_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

#include "krn/interpreter/krn/layer_header.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/half.h"
#include "krn/utils/tea_cipher.h"

namespace nimbo_test {

namespace {

// Quotes the content and ends it with a space and a comma inside the quotes: Line("a") gives "a ,"
// and a newline.
std::string Line(const std::string& content) {
    return "\"" + content + " ,\"\n";
}

}  // namespace

std::string OwnDescription(const std::string& header, const std::string& inputs, const std::string& outputs,
                           const std::vector<std::string>& layers) {
    // The layer count is taken from the vector, so it matches the layer lines that follow. The
    // third line is fixed text and does not depend on the model.
    std::string text =
        Line(header) + Line(inputs) + Line(" blobs") + Line(outputs) + Line(" " + std::to_string(layers.size()));
    for (const auto& layer : layers) {
        text += Line(layer);
    }
    return text;
}

std::string OwnModel(int count, const std::function<void(krni::Serializer&)>& body, bool magic) {
    std::ostringstream out;
    krni::Serializer serializer(out);
    if (magic) {
        serializer.PutInt(static_cast<int>(krni::g_version_magic_number));
    }
    // The count is written as given and not compared with what body appends, so the caller keeps
    // the two in step. An empty body leaves just the count, after the magic number if that is
    // asked for.
    serializer.PutInt(count);
    if (body) {
        body(serializer);
    }
    return out.str();
}

void PutLayerHeader(krni::Serializer& serializer, const std::string& type, const std::string& name) {
    krni::layer_header header;
    // The type goes in twice, as the engine's enum value and as the text it was converted from.
    header.type = krni::GlobalConvertLayerType(type);
    header.type_str = type;
    header.name = name;
    header.serialize(serializer);
}

void PutBlobScales(krni::Serializer& serializer, const BlobScales& record) {
    PutLayerHeader(serializer, "BlobScale", record.blob + "_scale_data_");
    // Zero points first, or the reader makes them.
    if (!record.zero_points.empty()) {
        const int count = static_cast<int>(record.zero_points.size());
        // BufferOf truncates and clamps to int8, so a zero point of 200 would be stored as 127.
        serializer.PutRaw(BufferOf(krni::DATA_TYPE_INT8, record.zero_points, {count}));
    }
    serializer.PutRaw(FloatBuffer(record.scales, {static_cast<int>(record.scales.size())}));
    // No bias.
    serializer.PutRaw(krni::RawBuffer());
}

krni::RawBuffer FloatBuffer(const std::vector<float>& values, const krni::DimsVector& dims) {
    // The constructor takes a plain char*, and reinterpret_cast cannot remove const, hence the
    // local copy. The size is in bytes, 12 for three floats; dims are passed on without being
    // checked against it.
    std::vector<float> copy = values;
    krni::RawBuffer buffer(static_cast<int>(copy.size() * sizeof(float)), reinterpret_cast<char*>(copy.data()), dims);
    buffer.SetDataType(krni::DATA_TYPE_FLOAT);
    return buffer;
}

krni::RawBuffer Int32Buffer(const std::vector<int32_t>& values, const krni::DimsVector& dims) {
    std::vector<int32_t> copy = values;
    krni::RawBuffer buffer(static_cast<int>(copy.size() * sizeof(int32_t)), reinterpret_cast<char*>(copy.data()),
                           dims);
    buffer.SetDataType(krni::DATA_TYPE_INT32);
    return buffer;
}

krni::RawBuffer HalfBuffer(const std::vector<float>& values, const krni::DimsVector& dims) {
    // The range constructor converts value by value through fp16_t, so what is stored has already
    // been rounded to half precision.
    std::vector<krni::fp16_t> halves(values.begin(), values.end());
    krni::RawBuffer buffer(static_cast<int>(halves.size() * sizeof(krni::fp16_t)),
                           reinterpret_cast<char*>(halves.data()), dims);
    buffer.SetDataType(krni::DATA_TYPE_HALF);
    return buffer;
}

namespace {

template <typename T>
krni::RawBuffer BufferOfElements(krni::DataType type, const std::vector<T>& elements, const krni::DimsVector& dims) {
    std::vector<T> copy = elements;
    krni::RawBuffer buffer(static_cast<int>(copy.size() * sizeof(T)), reinterpret_cast<char*>(copy.data()), dims);
    // The tag must name the type that T really is, because ValuesOf chooses how to read the bytes
    // by it alone.
    buffer.SetDataType(type);
    return buffer;
}

// A whole value truncated toward zero and held to [low, high].
template <typename T>
std::vector<T> Whole(const std::vector<float>& values, double low, double high) {
    std::vector<T> whole;
    for (float v : values) {
        // Working in double lets int32's upper limit be exact, which float cannot hold. For int8,
        // 300 becomes 127 and -1.7 becomes -1. NaN is turned into 0 first, as casting it to an
        // integer is undefined.
        const double t = std::isnan(v) ? 0.0 : std::trunc(static_cast<double>(v));
        whole.push_back(static_cast<T>(std::min(std::max(t, low), high)));
    }
    return whole;
}

template <typename T>
std::vector<float> Floats(const krni::RawBuffer& buffer) {
    const T* data = buffer.data<T>();
    std::vector<float> values;
    // Large integers lose low bits in float: 16777217 comes back as 16777216.
    for (int i = 0; i < buffer.GetDataCount(); ++i) values.push_back(static_cast<float>(data[i]));
    return values;
}

}  // namespace

krni::RawBuffer BufferOf(krni::DataType type, const std::vector<float>& values, const krni::DimsVector& dims) {
    switch (type) {
        case krni::DATA_TYPE_HALF:
            return HalfBuffer(values, dims);
        case krni::DATA_TYPE_BFP16:
            return BufferOfElements(type, std::vector<krni::bfp16_t>(values.begin(), values.end()), dims);
        case krni::DATA_TYPE_INT8:
            return BufferOfElements(type, Whole<int8_t>(values, -128.0, 127.0), dims);
        case krni::DATA_TYPE_INT32:
            return BufferOfElements(type, Whole<int32_t>(values, -2147483648.0, 2147483647.0), dims);
        case krni::DATA_TYPE_INT64:
            // The limits lie just inside int64's range of about 9.223e18. INT64_MAX itself would
            // round up to 2^63 as a double, and casting that back would overflow.
            return BufferOfElements(type, Whole<int64_t>(values, -9.2e18, 9.2e18), dims);
        default:
            // Any other type is stored as float and also tagged DATA_TYPE_FLOAT, not with the type
            // that was asked for.
            return FloatBuffer(values, dims);
    }
}

std::vector<float> ValuesOf(const krni::RawBuffer& buffer) {
    switch (buffer.GetDataType()) {
        case krni::DATA_TYPE_FLOAT:
            return Floats<float>(buffer);
        case krni::DATA_TYPE_HALF:
            return Floats<krni::fp16_t>(buffer);
        case krni::DATA_TYPE_BFP16:
            return Floats<krni::bfp16_t>(buffer);
        case krni::DATA_TYPE_INT8:
            return Floats<int8_t>(buffer);
        case krni::DATA_TYPE_INT32:
            return Floats<int32_t>(buffer);
        case krni::DATA_TYPE_INT64:
            return Floats<int64_t>(buffer);
        default:
            // An unhandled type gives an empty vector, which a caller cannot tell from a buffer
            // without elements.
            return {};
    }
}

void PutFloatBuffer(krni::Serializer& serializer, const std::vector<float>& values, const krni::DimsVector& dims) {
    serializer.PutRaw(FloatBuffer(values, dims));
}

void PutConstants(krni::Serializer& serializer, const std::map<std::string, krni::RawBuffer>& constants) {
    serializer.PutInt(static_cast<int>(krni::g_version_magic_number));
    serializer.PutInt(static_cast<int>(constants.size()));
    // A std::map is walked in key order, so the records come out sorted by name however the map
    // was filled.
    for (const auto& constant : constants) {
        serializer.PutString(constant.first);
        serializer.PutRaw(constant.second);
    }
}

void PutConvWeights(krni::Serializer& serializer, const std::string& type, const std::string& name,
                    const std::vector<float>& filter, const std::vector<float>& bias) {
    PutLayerHeader(serializer, type, name);
    serializer.PutString(name);
    // This flag announces whether a bias buffer follows the filter, so it must agree with the
    // condition further down. Both buffers are written with a single dimension, their element
    // count.
    serializer.PutInt(bias.empty() ? 0 : 1);
    PutFloatBuffer(serializer, filter, {static_cast<int>(filter.size())});
    if (!bias.empty()) {
        PutFloatBuffer(serializer, bias, {static_cast<int>(bias.size())});
    }
}

std::string Encipher(const std::string& plain, const std::string& key) {
    unsigned char key_bytes[16] = {0};
    // Copies at most 16 bytes: a longer key is cut, and a 5-character one leaves the other 11
    // bytes zero.
    key.copy(reinterpret_cast<char*>(key_bytes), sizeof(key_bytes));
    // The output gets its full length before the call, since TeaEncrypt writes straight into the
    // string's storage. The result may contain zero bytes, so use its size() and do not treat it
    // as a C string.
    std::string cipher(static_cast<size_t>(krni::EuSymmetryEncrypt2Len(static_cast<int>(plain.size()))), '\0');
    krni::TeaEncrypt(reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()), key_bytes,
                     reinterpret_cast<unsigned char*>(&cipher[0]), static_cast<int>(cipher.size()));
    return cipher;
}

}  // namespace nimbo_test
