#ifndef TEMPLATE_FACADE_NIMBO_FACE_ORIGIN_DATA_MODEL_H_
#define TEMPLATE_FACADE_NIMBO_FACE_ORIGIN_DATA_MODEL_H_

// One face as a host exchanges it in JSON: a trace id that follows the face
// from frame to frame, the head pose, a classification value and the face's
// points with their visibility. Reading never fails and never throws: what
// does not parse, or is of the wrong kind, leaves a field at its default.

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

class NimboFaceOriginDataModel {
public:
    // JSON key of every field is its own name.
    int32_t trace_id = 0;
    // JSON arrays passed through as they are; nullopt when absent (nil).
    std::optional<nlohmann::json> facePoint;
    std::optional<nlohmann::json> facePointVisible;
    float pitch = 0.0f;
    float yaw = 0.0f;
    float roll = 0.0f;
    float cls = 0.0f;

    // Record read from a JSON object; anything that is not an object gives
    // the defaults. A number may be a JSON number, a boolean (true = 1) or a
    // string read by its leading numeric part ("12abc" -> 12); any other kind
    // is 0. "trace_id" truncates toward zero and saturates at the int32
    // bounds. A float field whose value is not a finite float (NaN, an
    // infinity, or a number past the float range such as 1e300) is 0. An
    // array field that is not a JSON array is nullopt.
    static NimboFaceOriginDataModel initWithDictionary(const nlohmann::json& dictionary);
    // Record read from UTF-8 JSON text of one object; text that does not
    // parse (or is empty) gives the defaults.
    static NimboFaceOriginDataModel initWithData(const std::vector<uint8_t>& data);
    // Records of a JSON array of objects, in document order. Text that does
    // not parse or whose top level is not an array gives an empty list;
    // elements that are not objects are skipped.
    static std::vector<NimboFaceOriginDataModel> arrayWithData(const std::vector<uint8_t>& data);

    // Object with "trace_id", "pitch", "yaw", "roll", "cls" (a float that is
    // not finite as 0) and each array that is not nullopt.
    nlohmann::json encodeToDictionary() const;
    // Compact JSON text of encodeToDictionary() with sorted keys; a finite
    // float reads back as the same float, and one that is not finite (JSON
    // has no form for it) is written as 0. Invalid UTF-8 in strings is
    // replaced, so this never throws.
    std::vector<uint8_t> encode() const;
};

#endif  // TEMPLATE_FACADE_NIMBO_FACE_ORIGIN_DATA_MODEL_H_
