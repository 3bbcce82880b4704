/*
 * Stores only the output texture id, empty when new; unlike ZUFSnapOneShot it has no trigger flag
 * or time step.
 */
#ifndef TEMPLATE_MODEL_ZUF_SNAPSHOT_H_
#define TEMPLATE_MODEL_ZUF_SNAPSHOT_H_

// Snapshots into an output texture id.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_SNAPSHOT_PROPERTIES(P) P(std::string, outTextureId, OutTextureId, "")

class ZUFSnapshot : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_SNAPSHOT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SNAPSHOT_H_
