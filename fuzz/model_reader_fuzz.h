#ifndef NIMBO_FUZZ_MODEL_READER_FUZZ_H_
#define NIMBO_FUZZ_MODEL_READER_FUZZ_H_

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"

namespace nimbo_fuzz {

// Arbitrary bytes as the reader's strings (the last one takes the rest), read
// by KRN::Init and, when that succeeds, built on the portable CPU device.
// Errors are fine; crashes, hangs and sanitizer reports are findings.
inline int ReadModel(krni::ModelType type, size_t strings, const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    krni::ModelConfig model;
    model.model_type = type;
    for (size_t i = 0; i + 1 < strings; ++i) model.params.push_back(provider.ConsumeRandomLengthString(1 << 16));
    model.params.push_back(provider.ConsumeRemainingBytesAsString());
    krni::KRN krn;
    if (krn.Init(model) != krni::KRN_OK) return 0;
    krni::NetworkConfig network;
    network.device_type = krni::DEVICE_NAIVE;
    krni::Status status;
    auto instance = krn.CreateInst(network, status);
    (void)instance;
    return 0;
}

// The input from which ReadModel takes exactly `strings` (each but the last
// with its backslashes doubled and closed by a backslash and another byte).
inline std::string EncodeModel(const std::vector<std::string>& strings) {
    std::string bytes;
    for (size_t i = 0; i < strings.size(); ++i) {
        if (i + 1 == strings.size()) return bytes + strings[i];
        for (char c : strings[i]) bytes += c == '\\' ? std::string("\\\\") : std::string(1, c);
        bytes += "\\;";
    }
    return bytes;
}

}  // namespace nimbo_fuzz

#endif  // NIMBO_FUZZ_MODEL_READER_FUZZ_H_
