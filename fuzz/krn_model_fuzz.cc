// Arbitrary bytes as the own-format text description and binary model.
#include "model_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return nimbo_fuzz::ReadModel(krni::MODEL_TYPE_KRN, 2, data, size);
}
