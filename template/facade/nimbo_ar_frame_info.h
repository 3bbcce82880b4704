/*
 * Holds two matrices and a plane list behind plain accessors. A host that reuses one object must
 * set all three for each frame, or values of the earlier frame remain beside the new ones.
 */
#ifndef TEMPLATE_FACADE_NIMBO_AR_FRAME_INFO_H_
#define TEMPLATE_FACADE_NIMBO_AR_FRAME_INFO_H_

// Camera and projection of one augmented-reality frame and the planes seen.
// The matrices are all zero until set.

#include <utility>

#include "platform/foundation/ns_object.h"
#include "platform/scenekit/scn_vector.h"
#include "template/facade/nimbo_facade_types.h"

class NimboARFrameInfo : public NSObject {
public:
    // An all-zero matrix is not the identity: it sends every point to zero and has no inverse.
    const SCNMatrix4& cameraModelMatrix() const { return cameraModelMatrix_; }
    void setCameraModelMatrix(const SCNMatrix4& cameraModelMatrix) { cameraModelMatrix_ = cameraModelMatrix; }
    const SCNMatrix4& projectionMatrix() const { return projectionMatrix_; }
    void setProjectionMatrix(const SCNMatrix4& projectionMatrix) { projectionMatrix_ = projectionMatrix; }
    // Nil until set, so test the handle before walking the planes.
    const NimboArray& planeList() const { return planeList_; }
    void setPlaneList(NimboArray planeList) { planeList_ = std::move(planeList); }

private:
    SCNMatrix4 cameraModelMatrix_;
    SCNMatrix4 projectionMatrix_;
    NimboArray planeList_;
};

#endif  // TEMPLATE_FACADE_NIMBO_AR_FRAME_INFO_H_
