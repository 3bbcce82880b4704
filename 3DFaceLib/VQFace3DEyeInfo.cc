/*
 * Turns pupil offsets into one gaze shared by both eyes and writes it as eye-look weights. Each
 * eye's offset is projected onto its own corner axis, the two results are averaged, shaped and cut
 * to zero inside a dead zone, and the sign then picks which slots receive the magnitude. The
 * landmarks used and the final gaze stay in the object for later reading.
 */
#include "3DFaceLib/VQFace3DEyeInfo.h"

#include "3DFaceLib/VQFace3DPointsStable.h"

namespace {

struct Vec {
    double x, y;
};

Vec Point(const float* points, int i) { return {points[2 * i], points[2 * i + 1]}; }

// Offset u of the pupil along (h) and across (g) the half corner axis a.
void Gaze(Vec a, Vec u, float& h, float& g) {
    // Dividing by the squared half axis makes the result independent of face size: a = (10, 0) and
    // u = (5, 2) give h near 0.5 and g near 0.2. The 0.001 avoids a zero divisor when the corners
    // coincide.
    const double norm = a.x * a.x + a.y * a.y + 0.001;
    h = float((a.x * u.x + a.y * u.y) / norm);
    g = float((a.x * u.y - a.y * u.x) / norm);
}

// The eight eye-look slots of the 52-slot output.
enum Slot {
    kLookDownLeft = 2,
    kLookDownRight = 3,
    kLookUpRight = 14,
    kLookOutRight = 24,
    kLookUpLeft = 25,
    kLookInRight = 26,
    kLookInLeft = 34,
    kLookOutLeft = 45,
};

}  // namespace

VQFace3DEyeInfo::VQFace3DEyeInfo() : pupilPoints(4) {}

void VQFace3DEyeInfo::calPupilPosition(const std::vector<VQFace3D_Point2I>& points) {
    // The highest index read is 54.
    if (points.size() < 55) return;
    pupilPoints = {points[43], points[53], points[44], points[54]};
}

// The upper bound comes before the lower one in each pair; swapped bounds make the dead zone
// empty.
void VQFace3DEyeInfo::getEyeRollInfo(const float* points, float* weights, float hHigh, float hLow, float vHigh,
                                     float vLow, float e1, float e2) {
    if (!points || !weights) return;
    const Vec p35 = Point(points, 35), p39 = Point(points, 39), p43 = Point(points, 43), p44 = Point(points, 44);
    const Vec p45 = Point(points, 45), p49 = Point(points, 49), p53 = Point(points, 53), p54 = Point(points, 54);
    // Corner differences and pupil offsets are taken in float, as the points.
    const Vec a = {float((p39.x - p35.x) / 2), float((p39.y - p35.y) / 2)};
    const Vec u = {float(p44.x - p43.x), float(p44.y - p43.y)};
    const Vec b = {float((p45.x - p49.x) / 2), float((p45.y - p49.y) / 2)};
    const Vec v = {float(p54.x - p53.x), float(p54.y - p53.y)};
    const Vec pupils[4] = {p43, p53, p44, p54};
    pupilPoints.resize(4);
    for (int i = 0; i < 4; ++i) {
        pupilPoints[size_t(i)].x = float(pupils[i].x);
        pupilPoints[size_t(i)].y = float(pupils[i].y);
    }
    float h1, g1, h2, g2;
    Gaze(a, u, h1, g1);
    Gaze(b, v, h2, g2);
    float h = 0.5f * (h1 + h2);
    float w = -0.5f * (g1 + g2);
    VQFace3D_smoothUp(h, 3.f, 1.f, 1.f, 0.f);
    VQFace3D_smoothUp(w, 4.f, 1.f, 1.f, 0.f);
    // The bounds are exclusive and apply to h and w as they stand after VQFace3D_smoothUp.
    if (hLow < h && h < hHigh) h = 0.f;
    if (vLow < w && w < vHigh) w = 0.f;
    const float roll[6] = {0.f, h, w, 0.f, h, w};
    for (int i = 0; i < 6; ++i) eyeRoll[i] = roll[i];
    // The branches below write only four of these slots, so the opposite directions must be
    // cleared first.
    for (int slot : {kLookDownLeft, kLookDownRight, kLookUpRight, kLookOutRight, kLookUpLeft, kLookInRight,
                     kLookInLeft, kLookOutLeft})
        weights[slot] = 0.f;
    // A gaze of h = 0.4 sets out-left and in-right to 0.4, turning both eyes the same way.
    if (h > 0.f) {
        weights[kLookOutLeft] = weights[kLookInRight] = h;
    } else {
        weights[kLookInLeft] = weights[kLookOutRight] = -h;
    }
    if (w >= 0.f) {
        weights[kLookUpRight] = weights[kLookUpLeft] = w;
    } else {
        weights[kLookDownLeft] = weights[kLookDownRight] = -w;
    }
}
