// Arbitrary bytes as the second-format description and model.
#include "model_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return nimbo_fuzz::ReadModel(krni::MODEL_TYPE_CORVNETV3, 2, data, size);
}
