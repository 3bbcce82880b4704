/*
 * Declares a component that holds the settings of an expression transfer and does no transfer work
 * itself. One property list feeds both the class and its definition, so a property is added or
 * removed in a single place.
 */
#ifndef TEMPLATE_MODEL_ZUF_EXPRESSION_TRANSFER_H_
#define TEMPLATE_MODEL_ZUF_EXPRESSION_TRANSFER_H_

// Expression transfer from an image or a video: resources, image and drive
// sources, vertical crop and an effect switch.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "template/model/zuf_component.h"

// inputResources starts as an empty JSON array, not null, so it is already an array before
// anything is loaded. The type fields are plain integers with no name converter, and cropY starts
// at 0.5.
#define ZUF_EXPRESSION_TRANSFER_PROPERTIES(P)                                                             \
    P(std::string, resourcePath, ResourcePath, "")                                                        \
    P(nlohmann::json, inputResources, InputResources, nlohmann::json::array(), jsonmodel::stringArray())  \
    P(std::int64_t, imageType, ImageType, 0)                                                              \
    P(std::string, originImagePath, OriginImagePath, "")                                                  \
    P(std::string, userSelectImagePath, UserSelectImagePath, "")                                          \
    P(std::int64_t, driveType, DriveType, 0)                                                              \
    P(std::string, driveVideoPath, DriveVideoPath, "")                                                    \
    P(float, cropY, CropY, 0.5f)                                                                          \
    P(bool, isEffectEnable, IsEffectEnable, false)

class ZUFExpressionTransfer : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_EXPRESSION_TRANSFER_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_EXPRESSION_TRANSFER_H_
