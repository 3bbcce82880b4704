/*
 * Repacks an alignment result of up to 256 slots into 94-, 83- and 256-point arrays and computes
 * bounding rectangles from it. kGroups tells where each group's slots start, and
 * FaceShapeGroupCount clamps the shape's own counts before they are used as loop bounds. The
 * extractors send points through PointWriter, which packs them without gaps, so the order of its
 * calls decides the index of each output point. The 83-point visibility conversion then picks its
 * sources by index in the 94-point order.
 */
#include "sdk/detectors/face_shape_converters.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "3DFaceLib/Face94To83Table.h"
#include "3DFaceLib/LandmarkLayouts.h"

namespace vqailib {

namespace {

// The slots of the nine groups add up to 256 without gaps. Both eyebrows use count 1 and both eyes
// count 0, so the two sides of a pair have the same count.
struct GroupLayout {
    int first_slot;
    int slots;
    int count_index;  // into jx_face_shape_t::counts
};

// Slot layout of an alignment result, in FaceShapeGroup order.
constexpr GroupLayout kGroups[kFaceShapeGroupCount] = {
    {0, 16, 1},  {16, 16, 1},  {32, 24, 0},  {56, 24, 0}, {80, 22, 2},
    {102, 72, 3}, {174, 41, 4}, {215, 7, 5}, {222, 34, 6},
};

// Sparse shapes fill fewer slots per group; their 94-point set takes at most
// this many points from the groups it copies whole.
constexpr int kSparseEyebrowPoints = 8;
constexpr int kSparseEyePoints = 8;
constexpr int kSparseMouthPoints = 22;
constexpr int kSparseGroup6Points = 6;

constexpr int kDenseNoseOffsets[13] = {0, 4, 18, 19, 7, 9, 10, 11, 12, 13, 15, 21, 20};
// Differs from the dense list in two places, 8 for 9 and 14 for 13: these are the slots that
// Extract130To94Points replaces with midpoints. The order of the offsets is the output order.
constexpr int kSparseNoseOffsets[13] = {0, 4, 18, 19, 7, 8, 10, 11, 12, 14, 15, 21, 20};
constexpr int kDenseGroup6Offsets[6] = {0, 1, 2, 9, 18, 25};
constexpr int kNoseSlots = 22;

// Appends points and visibility values to caller arrays, one after the other.
class PointWriter {
public:
    PointWriter(float (*points)[2], float* visibility) : points_(points), visibility_(visibility) {}
    // Nothing checks the array bounds here: the caller's arrays must have room for all points put,
    // which the clamped group counts limit.
    void Put(float x, float y, float v) {
        points_[n_][0] = x;
        points_[n_][1] = y;
        visibility_[n_] = v;
        ++n_;
    }
    void PutSlot(const jx_face_shape_t& shape, int slot) {
        Put(shape.points[slot][0], shape.points[slot][1], shape.visibility[slot]);
    }
    // The first `count` points of g (count already within the group).
    void PutGroup(const jx_face_shape_t& shape, FaceShapeGroup g, int count) {
        const int first = kGroups[g].first_slot;
        for (int i = 0; i < count; ++i) {
            PutSlot(shape, first + i);
        }
    }
    // Offsets 0, step, 2 step, ... below the group's count.
    void PutEvery(const jx_face_shape_t& shape, FaceShapeGroup g, int step) {
        const int first = kGroups[g].first_slot;
        const int count = FaceShapeGroupCount(shape, g);
        // With full groups, 16 eyebrow slots at step 2 give 8 points, 24 eye slots at step 3 give
        // 8, and 41 contour slots at step 2 give 21.
        for (int off = 0; off < count; off += step) {
            PutSlot(shape, first + off);
        }
    }

private:
    float (*points_)[2];
    float* visibility_;
    int n_ = 0;
};

// These overloads let BoundingRect serve both plain float pairs and jx_pointf_t.
float PointX(const float (&p)[2]) {
    return p[0];
}
float PointY(const float (&p)[2]) {
    return p[1];
}
float PointX(const jx_pointf_t& p) {
    return p.x;
}
float PointY(const jx_pointf_t& p) {
    return p.y;
}

template <typename Point>
VQAIRect4f BoundingRect(const Point* points, int n) {
    if (!points || n <= 0) {
        return VQAIRect4f{};
    }
    // Starting from the first point, not from zero, keeps the origin out of the result: (2, 5) and
    // (6, 3) give x 2, y 3, width 4, height 2.
    float min_x = PointX(points[0]), max_x = min_x;
    float min_y = PointY(points[0]), max_y = min_y;
    for (int i = 1; i < n; ++i) {
        min_x = std::min(min_x, PointX(points[i]));
        max_x = std::max(max_x, PointX(points[i]));
        min_y = std::min(min_y, PointY(points[i]));
        max_y = std::max(max_y, PointY(points[i]));
    }
    return VQAIRect4f{min_x, min_y, max_x - min_x, max_y - min_y};
}

}  // namespace

int FaceShapeGroupFirstSlot(FaceShapeGroup g) {
    return kGroups[g].first_slot;
}

int FaceShapeGroupCount(const jx_face_shape_t& shape, FaceShapeGroup g) {
    // An eyebrow count of 30 becomes 16 and a negative one 0. Without the clamp, loops over a
    // group would run into the next group's slots or past the arrays.
    return std::min(std::max(shape.counts[kGroups[g].count_index], 0), kGroups[g].slots);
}

VQAIRect4f ComputeMaxRectWithGroup(const jx_face_shape_t& shape, FaceShapeGroup g) {
    return BoundingRect(shape.points + kGroups[g].first_slot, FaceShapeGroupCount(shape, g));
}

void Extract256PointAndVisibility(const jx_face_shape_t& shape, float (*points)[2], float* visibility) {
    if (!points || !visibility) {
        return;
    }
    PointWriter out(points, visibility);
    // A group that is not full moves the later ones forward: with 8 points per eyebrow, the second
    // eyebrow starts at output 8, not 16. Output entries past the last point keep their old
    // values.
    for (int g = 0; g < kFaceShapeGroupCount; ++g) {
        const auto group = static_cast<FaceShapeGroup>(g);
        out.PutGroup(shape, group, FaceShapeGroupCount(shape, group));
    }
}

int Extract130To94Points(const jx_face_shape_t& shape, float (*points)[2], float* visibility) {
    if (!points || !visibility) {
        return 0;
    }
    PointWriter out(points, visibility);
    // At full counts the output holds eyebrows at 0 to 15, eyes 16 to 31, nose 32 to 44, mouth 45
    // to 66, contour 67 to 87 and group 6 at 88 to 93. Extract256To94Points keeps the same order,
    // so later steps can index either result alike.
    for (FaceShapeGroup g : {kFaceShapeEyebrow1, kFaceShapeEyebrow2}) {
        out.PutGroup(shape, g, std::min(FaceShapeGroupCount(shape, g), kSparseEyebrowPoints));
    }
    for (FaceShapeGroup g : {kFaceShapeEye1, kFaceShapeEye2}) {
        out.PutGroup(shape, g, std::min(FaceShapeGroupCount(shape, g), kSparseEyePoints));
    }
    // The sparse nose has no points between its pairs 8-9 and 13-14: their
    // midpoints stand in, with the first point's visibility.
    float nose[kNoseSlots][2];
    // The shape is const, so the midpoints go into a copy. The literal 80 here and below is the
    // nose's first slot in kGroups and has to change with it.
    std::copy(&shape.points[80][0], &shape.points[80][0] + 2 * kNoseSlots, &nose[0][0]);
    for (int axis = 0; axis < 2; ++axis) {
        // Only 8 and 14 are overwritten: x values of 10 in slot 8 and 14 in slot 9 give 12 in slot
        // 8.
        nose[8][axis] = (nose[8][axis] + nose[9][axis]) * 0.5f;
        nose[14][axis] = (nose[14][axis] + nose[13][axis]) * 0.5f;
    }
    for (int off : kSparseNoseOffsets) {
        out.Put(nose[off][0], nose[off][1], shape.visibility[80 + off]);
    }
    out.PutGroup(shape, kFaceShapeMouth, std::min(FaceShapeGroupCount(shape, kFaceShapeMouth), kSparseMouthPoints));
    out.PutEvery(shape, kFaceShapeContour, 2);
    out.PutGroup(shape, kFaceShapeGroup6, std::min(FaceShapeGroupCount(shape, kFaceShapeGroup6), kSparseGroup6Points));
    return 0;
}

int Extract256To94Points(const jx_face_shape_t& shape, float (*points)[2], float* visibility) {
    if (!points || !visibility) {
        return 0;
    }
    PointWriter out(points, visibility);
    // The clamped eyebrow count (at most 16) gives at most 8 points a group.
    out.PutEvery(shape, kFaceShapeEyebrow1, 2);
    out.PutEvery(shape, kFaceShapeEyebrow2, 2);
    out.PutEvery(shape, kFaceShapeEye1, 3);
    out.PutEvery(shape, kFaceShapeEye2, 3);
    // The nose gives 13 points whatever its count says, so the indices after it do not depend on
    // that count.
    for (int off : kDenseNoseOffsets) {
        out.PutSlot(shape, kGroups[kFaceShapeNose].first_slot + off);
    }
    const int mouth = FaceShapeGroupCount(shape, kFaceShapeMouth);
    for (int off = 0; off < mouth; off += 3) {
        // A full mouth of 72 slots has 24 offsets at step 3; leaving out these two gives 22, the
        // number the sparse mouth gives.
        if (off != 36 && off != 54) {
            out.PutSlot(shape, kGroups[kFaceShapeMouth].first_slot + off);
        }
    }
    out.PutEvery(shape, kFaceShapeContour, 2);
    const int group6 = FaceShapeGroupCount(shape, kFaceShapeGroup6);
    for (int off : kDenseGroup6Offsets) {
        // With a count of 20, offset 25 is skipped and five points are written.
        if (off < group6) {
            out.PutSlot(shape, kGroups[kFaceShapeGroup6].first_slot + off);
        }
    }
    return 0;
}

// dense has to agree with how the shape was filled: the dense reading takes every third eye point,
// the sparse one the first eight in a row.
void Extract94PointAndVisibility(const jx_face_shape_t& shape, float (*points)[2], float* visibility, bool dense) {
    if (dense) {
        Extract256To94Points(shape, points, visibility);
    } else {
        Extract130To94Points(shape, points, visibility);
    }
}

void JexaFaceShapeApplyTransform(jx_face_shape_t* shape, const VQAffineTransform& t) {
    if (!shape) {
        return;
    }
    // Goes group by group so that just the slots within each count move; those beyond it keep
    // their values.
    for (int g = 0; g < kFaceShapeGroupCount; ++g) {
        const auto group = static_cast<FaceShapeGroup>(g);
        VQAIPointsApplyTransform(shape->points + kGroups[g].first_slot,
                                 static_cast<size_t>(FaceShapeGroupCount(*shape, group)), t);
    }
}

VQAIRect4f ComputeMaxRectWithPoints(const jx_pointf_t* points, int n) {
    return BoundingRect(points, n);
}

VQAIRect4f ComputeMaxRectWithPoints(const float (*points)[2], int n) {
    return BoundingRect(points, n);
}

VQAIRect4f ComputeMaxRectWithRects(const VQAIRect4f* rects, int n) {
    if (!rects || n <= 0) {
        return VQAIRect4f{};
    }
    float min_x = rects[0].x, min_y = rects[0].y;
    // The union works on right and bottom edges, not on sizes: {0, 0, 4, 4} and {2, 3, 5, 2} reach
    // to 7 and 5 and give {0, 0, 7, 5}.
    float max_x = rects[0].x + rects[0].w, max_y = rects[0].y + rects[0].h;
    for (int i = 1; i < n; ++i) {
        min_x = std::min(min_x, rects[i].x);
        min_y = std::min(min_y, rects[i].y);
        max_x = std::max(max_x, rects[i].x + rects[i].w);
        max_y = std::max(max_y, rects[i].y + rects[i].h);
    }
    return VQAIRect4f{min_x, min_y, max_x - min_x, max_y - min_y};
}

VQAIRect4f ComputeMaxRectWithShape(const jx_face_shape_t* shape) {
    if (!shape) {
        return VQAIRect4f{};
    }
    const VQAIRect4f rects[8] = {
        ComputeMaxRectWithGroup(*shape, kFaceShapeContour),  ComputeMaxRectWithGroup(*shape, kFaceShapeGroup5),
        ComputeMaxRectWithGroup(*shape, kFaceShapeEye1),     ComputeMaxRectWithGroup(*shape, kFaceShapeEye2),
        ComputeMaxRectWithGroup(*shape, kFaceShapeEyebrow1), ComputeMaxRectWithGroup(*shape, kFaceShapeEyebrow2),
        ComputeMaxRectWithGroup(*shape, kFaceShapeMouth),    ComputeMaxRectWithGroup(*shape, kFaceShapeNose),
    };
    return ComputeMaxRectWithRects(rects, 8);
}

jx_rect_t TruncateRectToJX(const VQAIRect4f& r) {
    auto trunc = [](float v) -> int32_t {
        // Only NaN differs from itself. It and values outside the int range are caught first
        // because converting them to an integer is undefined.
        if (!(v == v)) {
            return 0;
        }
        // 2^31 is the first float beyond the int range.
        if (v >= 2147483648.0f) {
            return std::numeric_limits<int32_t>::max();
        }
        if (v <= -2147483648.0f) {
            return std::numeric_limits<int32_t>::min();
        }
        // Cuts toward zero, so 3.9 gives 3 and -1.5 gives -1. Position and size are cut
        // separately: x 1.9 with width 2.9 ends at 3, not 4.
        return static_cast<int32_t>(v);
    };
    return jx_rect_t{trunc(r.x), trunc(r.y), trunc(r.w), trunc(r.h)};
}

VQAIRect4f JXRectToRect4f(const jx_rect_t& r) {
    // Coordinates beyond 2^24 may be rounded, as a float cannot hold every integer above that.
    return VQAIRect4f{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                      static_cast<float>(r.height)};
}

}  // namespace vqailib

