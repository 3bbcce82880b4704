/*
 * Declares a media component from one property list, with its size and volume effects held as
 * nested objects behind shared pointers.
 */
#ifndef TEMPLATE_MODEL_ZUF_MULTI_MEDIA_H_
#define TEMPLATE_MODEL_ZUF_MULTI_MEDIA_H_

// A media source with fill scale, volume, speed, background fill, image effect,
// size, volume effects and scale mode.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "template/model/zuf_component.h"
#include "template/model/zuf_size.h"
#include "template/model/zuf_volume_effect.h"

// The third argument gives the accessor suffix, so fillScale is written through setFillScale. Most
// numeric modes start at 0, but scaleMode starts at 2, the same start value as in ZUFReplaceItem.
// The volumeEffects vector holds shared pointers: copying the vector copies the pointers only, so
// an effect changed through one copy is changed in the other too.
#define ZUF_MULTI_MEDIA_PROPERTIES(P)                                                  \
    P(float, fillScale, FillScale, 1.0f)                                               \
    P(float, volume, Volume, 1.0f)                                                     \
    P(float, speed, Speed, 1.0f)                                                       \
    P(std::int64_t, backgroundFillMode, BackgroundFillMode, 0)                         \
    P(std::string, backgroundColor, BackgroundColor, "")                               \
    P(bool, fixedBackground, FixedBackground, false)                                   \
    P(std::int64_t, imageEffect, ImageEffect, 0)                                       \
    P(std::shared_ptr<ZUFSize>, size, Size, std::make_shared<ZUFSize>())               \
    P(std::vector<std::shared_ptr<ZUFVolumeEffect>>, volumeEffects, VolumeEffects, {}) \
    P(std::int64_t, scaleMode, ScaleMode, 2)                                           \
    P(std::string, src, Src, "")

class ZUFMultiMedia : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MULTI_MEDIA_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MULTI_MEDIA_H_
