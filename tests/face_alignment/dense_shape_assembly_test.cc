/*
 * Checks how 117 sparse face points become a 158-point dense shape, and how both are merged into
 * the full layout of 221 points and 256 visibilities. Densifying interpolates along closed loops
 * of sparse points and averages visibilities separately. Assembly then copies ranges from the
 * dense and the sparse shape into fixed slots. The engine supplies two settings: its mode decides
 * whether dense positions are computed or kept as given, and its merge mode decides how the inner
 * loop of slots 138 to 173 is built.
 */
#include "face_alignment/dense_shape_assembly.h"

#include <gtest/gtest.h>

#include "face_alignment/jx_face_alignment.h"
#include "support/face_shapes.h"

using nimbo_test::SyntheticSparseShape;

namespace {

using Points = std::vector<cv::Point2f>;

// The tolerance absorbs rounding in the thirds; the label and index identify the failing slot when
// many are checked in a row.
void ExpectPointNear(const cv::Point2f& a, const cv::Point2f& b, const char* what, int index) {
    EXPECT_NEAR(a.x, b.x, 1e-4) << what << " " << index;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what << " " << index;
}

// Visibilities that tell the sparse points apart.
std::vector<float> SparseVisibility() {
    std::vector<float> v(117);
    // Values cycle through 0.0 to 0.9, so neighbouring points differ and a source index off by one
    // shows up.
    for (int i = 0; i < 117; ++i) {
        v[i] = (i % 10) / 10.0f;
    }
    return v;
}

class DenseShapeAssemblyTest : public ::testing::Test {
protected:
    // No network is loaded; the mode and merge mode are the engine settings these tests vary. Each
    // test gets a fresh engine, so a mode set in one does not leak into the next.
    JXFaceAlignment engine{{}};
    const Points sparse = SyntheticSparseShape();
    const std::vector<float> sparse_visibility = SparseVisibility();
};

TEST_F(DenseShapeAssemblyTest, DensifyInterpolatesTheSparseLoops) {
    Points dense(158);
    std::vector<float> v;
    DensifySparseShape(engine, sparse, sparse_visibility, dense, v);
    ASSERT_EQ(dense.size(), 158u);
    ASSERT_EQ(v.size(), 158u);
    // Halves, thirds and the closing step of each loop.
    ExpectPointNear(dense[0], sparse[0], "D1", 0);
    // The first loop has 8 sparse points and 16 dense ones. Slot 15 lies halfway between the last
    // point, 7, and the first, 0, which closes the loop.
    ExpectPointNear(dense[15], (sparse[7] + sparse[0]) * 0.5f, "D1", 15);
    ExpectPointNear(dense[33], sparse[16] * (2.0f / 3) + sparse[17] * (1.0f / 3), "D3", 33);
    ExpectPointNear(dense[79], sparse[31] * (1.0f / 3) + sparse[24] * (2.0f / 3), "D4", 79);
    ExpectPointNear(dense[115], sparse[65] * (1.0f / 3) + sparse[54] * (2.0f / 3), "D5", 115);
    // The inner loop's end points are the outer loop's.
    EXPECT_EQ(dense[116], sparse[54]);
    EXPECT_EQ(dense[134], sparse[60]);
    ExpectPointNear(dense[133], sparse[70] * (1.0f / 3) + sparse[60] * (2.0f / 3), "D5 inner", 133);
    // Centres weigh points 44 and 56 twice; their visibilities are plain means.
    ExpectPointNear(dense[152], (dense[32] + 2.0f * dense[44] + dense[50]) / 4.0f, "D6", 152);
    ExpectPointNear(dense[153], (2.0f * dense[56] + dense[68] + dense[74]) / 4.0f, "D6", 153);
    ExpectPointNear(dense[157], (dense[153] + dense[56]) / 2.0f, "D6", 157);
    EXPECT_FLOAT_EQ(v[152], (v[32] + v[38] + v[44] + v[50]) / 4.0f);
    EXPECT_FLOAT_EQ(v[153], (v[56] + v[62] + v[68] + v[74]) / 4.0f);
    // With the fixture values this is (0.0 + 0.1) / 2 = 0.05.
    EXPECT_FLOAT_EQ(v[1], (sparse_visibility[0] + sparse_visibility[1]) / 2.0f);

    // Mode 2 leaves the positions alone and still writes the visibilities.
    JXFaceAlignmentTestAccess::SetMode(engine, 2);
    // A marker position far from any interpolated result makes a single overwritten slot visible.
    const Points untouched(158, cv::Point2f(-1.0f, -2.0f));
    Points given = untouched;
    std::vector<float> v2;
    DensifySparseShape(engine, sparse, sparse_visibility, given, v2);
    EXPECT_EQ(given, untouched);
    EXPECT_EQ(v2, v);
}

TEST_F(DenseShapeAssemblyTest, AssemblyFillsTheFullLayout) {
    for (int merge : {1, 2}) {
        SCOPED_TRACE(merge);
        ASSERT_EQ(engine.SetMergeMode(merge), 0);
        Points derived(158);
        Points points = sparse;
        std::vector<float> v = sparse_visibility;
        AssembleFullShape(engine, derived, points, v);
        ASSERT_EQ(points.size(), 221u);
        ASSERT_EQ(v.size(), 256u);
        // Densifying the same input again gives the reference: its positions must equal what
        // assembly left in derived, and its visibilities dv explain the slots checked below.
        std::vector<float> dv;
        Points check(158);
        DensifySparseShape(engine, sparse, sparse_visibility, check, dv);
        EXPECT_EQ(derived, check);
        for (int i = 0; i < 80; ++i) {
            EXPECT_EQ(points[i], derived[i]) << i;
        }
        // Slots 80 to 101 bypass the dense shape and take sparse points 32 to 53 directly, which
        // shifts the dense points that follow by 22.
        for (int i = 0; i < 22; ++i) {
            EXPECT_EQ(points[80 + i], sparse[32 + i]) << i;
            EXPECT_EQ(v[80 + i], sparse_visibility[32 + i]) << i;
        }
        for (int i = 0; i < 41; ++i) {
            EXPECT_EQ(points[174 + i], sparse[76 + i]) << i;
            EXPECT_EQ(v[174 + i], sparse_visibility[76 + i]) << i;
        }
        // Slot 102 takes dense entry 80 and slot 173 takes entry 151. Visibilities follow this
        // rule in both merge modes, even where mode 2 takes positions from elsewhere.
        for (int i = 102; i < 174; ++i) {
            EXPECT_EQ(v[i], dv[i - 22]) << i;
        }
        // Visibility has more slots than there are points: the last point is 220, so slot 221 and
        // those after it have no position.
        for (int i = 215; i < 222; ++i) {
            EXPECT_EQ(v[i], 1.0f) << i;
        }
        EXPECT_EQ(v[222], dv[152]);
        EXPECT_EQ(v[223], dv[153]);
        // The two centre visibilities are repeated in blocks of 16, slots 224 to 239 and 240 to
        // 255, which fill the array to its end.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(v[224 + i], dv[152]);
            EXPECT_EQ(v[240 + i], dv[153]);
        }
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(points[215 + i], derived[152 + i]) << i;
        }
        if (merge == 1) {
            for (int i = 102; i < 174; ++i) {
                EXPECT_EQ(points[i], derived[i - 22]) << i;
            }
            continue;
        }
        // Merge mode 2: the outer loop from the dense shape, the inner loop
        // through 12 anchors with thirds between them.
        for (int i = 102; i < 138; ++i) {
            EXPECT_EQ(points[i], derived[i - 22]) << i;
        }
        // Entries 116 and 134 of the dense shape are the loop's two end points; the other ten
        // anchors come straight from the sparse shape.
        const cv::Point2f anchors[12] = {derived[116], sparse[66], sparse[67], sparse[68], sparse[69], sparse[70],
                                         derived[134], sparse[71], sparse[72], sparse[73], sparse[74], sparse[75]};
        for (int a = 0; a < 12; ++a) {
            // The modulo closes the loop: after anchor 11 the thirds run back towards anchor 0,
            // filling slots 172 and 173.
            const cv::Point2f& next = anchors[(a + 1) % 12];
            EXPECT_EQ(points[138 + 3 * a], anchors[a]) << a;
            ExpectPointNear(points[139 + 3 * a], anchors[a] * (2.0f / 3) + next * (1.0f / 3), "merged", a);
            ExpectPointNear(points[140 + 3 * a], anchors[a] * (1.0f / 3) + next * (2.0f / 3), "merged", a);
        }
    }
}

