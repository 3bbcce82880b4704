/*
 * Manages the lifetime and settings of the face fitter, derives its selected expression bases, and
 * turns shape columns into points. Both selection methods first check that the loaded matrices fit
 * and then run one shared routine, which differs between them only in its column count, its rules
 * per position and whether the dense basis is packed too. That routine reads the loaded profile
 * basis and writes the masked, full, enabled and joint copies on the object, so a model must be
 * loaded before a selection can succeed. The point helpers are static and touch no object state.
 */
#include "3DFaceLib/FaceAlgorithm.h"

#include <algorithm>
#include <stdexcept>

#include "3DDeepLib/VQFace3DKrn.h"
#include "3DFaceLib/FaceAlgorithmTables.h"
#include "3DFaceLib/VQFace3DPointsStable.h"
#include "3DFaceLib/VQFace3DPostprocess.h"

namespace {

// [left | right] of two float matrices of equal rows; either may have no
// columns.
cv::Mat SideBySide(const cv::Mat& left, const cv::Mat& right) {
    // The colRange views share the memory of out, so copyTo fills it in place. That depends on
    // both inputs being CV_32F with the same number of rows.
    cv::Mat out = cv::Mat::zeros(left.rows, left.cols + right.cols, CV_32F);
    if (left.cols > 0) left.copyTo(out.colRange(0, left.cols));
    if (right.cols > 0) right.copyTo(out.colRange(left.cols, left.cols + right.cols));
    return out;
}

bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The selection shared by the 52-slot and the 46-component forms. count:
// positions walked; fixed_zero(p): the position is never selected.
// apple_slot(p) ≥ 0 (V3 only): the apple profile column that replaces
// profile column p in the masked and full copies.
template <typename FixedZero, typename AppleSlot>
void ApplySelection(FaceAlgorithm& f, const std::vector<int>& requested, bool rebuild, int count,
                    FixedZero fixed_zero, AppleSlot apple_slot, bool pack_basis) {
    // Positions are walked in ascending order, so the order of requested, repeats and values
    // outside the range have no effect: {4, 1, 4} enables {1, 4}. A fixed-zero position is skipped
    // even when it is requested by name.
    std::vector<char> selected(size_t(count), 0), zeroed(size_t(count), 0);
    std::vector<int> enabled;
    for (int p = 0; p < count; ++p) {
        if (fixed_zero(p)) {
            zeroed[size_t(p)] = 1;
            continue;
        }
        if (requested.empty() || Contains(requested, p)) {
            selected[size_t(p)] = 1;
            enabled.push_back(p);
        }
    }
    const cv::Mat& profile = f.blenshape_Mat_profile;
    // A deep copy is needed because assigning a cv::Mat shares its pixels, and the writes below
    // would then alter the loaded basis.
    f.blenshape_profile_masked = profile.clone();
    for (int p = 0; p < count; ++p) {
        const int apple = apple_slot(p);
        if (apple >= 0) f.apple_blendshape_profile.col(apple).copyTo(f.blenshape_profile_masked.col(p));
    }
    // Copied after the apple columns are in but before any column is cleared, so this version
    // keeps every position.
    f.blenshape_profile_full = f.blenshape_profile_masked.clone();
    // Fixed-zero positions are not marked as selected, so this branch clears them along with those
    // not requested.
    if (!rebuild) {
        for (int p = 0; p < count; ++p)
            if (!selected[size_t(p)]) f.blenshape_profile_masked.col(p).setTo(0.f);
        return;
    }
    f.enabled_blendshapes = enabled;
    f.blenshape_profile_enabled = cv::Mat::zeros(profile.rows, int(enabled.size()), CV_32F);
    if (pack_basis) f.blendshape_selected = cv::Mat::zeros(f.blendshape_basis.rows, int(enabled.size()), CV_32F);
    // j is the next free packed column, so packed column j belongs to enabled[j]. With {1, 4}
    // enabled, column 4 of the profile lands in packed column 1.
    int j = 0;
    for (int p = 0; p < count; ++p) {
        if (selected[size_t(p)]) {
            // Taken from the loaded profile, not from the masked copy, so the packed basis holds
            // the model's own columns without the apple replacements.
            profile.col(p).copyTo(f.blenshape_profile_enabled.col(j));
            if (pack_basis) f.blendshape_basis.col(p).copyTo(f.blendshape_selected.col(j));
            ++j;
        } else if (zeroed[size_t(p)]) {
            // On a rebuild only fixed-zero columns are cleared in the masked copy; the request
            // narrows the packed matrices instead.
            f.blenshape_profile_masked.col(p).setTo(0.f);
        }
    }
    // Identity columns come first, so expression column j sits at the identity column count plus
    // j: with 50 identity columns, j = 3 is column 53. Both joint matrices use this layout.
    f.joint_profile_basis_enabled = SideBySide(f.normalised_pca_basis_ROI_profile, f.blenshape_profile_enabled);
    f.joint_profile_basis = SideBySide(f.normalised_pca_basis_ROI_profile, f.blenshape_profile_full);
}

bool IsFloatMatrix(const cv::Mat& m) { return m.type() == CV_32F && m.dims == 2; }

// A rebuild also needs the identity profile basis beside the expression one.
bool JointBasisFits(const FaceAlgorithm& f) {
    // The two bases are pasted side by side, so their rows must describe the same profile
    // vertices.
    const cv::Mat& roi = f.normalised_pca_basis_ROI_profile;
    return IsFloatMatrix(roi) && roi.rows == f.blenshape_Mat_profile.rows;
}

void CheckShapeColumn(const cv::Mat& shape) {
    if (shape.type() != CV_32F || shape.dims != 2 || shape.cols < 1)
        throw std::invalid_argument("shape is a CV_32F column");
}

void CheckVertices(const cv::Mat& shape, const std::vector<int>& vertices) {
    CheckShapeColumn(shape);
    // The whole list is checked before a caller appends its first point. The 64-bit product keeps
    // a large id from wrapping round and passing.
    for (int v : vertices)
        if (v < 0 || 3 * int64_t(v) + 2 >= shape.rows) throw std::out_of_range("vertex index outside the shape");
}

// Does no range check of its own; callers validate the shape and the ids first. Only column 0 is
// read.
cv::Point3f VertexOf(const cv::Mat& shape, int v) {
    return cv::Point3f(shape.at<float>(3 * v, 0), shape.at<float>(3 * v + 1, 0), shape.at<float>(3 * v + 2, 0));
}

}  // namespace

