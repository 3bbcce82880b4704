#ifndef TESTS_KRN_INTERPRETER_NCNN_NCNN_TEST_HELPER_H_
#define TESTS_KRN_INTERPRETER_NCNN_NCNN_TEST_HELPER_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace krni {
namespace testing_ncnn {

// Little-endian bytes of an ncnn weight file.
class WeightBytes {
public:
    WeightBytes& Int(uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
        return *this;
    }
    WeightBytes& Floats(const std::vector<float>& values) {
        for (float value : values) {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            Int(bits);
        }
        return *this;
    }
    WeightBytes& Bytes(size_t count, char value) {
        bytes_.append(count, value);
        return *this;
    }
    const std::string& str() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace testing_ncnn
}  // namespace krni

#endif  // TESTS_KRN_INTERPRETER_NCNN_NCNN_TEST_HELPER_H_
