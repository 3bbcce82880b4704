#ifndef PLATFORM_SCENEKIT_SCN_VECTOR_H_
#define PLATFORM_SCENEKIT_SCN_VECTOR_H_

// Stand-in for the platform's 3D scene records: plain floats, no behaviour.

struct SCNVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Sixteen floats, m11 to m44 in that order.
struct SCNMatrix4 {
    float m11 = 0.0f, m12 = 0.0f, m13 = 0.0f, m14 = 0.0f;
    float m21 = 0.0f, m22 = 0.0f, m23 = 0.0f, m24 = 0.0f;
    float m31 = 0.0f, m32 = 0.0f, m33 = 0.0f, m34 = 0.0f;
    float m41 = 0.0f, m42 = 0.0f, m43 = 0.0f, m44 = 0.0f;
};

#endif  // PLATFORM_SCENEKIT_SCN_VECTOR_H_