// The stabiliser and post-processor exist from construction on, so the setters can use them before
// a model is loaded. deep_face stays null here, and deleting a null pointer in the destructor has
// no effect.
FaceAlgorithm::FaceAlgorithm() {
    for (int s = 0; s < kVQFace3DSlotCount; ++s) blendshape_names[s] = VQFace3D_slotName(s);
    for (int k = 0; k < kVQFace3DV3ComponentCount; ++k) v3_index_to_slot[k] = kVQFace3DComponentTable[k].slot;
    points_stable = new VQFace3DPointsStable();
    post_processor = new VQFace3DPostprocess();
}

FaceAlgorithm::~FaceAlgorithm() {
    delete points_stable;
    delete deep_face;
    delete post_processor;
}

void FaceAlgorithm::resetFace() {
    calibration_weight = 0.f;
    points_stable->reset();
}

// Only the window is clamped: 40 becomes 15 in the short-range case and 30 otherwise, and 1
// becomes 3 in both. The strength is stored as given.
void FaceAlgorithm::configSmooth(float strength, int window, bool short_range) {
    if (short_range) {
        points_stable->expStrength = strength;
        points_stable->expWindow = std::min(std::max(window, 3), 15);
    } else {
        points_stable->poseStrength = strength;
        points_stable->pointsPoseWindow = std::min(std::max(window, 3), 30);
    }
}

int FaceAlgorithm::SetLRUCapacity(int capacity) {
    points_stable->SetLRUCapacity(capacity);
    post_processor->SetLRUCapacity(capacity);
    return 0;
}

bool FaceAlgorithm::SetBlendshapeNames(const std::vector<int>& requested, bool rebuild) {
    // Every refusal comes before the shared routine starts writing, so false means that the
    // previous selection is intact.
    if (!IsFloatMatrix(blenshape_Mat_profile) || blenshape_Mat_profile.cols != kVQFace3DSlotCount) return false;
    if (rebuild && !JointBasisFits(*this)) return false;
    // The -1 tells the routine that no column has an apple replacement, and the final false leaves
    // blendshape_selected untouched.
    ApplySelection(
        *this, requested, rebuild, kVQFace3DSlotCount,
        [](int s) { return std::find(std::begin(kVQFace3DFixedZeroSlots), std::end(kVQFace3DFixedZeroSlots), s) !=
                           std::end(kVQFace3DFixedZeroSlots); },
        [](int) { return -1; }, false);
    return true;
}

bool FaceAlgorithm::SetBlendshapeNames_V3(const std::vector<int>& requested, bool rebuild) {
    const cv::Mat& profile = blenshape_Mat_profile;
    if (!IsFloatMatrix(profile) || profile.cols != kVQFace3DV3ComponentCount) return false;
    // Replacement columns are copied straight into the profile copy, so the row counts must agree;
    // the column count must cover the slot numbers in the component table.
    if (!IsFloatMatrix(apple_blendshape_profile) || apple_blendshape_profile.cols != kVQFace3DSlotCount ||
        apple_blendshape_profile.rows != profile.rows)
        return false;
    // The dense basis is read only while packing, so it is checked only for a rebuild.
    if (rebuild && (!JointBasisFits(*this) || !IsFloatMatrix(blendshape_basis) ||
                    blendshape_basis.cols != kVQFace3DV3ComponentCount))
        return false;
    // A component whose apple_slot is negative keeps its own profile column.
    ApplySelection(
        *this, requested, rebuild, kVQFace3DV3ComponentCount,
        [](int k) { return kVQFace3DComponentTable[k].fixed_zero; },
        [](int k) { return kVQFace3DComponentTable[k].apple_slot; }, true);
    return true;
}

void FaceAlgorithm::GetPtsFromMat(const cv::Mat& shape, const std::vector<int>& vertices,
                                  std::vector<cv::Point3f>& out) {
    CheckVertices(shape, vertices);
    for (int v : vertices) out.push_back(VertexOf(shape, v));
}

void FaceAlgorithm::GetPtsFromMat(const cv::Mat& shape, std::vector<cv::Point3f>& out) {
    CheckShapeColumn(shape);
    // The integer division ignores an incomplete last vertex: 10 rows give 3 points.
    for (int v = 0; v < shape.rows / 3; ++v) out.push_back(VertexOf(shape, v));
}

void FaceAlgorithm::GetPtsFromMat(const cv::Mat& shape, const std::vector<int>& vertices,
                                  std::vector<cv::Vec4f>& out) {
    CheckVertices(shape, vertices);
    for (int v : vertices) {
        const cv::Point3f p = VertexOf(shape, v);
        out.emplace_back(p.x, p.y, p.z, 1.f);
    }
}

void FaceAlgorithm::SetPtsFromMat(const cv::Mat& shape, std::vector<cv::Point3f>& out) {
    // Checked before the clear, so a rejected shape leaves the caller's points in place. The clear
    // is needed because GetPtsFromMat appends.
    CheckShapeColumn(shape);
    out.clear();
    GetPtsFromMat(shape, out);
}
