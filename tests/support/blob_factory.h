#ifndef NIMBO_TESTS_SUPPORT_BLOB_FACTORY_H_
#define NIMBO_TESTS_SUPPORT_BLOB_FACTORY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/blob_int8.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/utils/raw_buffer.h"

namespace nimbo_test {

// Host blobs for layer and acceleration tests. The factory owns the blobs, their
// memory and their scale resources; all live as long as the factory.
class BlobFactory {
public:
    // A NAIVE blob of the data type holding the values (converted from float;
    // zeros when fewer are given).
    krni::Blob* Make(const krni::DimsVector& dims, krni::DataType data_type = krni::DATA_TYPE_FLOAT,
                     const std::vector<float>& values = {}, const std::string& name = "");
    // An int8 blob whose IntScaleResource holds the scales and zero points (one
    // value for every channel, or one per channel).
    krni::BlobInt8* MakeInt8(const krni::DimsVector& dims, const std::vector<int8_t>& values,
                             const std::vector<float>& scales, const std::vector<int8_t>& zero_points = {0},
                             const std::string& name = "");
    // A blob without memory and without dims, for a layer to infer.
    krni::Blob* MakeEmpty(const std::string& name, krni::DataType data_type = krni::DATA_TYPE_FLOAT);

    // Gives the blob zeroed memory for its present dims and data type, or of
    // the given size (for packed layouts).
    void Allocate(krni::Blob* blob);
    void Allocate(krni::Blob* blob, size_t bytes);

    // Bytes of the blob's dims and data type (0 for a non-positive count), and
    // where its data starts (base + offset; null without memory).
    static size_t ByteSize(krni::Blob* blob);
    static char* Data(krni::Blob* blob);

    // The blob's elements (at base + offset) widened to float.
    static std::vector<float> Values(krni::Blob* blob);
    // Writes the values converted to the blob's data type.
    static void Fill(krni::Blob* blob, const std::vector<float>& values);
    // Element i of data in the data type, widened to float, and the reverse.
    static float ReadElement(const char* data, krni::DataType data_type, size_t i);
    static void WriteElement(char* data, krni::DataType data_type, size_t i, float value);
    // A weight buffer of the data type holding the values (converted from float).
    static krni::RawBuffer Buffer(const std::vector<float>& values, krni::DataType data_type = krni::DATA_TYPE_FLOAT);

private:
    std::vector<std::unique_ptr<krni::Blob>> blobs_;
    std::vector<std::unique_ptr<krni::IntScaleResource>> resources_;
    std::vector<std::unique_ptr<char[]>> memory_;
};

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_BLOB_FACTORY_H_
