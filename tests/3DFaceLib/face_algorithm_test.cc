/*
 * Tests the parts of FaceAlgorithm that work without a loaded bundle: name tables, blendshape
 * selection, smoothing settings and the helpers that read vertices from a matrix. For the
 * selection tests, synthetic matrices go straight into public members, and their values encode the
 * source column, so one element shows where a column came from. A selection yields a masked copy
 * of full width and, on a rebuild, packed copies holding just the enabled columns; the tests check
 * which of these a call changes and that a refused call changes none.
 */
#include "3DFaceLib/FaceAlgorithm.h"

#include <gtest/gtest.h>

#include <string>

#include "3DFaceLib/FaceAlgorithmTables.h"
#include "3DFaceLib/VQFace3DPointsStable.h"

namespace {

// rows x cols, column c holding c + 1 (plus a small row offset).
cv::Mat SelectionColumns(int rows, int cols, float scale = 1.f) {
    // Row 0 of column 40 at scale 100 holds 4100. The scale tells the source matrices apart, and
    // since c + 1 is at least 1 no column starts out as zero, which ColumnIsZero relies on.
    cv::Mat m(rows, cols, CV_32F);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) m.at<float>(r, c) = scale * (float(c) + 1.f + 0.01f * float(r));
    return m;
}

bool ColumnIsZero(const cv::Mat& m, int c) { return cv::countNonZero(m.col(c)) == 0; }

// A V1-shaped object: 52 profile columns, two identity columns.
void GiveV1Profile(FaceAlgorithm& f) {
    f.blenshape_Mat_profile = SelectionColumns(6, 52);
    // Negative values mark identity columns, so they stand out from blendshape columns in the
    // joint matrix.
    f.normalised_pca_basis_ROI_profile = SelectionColumns(6, 2, -1.f);
}

// A V3-shaped object: 46 profile and basis columns, a 52-column apple profile.
void GiveV3Profile(FaceAlgorithm& f) {
    f.blenshape_Mat_profile = SelectionColumns(6, 46);
    // The profile counts in ones, this matrix in hundreds and the basis in tens, so a value names
    // its source.
    f.apple_blendshape_profile = SelectionColumns(6, 52, 100.f);
    f.blendshape_basis = SelectionColumns(9, 46, 10.f);
    f.normalised_pca_basis_ROI_profile = SelectionColumns(6, 2, -1.f);
}

TEST(FaceAlgorithmTest, ConstructionFillsTheNameTables) {
    FaceAlgorithm f;
    ASSERT_EQ(f.blendshape_names.size(), 52u);
    EXPECT_EQ(f.blendshape_names[0], "browInnerUp");
    EXPECT_EQ(f.blendshape_names[51], "eyeWideRight");
    ASSERT_EQ(f.v3_index_to_slot.size(), 46u);
    // Component 0 maps to slot 22 and component 42 to slot 4; the retargeting moves weights along
    // the same pairs.
    EXPECT_EQ(f.v3_index_to_slot[0], 22);
    EXPECT_EQ(f.v3_index_to_slot[42], 4);
    EXPECT_EQ(f.version, "4.1.5.4");
    EXPECT_EQ(f.commit_time, "2022-03-08.11");
    EXPECT_EQ(f.expression_level, 1);
    EXPECT_TRUE(f.mean.empty());

    // Exported tables keep their published quirks.
    EXPECT_STREQ(blendshape_name_enable_key[37], "mouthPucker");
    EXPECT_STREQ(blendshape_name_enable_key[39], "mouthClose");
    EXPECT_EQ(Select_Face_ID_P[37], 72);
    EXPECT_EQ(MouthRigons[19], 0);
    // These are the start values. The orthographic fit writes 0 to left, so they hold only until
    // such a fit runs in the same process.
    EXPECT_EQ(Global_params.left, -1.f);
    EXPECT_EQ(Global_params.top, 1.f);
    EXPECT_EQ(Global_params.rotation[3], 1.f);
    int apple_columns = 0, column_table = 0;
    for (const VQFace3DComponentRecord& record : kVQFace3DComponentTable) {
        apple_columns += record.apple_slot >= 0;
        column_table += record.in_column_table;
        // Each component's slot must lead back to a V3 index, or the mapping could not be
        // inverted.
        EXPECT_EQ(kVQFace3DSlotTable[record.slot].v3_index >= 0, true);
    }
    EXPECT_EQ(apple_columns, 20);
    EXPECT_EQ(column_table, 40);
}

