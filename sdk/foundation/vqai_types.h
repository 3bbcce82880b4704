#ifndef SDK_FOUNDATION_VQAI_TYPES_H_
#define SDK_FOUNDATION_VQAI_TYPES_H_

// Plain value types shared by the SDK and its hosts. They live in the global
// namespace because hosts declare and fill them directly; they carry no
// behaviour of their own.

// A point in pixels.
struct VQAIPoint2f {
    float x = 0.0f;
    float y = 0.0f;
};

// Three floats: a point in space, or head-pose angles read as x = pitch,
// y = yaw, z = roll. operator[] reads them as an array of three.
struct VQAIPoint3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

// Four floats: a key point with two extra values, or a box read as x, y, w, h.
struct VQAIPoint4f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// A rectangle: left, top, width, height in pixels.
struct VQAIRect4f {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

#endif  // SDK_FOUNDATION_VQAI_TYPES_H_
