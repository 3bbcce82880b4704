/*
 * Declares a particle component from one property list; its textures, material and source
 * positions are plain path strings, so the component refers to these resources without owning
 * them.
 */
#ifndef TEMPLATE_MODEL_ZUF_PARTICLE_H_
#define TEMPLATE_MODEL_ZUF_PARTICLE_H_

// Particle effect: trigger type (by name), material, trigger description (JSON
// text, kept unparsed), textures, background, source positions, input render
// target, colour reference and trigger time (-1 for none).

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"
#include "template/model/zuf_string_converters.h"

// Only triggerType has a converter: it is an integer in memory and a name in JSON. The triggerJson
// property is an ordinary string, so its content is nested as quoted text, not as a JSON object,
// and a reader has to parse it separately. Since triggerTime starts at -1, a time of 0 stays
// distinct from no time.
#define ZUF_PARTICLE_PROPERTIES(P)                                                                                \
    P(std::int64_t, triggerType, TriggerType, 0, jsonmodel::convertWith<ZUFParticleTriggerTypeStringConverter>()) \
    P(std::string, materialPath, MaterialPath, "")                                                                \
    P(std::string, triggerJson, TriggerJson, "")                                                                  \
    P(std::string, texturePath, TexturePath, "")                                                                  \
    P(std::string, colorTexturePath, ColorTexturePath, "")                                                        \
    P(std::string, backgroundTexturePath, BackgroundTexturePath, "")                                              \
    P(std::string, backgroundPath, BackgroundPath, "")                                                            \
    P(std::string, sourcePositionPath, SourcePositionPath, "")                                                    \
    P(std::string, inputRenderTarget, InputRenderTarget, "")                                                      \
    P(bool, useColorReference, UseColorReference, false)                                                          \
    P(std::int64_t, triggerTime, TriggerTime, -1)

class ZUFParticle : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_PARTICLE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_PARTICLE_H_