TEST(FaceAlgorithmTest, EmptyRequestSelectsEverySlotButTheFixedZeroOnes) {
    FaceAlgorithm f;
    GiveV1Profile(f);
    ASSERT_TRUE(f.SetBlendshapeNames({}, true));
    // Of 52 slots, 38 stay enabled, which leaves 14 fixed to zero.
    EXPECT_EQ(f.enabled_blendshapes.size(), 38u);
    EXPECT_TRUE(std::is_sorted(f.enabled_blendshapes.begin(), f.enabled_blendshapes.end()));
    EXPECT_EQ(f.blenshape_profile_enabled.cols, 38);
    // The joint matrices put the two identity columns first: 2 + 38 = 40 packed and 2 + 52 = 54 in
    // full.
    EXPECT_EQ(f.joint_profile_basis_enabled.cols, 40);
    EXPECT_EQ(f.joint_profile_basis.cols, 54);
    for (int s : kVQFace3DFixedZeroSlots) {
        EXPECT_TRUE(ColumnIsZero(f.blenshape_profile_masked, s)) << s;
        // The full copy keeps the columns that the masked copy clears.
        EXPECT_FALSE(ColumnIsZero(f.blenshape_profile_full, s)) << s;
    }
    // Packed in slot order: the first enabled column is slot 0, the next 1.
    EXPECT_EQ(f.blenshape_profile_enabled.at<float>(0, 1), 2.f);
    EXPECT_EQ(f.joint_profile_basis_enabled.at<float>(0, 0), -1.f);
}

TEST(FaceAlgorithmTest, RequestedSlotsAreFilteredAndRebuildFalseOnlyMasks) {
    FaceAlgorithm f;
    GiveV1Profile(f);
    // 2 is fixed to zero; 60 and -1 are no slots.
    ASSERT_TRUE(f.SetBlendshapeNames({2, 19, 22, 60, -1}, true));
    EXPECT_EQ(f.enabled_blendshapes, (std::vector<int>{19, 22}));
    EXPECT_TRUE(ColumnIsZero(f.blenshape_profile_masked, 2));
    EXPECT_FALSE(ColumnIsZero(f.blenshape_profile_masked, 0));  // unselected, but kept on a rebuild

    // Cloned because assigning a cv::Mat shares its data, and a change in place would then go
    // unnoticed.
    const cv::Mat joint = f.joint_profile_basis_enabled.clone();
    // Without a rebuild the enabled list and packed matrices stay as they were; the mask alone is
    // narrowed to slot 19. It now clears unselected columns too, such as 0, which the rebuild had
    // kept.
    ASSERT_TRUE(f.SetBlendshapeNames({19}, false));
    EXPECT_EQ(f.enabled_blendshapes, (std::vector<int>{19, 22}));
    EXPECT_TRUE(ColumnIsZero(f.blenshape_profile_masked, 22));
    EXPECT_TRUE(ColumnIsZero(f.blenshape_profile_masked, 0));
    EXPECT_FALSE(ColumnIsZero(f.blenshape_profile_masked, 19));
    EXPECT_EQ(cv::norm(joint, f.joint_profile_basis_enabled, cv::NORM_INF), 0.0);
}

TEST(FaceAlgorithmTest, V3SelectionTakesTheAppleColumns) {
    FaceAlgorithm f;
    GiveV3Profile(f);
    ASSERT_TRUE(f.SetBlendshapeNames_V3({}, true));
    // 46 components minus the 12 cleared ones listed at the end of this test.
    EXPECT_EQ(f.enabled_blendshapes.size(), 34u);
    EXPECT_EQ(f.blendshape_selected.cols, 34);
    // Component 14 (browDownLeft) is replaced by apple slot 40 in the masked
    // and full copies; the packed copy keeps the profile as loaded.
    EXPECT_EQ(f.blenshape_profile_masked.at<float>(0, 14), 100.f * 41.f);
    EXPECT_EQ(f.blenshape_profile_full.at<float>(0, 14), 100.f * 41.f);
    // The position in the enabled list is the packed column. Ten of the cleared components lie
    // below 14, so the list starts 0, 1, 8, 9, 14 and this gives 4.
    const int packed14 = int(std::find(f.enabled_blendshapes.begin(), f.enabled_blendshapes.end(), 14) -
                             f.enabled_blendshapes.begin());
    EXPECT_EQ(f.blenshape_profile_enabled.at<float>(0, packed14), 15.f);
    // The basis counts in tens, so its column 14 holds 10 · 15 = 150; it is packed in the same
    // order as the profile.
    EXPECT_EQ(f.blendshape_selected.at<float>(0, packed14), 150.f);
    for (int k : {4, 5, 6, 7, 10, 11, 12, 13, 2, 3, 19, 37}) EXPECT_TRUE(ColumnIsZero(f.blenshape_profile_masked, k));
    EXPECT_FALSE(ColumnIsZero(f.blenshape_profile_masked, 0));
}