TEST_F(DenseShapeAssemblyTest, DenseModeKeepsTheNetworkPositions) {
    JXFaceAlignmentTestAccess::SetMode(engine, 2);
    Points dense(158);
    for (int i = 0; i < 158; ++i) {
        // These positions could not come from interpolating the sparse shape, so finding them in
        // the result proves they were kept.
        dense[i] = cv::Point2f(1000.0f + i, 2000.0f - i);
    }
    const Points network = dense;
    Points points = sparse;
    std::vector<float> v = sparse_visibility;
    AssembleFullShape(engine, dense, points, v);
    EXPECT_EQ(dense, network);
    ASSERT_EQ(points.size(), 221u);
    for (int i = 0; i < 80; ++i) {
        EXPECT_EQ(points[i], network[i]) << i;
    }
    // The inner loop is taken from the network's points here as well, with the same shift of 22.
    for (int i = 102; i < 174; ++i) {
        EXPECT_EQ(points[i], network[i - 22]) << i;
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(points[215 + i], network[152 + i]) << i;
    }
}

TEST_F(DenseShapeAssemblyTest, CollapsedSparseShapeGivesCollapsedDenseShape) {
    // The coordinates and the visibility 0.5 are exact in binary, and the comparisons are exact,
    // so interpolation weights that did not sum to one would show up.
    const cv::Point2f p(12.5f, -3.25f);
    Points dense(158);
    std::vector<float> v;
    DensifySparseShape(engine, Points(117, p), std::vector<float>(117, 0.5f), dense, v);
    for (int i = 0; i < 158; ++i) {
        EXPECT_EQ(dense[i], p) << i;
        EXPECT_EQ(v[i], 0.5f) << i;
    }
}

}  // namespace
