/*
 * Declares a component that keeps two mode switches, a set of reshaping strengths and the pinch
 * rows in one flat property list. The class and its definition both expand that list, so they
 * agree on names, types, order and defaults. It holds values only; no reshaping is computed here.
 */
#ifndef TEMPLATE_MODEL_ZUF_FACIAL_REFORM_H_
#define TEMPLATE_MODEL_ZUF_FACIAL_REFORM_H_

// Face reshaping in one component: the stretch strengths and the pinch points
// and state, with mode switches and a few more strengths. A class of its own,
// not a stretch or pinch component: its keys come in its own order, the pinch
// rows being those of ZUFPinchFace.

#include <string>

#include "template/model/zuf_component.h"
#include "template/model/zuf_pinch_face.h"

// ZUF_PINCH_FACE_PROPERTIES(P) stands without a P(...) of its own because it expands to whole rows
// through the same P. They land between basicFaceEyelarge and reformSubType. A row added to that
// macro therefore appears here too, and its name must not repeat one already in this list. Both
// switches start false and the strengths written out here start at 0.
#define ZUF_FACIAL_REFORM_PROPERTIES(P)                                        \
    P(bool, stretchEnabled, StretchEnabled, false)                             \
    P(bool, pinchFaceEnabled, PinchFaceEnabled, false)                         \
    P(float, overallFactor, OverallFactor, 0.0f)                               \
    P(float, basicFace, BasicFace, 0.0f)                                       \
    P(float, vFace, VFace, 0.0f)                                               \
    P(float, chin, Chin, 0.0f)                                                 \
    P(float, thinFace, ThinFace, 0.0f)                                         \
    P(float, cheekboneThin, CheekboneThin, 0.0f)                               \
    P(float, enlargeEye, EnlargeEye, 0.0f)                                     \
    P(float, noseSize, NoseSize, 0.0f)                                         \
    P(float, foreHead, ForeHead, 0.0f)                                         \
    P(float, eyeDistance, EyeDistance, 0.0f)                                   \
    P(float, eyeAngle, EyeAngle, 0.0f)                                         \
    P(float, noseWing, NoseWing, 0.0f)                                         \
    P(float, noseHeight, NoseHeight, 0.0f)                                     \
    P(float, mouthSize, MouthSize, 0.0f)                                       \
    P(float, mouthWidth, MouthWidth, 0.0f)                                     \
    P(float, mouthHeight, MouthHeight, 0.0f)                                   \
    P(float, mouthPosition, MouthPosition, 0.0f)                               \
    P(float, facejaw, Facejaw, 0.0f)                                           \
    P(float, shortFace, ShortFace, 0.0f)                                       \
    P(float, longNose, LongNose, 0.0f)                                         \
    P(float, qfoface, Qfoface, 0.0f)                                           \
    P(float, basicFaceEyelarge, BasicFaceEyelarge, 0.0f)                       \
    ZUF_PINCH_FACE_PROPERTIES(P)                                               \
    P(std::string, reformSubType, ReformSubType, "")

// Only the row macro is shared with ZUFPinchFace, so code that takes a ZUFPinchFace does not
// accept this type.
class ZUFFacialReform : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_FACIAL_REFORM_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_FACIAL_REFORM_H_
