#ifndef TEMPLATE_MODEL_ZUF_RECORD_MAKERS_H_
#define TEMPLATE_MODEL_ZUF_RECORD_MAKERS_H_

// New records with given fields, for property defaults that differ from the
// records' own (a unit scale, an identity rotation, a unit viewport).

#include <memory>

#include "template/model/zuf_position.h"
#include "template/model/zuf_quat.h"
#include "template/model/zuf_rect.h"
#include "template/model/zuf_vec3.h"
#include "template/model/zuf_vec4.h"

inline std::shared_ptr<ZUFVec3> ZUFVec3Make(float x, float y, float z) {
    auto v = std::make_shared<ZUFVec3>();
    v->setX(x);
    v->setY(y);
    v->setZ(z);
    return v;
}

inline std::shared_ptr<ZUFVec4> ZUFVec4Make(float x, float y, float z, float w) {
    auto v = std::make_shared<ZUFVec4>();
    v->setX(x);
    v->setY(y);
    v->setZ(z);
    v->setW(w);
    return v;
}

// A position component used as a value; its own defaults are (1, 1, 0).
inline std::shared_ptr<ZUFPosition> ZUFPositionMake(float x, float y, float z) {
    auto p = std::make_shared<ZUFPosition>();
    p->setX(x);
    p->setY(y);
    p->setZ(z);
    return p;
}

inline std::shared_ptr<ZUFQuat> ZUFQuatMake(float w, float x, float y, float z) {
    auto q = std::make_shared<ZUFQuat>();
    q->setW(w);
    q->setX(x);
    q->setY(y);
    q->setZ(z);
    return q;
}

inline std::shared_ptr<ZUFRect> ZUFRectMake(float bottom, float left, float right, float top) {
    auto r = std::make_shared<ZUFRect>();
    r->setBottom(bottom);
    r->setLeft(left);
    r->setRight(right);
    r->setTop(top);
    return r;
}

#endif  // TEMPLATE_MODEL_ZUF_RECORD_MAKERS_H_
