// Arbitrary bytes as one face record and as a list of them; every record read
// holds finite floats only, is encoded, and the encoding must read back as the
// same record and write the same text again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <vector>

#include "template/facade/nimbo_face_origin_data_model.h"

namespace {

void exercise(const NimboFaceOriginDataModel& face) {
    const std::vector<uint8_t> written = face.encode();
    const NimboFaceOriginDataModel back = NimboFaceOriginDataModel::initWithData(written);
    if (back.trace_id != face.trace_id) std::abort();
    const float sent[] = {face.pitch, face.yaw, face.roll, face.cls};
    const float got[] = {back.pitch, back.yaw, back.roll, back.cls};
    for (size_t i = 0; i < 4; ++i) {
        if (!std::isfinite(sent[i]) || sent[i] != got[i]) std::abort();
    }
    if (back.facePoint.has_value() != face.facePoint.has_value()) std::abort();
    if (back.facePointVisible.has_value() != face.facePointVisible.has_value()) std::abort();
    if (back.encode() != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    exercise(NimboFaceOriginDataModel::initWithData(bytes));
    for (const auto& face : NimboFaceOriginDataModel::arrayWithData(bytes)) exercise(face);
    return 0;
}
