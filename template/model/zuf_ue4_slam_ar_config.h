#ifndef TEMPLATE_MODEL_ZUF_UE4_SLAM_AR_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_UE4_SLAM_AR_CONFIG_H_

// Augmented-reality setting of an outside-engine scene: the actor. A record:
// its setters only store.

#include <string>

#include "template/model/zuf_serializable.h"

#define ZUF_UE4_SLAM_AR_CONFIG_PROPERTIES(P) P(std::string, effectiveActor, EffectiveActor, "")

class ZUFUE4SlamARConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_UE4_SLAM_AR_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_UE4_SLAM_AR_CONFIG_H_
