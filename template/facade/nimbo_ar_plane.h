#ifndef TEMPLATE_FACADE_NIMBO_AR_PLANE_H_
#define TEMPLATE_FACADE_NIMBO_AR_PLANE_H_

// A plane found by augmented-reality tracking: a point on it and its normal.

#include "platform/foundation/ns_object.h"
#include "platform/scenekit/scn_vector.h"

class NimboARPlane : public NSObject {
public:
    SCNVector3 arbitraryPoint() const { return arbitraryPoint_; }
    void setArbitraryPoint(SCNVector3 arbitraryPoint) { arbitraryPoint_ = arbitraryPoint; }
    SCNVector3 normal() const { return normal_; }
    void setNormal(SCNVector3 normal) { normal_ = normal; }

private:
    SCNVector3 arbitraryPoint_;
    SCNVector3 normal_;
};

#endif  // TEMPLATE_FACADE_NIMBO_AR_PLANE_H_