void VQAITransJX2Facepp90V2(const float* points94, float* points83) {
    cvt94PtsTo83Pts(points94, points83);
}

void VQAITransJX2FaceppVis90V2(const float* visibility94, float* visibility83) {
    for (int k = 0; k < 83; ++k) {
        // Each table row names the source indices and how to combine them. The arrays must not
        // overlap, since a source may be read again after earlier outputs are written.
        const Face83Source& s = kFace94To83[k];
        const float* v = visibility94;
        switch (s.kind) {
            case Face83Source::kCopy:
                visibility83[k] = v[s.a];
                break;
            case Face83Source::kMid:
                visibility83[k] = getMiddleFloat(v, s.a, s.b);
                break;
            case Face83Source::kMean:
                visibility83[k] = getArrayMiddleFloat(v, s.a, s.b);
                break;
            case Face83Source::kWeighted:
                visibility83[k] = static_cast<float>(s.wa * v[s.a] + s.wb * v[s.b] + s.wc * v[s.c]);
                break;
        }
    }
}

void getArrayMiddleV2(const float* points, int first, int last, float* x, float* y) {
    // An empty range is answered here with (0, 0) and does not reach the library.
    if (last < first) {
        *x = 0.0f;
        *y = 0.0f;
        return;
    }
    VQFace3D_getArrayMiddleV2(points, first, last, *x, *y);
}

void getMiddleV2(const float* points, int a, int b, float* x, float* y) {
    VQFace3D_getMiddleV2(points, a, b, *x, *y);
}

void adjustEyeFeatureV2(float* points83) {
    VQFace3D_adjustEyeFeatureV2(points83);
}

float getMiddleFloat(const float* values, int a, int b) {
    return (values[a] + values[b]) * 0.5f;
}

float getArrayMiddleFloat(const float* values, int first, int last) {
    // Also keeps the division below from dividing by zero when last is first - 1.
    if (last < first) {
        return 0.0f;
    }
    float sum = 0.0f;
    for (int i = first; i <= last; ++i) {
        sum += values[i];
    }
    // Both ends are included, hence the + 1: values 0.2, 0.4 and 0.9 at indices 2 to 4 give 1.5 /
    // 3 = 0.5.
    return sum / static_cast<float>(last - first + 1);
}
