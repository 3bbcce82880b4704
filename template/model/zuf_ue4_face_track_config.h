#ifndef TEMPLATE_MODEL_ZUF_UE4_FACE_TRACK_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_UE4_FACE_TRACK_CONFIG_H_

// Face-tracking setting of an outside-engine scene: actor and person index. A
// record: its setters only store.

#include <cstdint>
#include <string>

#include "template/model/zuf_serializable.h"

#define ZUF_UE4_FACE_TRACK_CONFIG_PROPERTIES(P)        \
    P(std::string, effectiveActor, EffectiveActor, "") \
    P(std::int64_t, personIndex, PersonIndex, 0)

class ZUFUE4FaceTrackConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_UE4_FACE_TRACK_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_UE4_FACE_TRACK_CONFIG_H_
