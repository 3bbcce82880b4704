#ifndef TEMPLATE_MODEL_ZUF_UE4_COMPONENT_V2_H_
#define TEMPLATE_MODEL_ZUF_UE4_COMPONENT_V2_H_

// Scene run by an outside game engine, second form: package path, map name,
// version check, field of view, render delay, required abilities, avatar type,
// body-drive mode and login time-out.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_UE4_COMPONENT_V2_PROPERTIES(P)                               \
    P(std::string, pakPath, PakPath, "")                                 \
    P(std::string, openMapName, OpenMapName, "")                         \
    P(bool, checkVersion, CheckVersion, false)                           \
    P(float, horizontalFOV, HorizontalFOV, 10.0f)                        \
    P(std::int64_t, delayRenderFrames, DelayRenderFrames, 0)             \
    P(bool, isAbilitySlamARNeeded, IsAbilitySlamARNeeded, false)         \
    P(bool, isAbilityFaceTrackNeeded, IsAbilityFaceTrackNeeded, false)   \
    P(bool, isAbilityExpressionNeeded, IsAbilityExpressionNeeded, false) \
    P(bool, isAbilityBodyDriveNeeded, IsAbilityBodyDriveNeeded, false)   \
    P(bool, isAbilityHandDriveNeeded, IsAbilityHandDriveNeeded, false)   \
    P(std::int64_t, animojiType, AnimojiType, 0)                         \
    P(std::int64_t, bodyDriveMode, BodyDriveMode, 0)                     \
    P(std::int64_t, loginTimeOut, LoginTimeOut, 10)

class ZUFUE4ComponentV2 : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_UE4_COMPONENT_V2_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_UE4_COMPONENT_V2_H_
