#ifndef NIMBO_TESTS_SUPPORT_OWN_MODEL_H_
#define NIMBO_TESTS_SUPPORT_OWN_MODEL_H_

#include <functional>
#include <string>
#include <vector>

#include "krn/interpreter/krn/serializer.h"

namespace nimbo_test {

// A description of the engine's own format as its writer lays it out: every
// line quoted and closed by " ," and a line feed; lines 2 (blob names) and 4
// (layer count) are filled in from `layers`.
std::string OwnDescription(const std::string& header, const std::string& inputs, const std::string& outputs,
                           const std::vector<std::string>& layers);

// A binary model: the magic word (when `magic`), the layer count word, then
// whatever `body` writes (records, constants, trailing bytes).
std::string OwnModel(int count, const std::function<void(krni::Serializer&)>& body = nullptr, bool magic = true);

// `plain` enciphered for model files under the 16 first bytes of `key`.
std::string Encipher(const std::string& plain, const std::string& key);

}  // namespace nimbo_test

#endif
