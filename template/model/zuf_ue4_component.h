#ifndef TEMPLATE_MODEL_ZUF_UE4_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_UE4_COMPONENT_H_

// Scene run by an outside game engine: field of view, work mode, visibility
// without a face ("visiableWithoutFace", as stored templates spell it), avatar
// and head-rotation types, render delay, forced rendering, login time-out,
// configuration and package paths, required abilities, body and hand modes.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_UE4_COMPONENT_PROPERTIES(P)                                  \
    P(float, horizontalFOV, HorizontalFOV, 10.0f)                        \
    P(std::int64_t, workMode, WorkMode, 1)                               \
    P(bool, visiableWithoutFace, VisiableWithoutFace, false)             \
    P(std::int64_t, animojiType, AnimojiType, 0)                         \
    P(std::int64_t, headRotationType, HeadRotationType, 0)               \
    P(std::int64_t, delayRenderFrames, DelayRenderFrames, 0)             \
    P(bool, forceRender, ForceRender, false)                             \
    P(std::int64_t, loginTimeOut, LoginTimeOut, 10)                      \
    P(std::string, configPath, ConfigPath, "")                           \
    P(std::string, pakPath, PakPath, "")                                 \
    P(std::string, exitPakPath, ExitPakPath, "")                         \
    P(bool, isAbilitySlamARNeeded, IsAbilitySlamARNeeded, false)         \
    P(bool, isAbilityFaceTrackNeeded, IsAbilityFaceTrackNeeded, false)   \
    P(bool, isAbilityExpressionNeeded, IsAbilityExpressionNeeded, false) \
    P(bool, isAbilityBodyDriveNeeded, IsAbilityBodyDriveNeeded, false)   \
    P(std::string, halfBodyMode, HalfBodyMode, "FullBodyMode")           \
    P(bool, enableHandMode, EnableHandMode, false)

class ZUFUE4Component : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_UE4_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_UE4_COMPONENT_H_
