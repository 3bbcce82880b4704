/*
 * Holds one float for each facial adjustment as component properties, with no limits given in the
 * table.
 */
#ifndef TEMPLATE_MODEL_ZUF_STRETCH_H_
#define TEMPLATE_MODEL_ZUF_STRETCH_H_

// Per-feature stretch strengths of the face.

#include "template/model/zuf_component.h"

// Every strength starts at 0, so a new object and one decoded from an archive lacking these rows
// agree. The row name is also the stored name, which makes odd capitals such as foreHead part of
// the data format; keep them when editing.
#define ZUF_STRETCH_PROPERTIES(P)                 \
    P(float, basicFace, BasicFace, 0.0f)          \
    P(float, vFace, VFace, 0.0f)                  \
    P(float, chin, Chin, 0.0f)                    \
    P(float, thinFace, ThinFace, 0.0f)            \
    P(float, shortFace, ShortFace, 0.0f)          \
    P(float, cheekboneThin, CheekboneThin, 0.0f)  \
    P(float, enlargeEye, EnlargeEye, 0.0f)        \
    P(float, noseSize, NoseSize, 0.0f)            \
    P(float, foreHead, ForeHead, 0.0f)            \
    P(float, eyeDistance, EyeDistance, 0.0f)      \
    P(float, eyeAngle, EyeAngle, 0.0f)            \
    P(float, noseWing, NoseWing, 0.0f)            \
    P(float, noseHeight, NoseHeight, 0.0f)        \
    P(float, mouthSize, MouthSize, 0.0f)          \
    P(float, mouthWidth, MouthWidth, 0.0f)        \
    P(float, mouthHeight, MouthHeight, 0.0f)      \
    P(float, mouthPosition, MouthPosition, 0.0f)

class ZUFStretch : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_STRETCH_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_STRETCH_H_
