// Arbitrary bytes as the ncnn param text and weights.
#include "model_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return nimbo_fuzz::ReadModel(krni::MODEL_TYPE_NCNN, 2, data, size);
}
