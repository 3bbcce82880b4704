/*
 * Declares a component that stores a grid count and three vectors held through shared pointers.
 */
#ifndef TEMPLATE_MODEL_ZUF_GRID_MESH_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_GRID_MESH_3D_COMPONENT_H_

// Grid mesh: grid count and the eye, centre and up vectors (all (0, 0, 0) at
// first).

#include <cstdint>
#include <memory>

#include "template/model/zuf_component.h"
#include "template/model/zuf_vec3.h"

// Each vector row makes its own object, so changing the default eye in place leaves center and up
// alone. At the defaults eye equals center and up has no length, so they give no viewing direction
// until set.
#define ZUF_GRID_MESH_3D_COMPONENT_PROPERTIES(P)                             \
    P(std::int64_t, gridNum, GridNum, 0)                                     \
    P(std::shared_ptr<ZUFVec3>, eye, Eye, std::make_shared<ZUFVec3>())       \
    P(std::shared_ptr<ZUFVec3>, center, Center, std::make_shared<ZUFVec3>()) \
    P(std::shared_ptr<ZUFVec3>, up, Up, std::make_shared<ZUFVec3>())

class ZUFGridMesh3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_GRID_MESH_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_GRID_MESH_3D_COMPONENT_H_