TEST(FaceAlgorithmTest, SelectionThatDoesNotFitTheProfileIsRefused) {
    FaceAlgorithm empty;
    // Without a profile both forms refuse, whether or not a rebuild is asked for.
    EXPECT_FALSE(empty.SetBlendshapeNames({}, true));
    EXPECT_FALSE(empty.SetBlendshapeNames_V3({}, false));

    FaceAlgorithm f;
    GiveV3Profile(f);
    ASSERT_TRUE(f.SetBlendshapeNames_V3({0, 1}, true));
    const cv::Mat masked = f.blenshape_profile_masked.clone();
    // The 52-slot form on 46 columns would zero columns up to 51.
    EXPECT_FALSE(f.SetBlendshapeNames({}, true));
    // Refused even though column 3 exists: the check is on the profile's width, not on the slots
    // requested.
    EXPECT_FALSE(f.SetBlendshapeNames({3}, false));
    EXPECT_EQ(f.enabled_blendshapes, (std::vector<int>{0, 1}));
    EXPECT_EQ(cv::norm(masked, f.blenshape_profile_masked, cv::NORM_INF), 0.0);

    // The V3 form copies from columns by slot number, so an apple profile of 46 columns instead of
    // 52 is refused, even for a mask-only call.
    f.apple_blendshape_profile = SelectionColumns(6, 46);
    EXPECT_FALSE(f.SetBlendshapeNames_V3({}, false));
}

TEST(FaceAlgorithmTest, SmoothingWindowsAreClamped) {
    FaceAlgorithm f;
    // The last argument picks the range to set: false for points and pose, true for the
    // expression. The pose window is capped at 30 and the expression window kept within 3 to 15.
    f.configSmooth(0.5f, 40, false);
    EXPECT_EQ(f.points_stable->pointsPoseWindow, 30);
    EXPECT_EQ(f.points_stable->poseStrength, 0.5f);
    f.configSmooth(0.25f, 1, true);
    EXPECT_EQ(f.points_stable->expWindow, 3);
    EXPECT_EQ(f.points_stable->expStrength, 0.25f);
    f.configSmooth(0.25f, 20, true);
    EXPECT_EQ(f.points_stable->expWindow, 15);
    EXPECT_EQ(f.points_stable->pointsPoseWindow, 30);  // the other range is untouched

    f.calibration_weight = 0.7f;
    f.resetFace();
    EXPECT_EQ(f.calibration_weight, 0.f);
    EXPECT_EQ(f.SetLRUCapacity(7), 0);
    EXPECT_EQ(f.points_stable->lru.capacity, 7);
}

TEST(FaceAlgorithmTest, PointHelpersReadVerticesOfAShapeColumn) {
    // Six rows are two vertices, (1, 2, 3) and (4, 5, 6).
    const cv::Mat shape = (cv::Mat_<float>(6, 1) << 1, 2, 3, 4, 5, 6);
    std::vector<cv::Point3f> points = {cv::Point3f(9, 9, 9)};
    // An empty index list selects nothing, not everything; the overload without a list reads all
    // vertices.
    FaceAlgorithm::GetPtsFromMat(shape, {}, points);
    EXPECT_EQ(points.size(), 1u);
    FaceAlgorithm::GetPtsFromMat(shape, points);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2], cv::Point3f(4, 5, 6));
    // GetPtsFromMat appends, hence 1 + 2 = 3 points above, while SetPtsFromMat replaces what was
    // there and leaves 2.
    FaceAlgorithm::SetPtsFromMat(shape, points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], cv::Point3f(1, 2, 3));

    std::vector<cv::Vec4f> homogeneous;
    // Vertices come out in the order of the indices, with a fourth coordinate of 1.
    FaceAlgorithm::GetPtsFromMat(shape, {1, 0}, homogeneous);
    ASSERT_EQ(homogeneous.size(), 2u);
    EXPECT_EQ(homogeneous[0], cv::Vec4f(4, 5, 6, 1));

    // Vertex 2 would start at row 6, past the end. Index 0 is valid, yet it is not appended
    // either, so the indices must be checked before the output is touched.
    EXPECT_THROW(FaceAlgorithm::GetPtsFromMat(shape, {0, 2}, points), std::out_of_range);
    EXPECT_EQ(points.size(), 2u);  // nothing appended
    // Elements are read as float, so a double matrix is refused rather than converted.
    EXPECT_THROW(FaceAlgorithm::GetPtsFromMat(cv::Mat::zeros(6, 1, CV_64F), points), std::invalid_argument);
}

}  // namespace
