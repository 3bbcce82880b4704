/*
 * Assembles four kinds of model bundle from the shared geometry, basis and writer helpers. Each
 * writer fills in its kind's default sizes, builds the geometry once, writes the index lists and
 * matrices from it, and returns what the bundle stands for. Profile matrices are gathered from the
 * dense ones with one vertex list, so their rows agree. The returned lists are the intact ones,
 * even where an option put a bad vertex into a file.
 */
#include <cmath>
#include <sstream>
#include <utility>

#include "3DFaceLib/BlendshapeSlots.h"
#include "3DFaceLib/FaceAlgorithmTables.h"
#include "support/bundle_writer.h"
#include "support/bundle_writer_parts.h"

namespace nimbo_test {

using bundle_parts::Columns;
using bundle_parts::ExpressionBasis;
using bundle_parts::Gather;
using bundle_parts::Geometry;
using bundle_parts::IdentityBasis;
using bundle_parts::MakeGeometry;
using bundle_parts::Writer;

namespace {

// Slots whose profile columns the V3 bundle stores as symmetric halves, and
// (left, right) slot pairs stored as the left column only.
const int kSymmetricSlots[] = {0, 19, 46, 41, 20, 38, 6, 28, 48, 11};
const std::pair<int, int> kAsymmetricSlots[] = {{13, 18}, {40, 8},  {35, 17}, {44, 23}, {1, 33},
                                                {36, 12}, {21, 29}, {22, 42}, {39, 51}, {9, 16},
                                                {47, 7},  {31, 32}, {10, 27}, {4, 50}};

// Zero means "use the kind's default", so a bundle with zero columns or pairs cannot be asked for
// through these options.
BundleWriterOptions WithDefaults(BundleWriterOptions o, int identity, int expression, int landmarks) {
    if (o.identity_columns == 0) o.identity_columns = identity;
    if (o.expression_columns == 0) o.expression_columns = expression;
    if (o.landmark_pairs == 0) o.landmark_pairs = landmarks;
    return o;
}

std::vector<int> Range(int count, int first = 0) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(first + i);
    return out;
}

// A line ends after per_line values and after the last one, so five values at two per line give
// lines of 2, 2 and 1. An empty list gives empty text.
template <typename T>
std::string Lines(const std::vector<T>& values, int per_line, char separator = ' ') {
    std::ostringstream text;
    for (size_t i = 0; i < values.size(); ++i)
        text << values[i] << ((i + 1) % size_t(per_line) == 0 || i + 1 == values.size() ? '\n' : separator);
    return text.str();
}

// Reads the three coordinates of vertex v from column c; v counts rows of the given matrix in
// threes, so for a profile it is a profile position and not a mesh vertex.
cv::Vec3f At(const cv::Mat& m, int c, int v) {
    return cv::Vec3f(m.at<float>(3 * v, c), m.at<float>(3 * v + 1, c), m.at<float>(3 * v + 2, c));
}

void Put(cv::Mat& m, int c, int v, const cv::Vec3f& p) {
    for (int k = 0; k < 3; ++k) m.at<float>(3 * v + k, c) = p[k];
}

cv::Vec3f Flip(const cv::Vec3f& p) { return cv::Vec3f(-p[0], p[1], p[2]); }

// The unzip inputs of a V3 profile and the 52-column matrix they stand for.
void WriteProfileHalves(const Writer& w, const Geometry& g, const cv::Mat& profile, const BundleWriterOptions& o,
                        cv::Mat& apple) {
    std::vector<int> axis, p, q;
    for (int i = 0; i < 68; ++i) {
        const int m = BundleMirrorLandmark(i);
        if (m == i) axis.push_back(i);
        // Taking a pair only from its lower member lists it once: 29 pairs and 10 axis points from
        // 68 landmarks.
        if (i < m) {
            p.push_back(i);
            q.push_back(m);
        }
    }
    const int rows = int(g.left_rows.size()), len = o.contour_row_length;
    for (int j = 0; j < rows; ++j)
        for (int e = 0; e < len; ++e) {
            // Contour positions follow the 68 landmarks in the profile, left rows first. With 8
            // rows of 10, position 68 pairs with 68 + 80 + 70 = 218, the start of the last right
            // row, matching the reversed numbering in MakeGeometry.
            p.push_back(68 + j * len + e);
            q.push_back(68 + rows * len + (rows - 1 - j) * len + e);
        }
    const int K = int(p.size());
    // The modulo keeps the column inside the profile when fewer expression columns were asked for,
    // and max avoids a division by zero when there are none.
    auto component = [&](int slot) { return kVQFace3DSlotTable[slot].v3_index % std::max(profile.cols, 1); };
    const int asym_count = int(std::size(kAsymmetricSlots)), sym_count = int(std::size(kSymmetricSlots));
    // A keeps every profile row, as a one-sided expression differs on both sides of the face. H
    // keeps one row triple per pair and then the axis: with the default contours, 109 pairs and 10
    // axis points make 357 rows.
    cv::Mat A(profile.rows, asym_count, CV_32F), H(3 * (K + int(axis.size())), sym_count, CV_32F);
    // Starts at zero, and slots in neither list stay zero columns.
    apple = cv::Mat::zeros(profile.rows, kVQFace3DSlotCount, CV_32F);
    std::ostringstream asym_text, pair_text;
    for (int i = 0; i < asym_count; ++i) {
        const auto [a, b] = kAsymmetricSlots[i];
        asym_text << a << ',' << b << '\n';
        profile.col(component(a)).copyTo(A.col(i));
        A.col(i).copyTo(apple.col(a));
        for (int k = 0; k < K; ++k) {
            // The right slot is the left one reflected: its value at q is the left slot's value at
            // p with x negated, and the other way round. A left value (2, 3, 1) at p becomes (-2,
            // 3, 1) at q.
            Put(apple, b, q[size_t(k)], Flip(At(A, i, p[size_t(k)])));
            Put(apple, b, p[size_t(k)], Flip(At(A, i, q[size_t(k)])));
        }
        // An axis point is its own mirror image, so it keeps its position and only x changes sign.
        for (int c : axis) Put(apple, b, c, Flip(At(A, i, c)));
    }
    for (int n = 0; n < sym_count; ++n) {
        const int s = kSymmetricSlots[n], c = component(s);
        for (int k = 0; k < K; ++k) {
            // Only the p side of the profile is used; the q side of the expected matrix is its
            // reflection, whatever the profile holds there.
            const cv::Vec3f h = At(profile, c, p[size_t(k)]);
            Put(H, n, k, h);
            Put(apple, s, p[size_t(k)], h);
            Put(apple, s, q[size_t(k)], Flip(h));
        }
        for (size_t j = 0; j < axis.size(); ++j) {
            const cv::Vec3f h = At(profile, c, axis[j]);
            // Axis rows follow the K pair rows, in the order written to "V3/profile_axis.txt".
            Put(H, n, K + int(j), h);
            Put(apple, s, axis[j], h);
        }
    }
    // The pair order has to be the row order of H, since the file is what links its rows to
    // profile positions.
    for (int k = 0; k < K; ++k) pair_text << p[size_t(k)] << ',' << q[size_t(k)] << '\n';
    w.Text("V3/blend_sym_name.txt", Lines(std::vector<int>(std::begin(kSymmetricSlots), std::end(kSymmetricSlots)), 1));
    w.Text("V3/blend_asym_name.txt", asym_text.str());
    w.Text("V3/profile_axis.txt", Lines(axis, 1));
    w.Text("V3/profile_sym_pair.txt", pair_text.str());
    w.Matrix("V3/apple_blendshape_sym_profile.bin", H);
    w.Matrix("V3/apple_blendshape_asym_profile.bin", A);
}

WrittenBundle Result(const Writer& w, const Geometry& g, const cv::Mat& identity, const cv::Mat& expression) {
    WrittenBundle out;
    out.path = w.Root();
    // Assigning a cv::Mat shares its reference-counted data, so the matrices outlive the local
    // geometry without a copy.
    out.mean = g.mean;
    out.identity_basis = identity;
    out.expression_basis = expression;
    out.landmark_vertices = g.landmarks;
    out.subset_vertices = g.subset;
    out.profile_vertices = g.profile;
    out.left_rows = g.left_rows;
    out.right_rows = g.right_rows;
    return out;
}

}  // namespace

WrittenBundle WriteV3Bundle(const std::string& dir, const BundleWriterOptions& options) {
    const BundleWriterOptions o = WithDefaults(options, 12, kVQFace3DV3ComponentCount, 68);
    // The shift lowers the mean by 13 in y and 130 in z, and the profile mean below inherits it
    // through Gather.
    const Geometry g = MakeGeometry(o, true);
    const Writer w(dir, o);
    w.Common();
    w.Subset("V3/subsetPointsto1000.txt", g.subset);
    w.LandmarksAndContours("V3/", "All_68_jexa.txt", "LeftFace_jexa.txt", "RightFace_jexa.txt", g, g.landmarks);
    const cv::Mat identity = IdentityBasis(g, o.identity_columns);
    // Keys 0 to 45 by default, so columns 0, 1 and 21 hold the two eyelid bumps and the jaw bump
    // of BumpOf.
    const cv::Mat expression = ExpressionBasis(g, Range(o.expression_columns));
    w.Matrix("V3/mean.bin", g.mean);
    w.Matrix("V3/normalise_pca_basis.bin", identity);
    w.Matrix("V3/blendshape_46.bin", expression);
    const cv::Mat profile = Gather(expression, g.profile);
    w.Matrix("V3/mean_profile.bin", Gather(g.mean, g.profile));
    w.Matrix("V3/normalised_pca_basis_ROI_profile.bin", Gather(identity, g.profile));
    w.Matrix("V3/blenshape_Mat_profile.bin", profile);
    cv::Mat apple;
    WriteProfileHalves(w, g, profile, o, apple);
    // Resized only after the halves are written, so apple_columns changes this one file and the
    // returned matrix but not the symmetric and asymmetric inputs.
    apple = Columns(apple, o.apple_columns);
    w.Matrix("V3/apple_blendshape_profile.bin", apple);
    WrittenBundle out = Result(w, g, identity, expression);
    out.apple_profile = apple;
    return out;
}

WrittenBundle WriteV1Bundle(const std::string& dir, const BundleWriterOptions& options) {
    const BundleWriterOptions o = WithDefaults(options, 30, kVQFace3DClipColumnCount, 68);
    const Geometry g = MakeGeometry(o, false);
    const Writer w(dir, o);
    w.Common();
    w.Subset("subsetPointsto1000.txt", g.subset);
    w.LandmarksAndContours("", "All_68_jexa.txt", "LeftFace_jexa.txt", "RightFace_jexa.txt", g, g.landmarks);
    std::vector<int> keys;
    for (int k = 0; k < o.expression_columns; ++k) {
        const int slot = kVQFace3DClipToSlot[k % kVQFace3DClipColumnCount];
        // Using the slot's V3 index as the key gives an expression the same displacement field in
        // both kinds. A slot without one gets 46 plus its number, past the V3 keys 0 to 45, so
        // slot 5 would get 51.
        keys.push_back(kVQFace3DSlotTable[slot].v3_index >= 0 ? kVQFace3DSlotTable[slot].v3_index : 46 + slot);
    }
    const cv::Mat identity = IdentityBasis(g, o.identity_columns);
    const cv::Mat clip = ExpressionBasis(g, keys);
    // The clip file keeps the clip's column order, while the profile file is laid out by slot,
    // with zero columns for slots the clip does not cover.
    cv::Mat slots = cv::Mat::zeros(clip.rows, kVQFace3DSlotCount, CV_32F);
    for (int k = 0; k < std::min(clip.cols, kVQFace3DClipColumnCount); ++k)
        clip.col(k).copyTo(slots.col(kVQFace3DClipToSlot[k]));
    w.Matrix("mean.bin", g.mean);
    w.Matrix("normalise_pca_basis.bin", identity);
    w.Matrix("blenshape_Mat_clip.bin", clip);
    w.Matrix("mean_profile.bin", Gather(g.mean, g.profile));
    w.Matrix("normalised_pca_basis_ROI_profile.bin", Gather(identity, g.profile));
    w.Matrix("blenshape_Mat_profile.bin", Gather(slots, g.profile));

    std::vector<float> uv, triangles;
    // Values repeat within [0, 1): i = 28 gives 1036 % 1000 = 36, written as 0.036.
    for (int i = 0; i < o.uv_count; ++i) uv.push_back(float((i * 37) % 1000) / 1000.f);
    for (int i = 0; i < o.triangle_count; ++i) triangles.push_back(float(i % 1825));
    std::vector<int> render;
    for (int i = 0; i < o.render_vertex_count; ++i) render.push_back(i % o.vertex_count);
    if (o.vertex_outside_mesh == "render" && !render.empty()) render[0] = o.vertex_count;
    w.Text("new_vn.txt", "0 0 1\n0 1 0\n");
    w.Text("new_uv.txt", Lines(uv, 10));
    w.Text("new_triangle.txt", Lines(triangles, 3));
    w.Text("new_vertex_index.txt", Lines(render, 10));
    return Result(w, g, identity, clip);
}

WrittenBundle WriteFullShapeBundle(const std::string& dir, const BundleWriterOptions& options) {
    const BundleWriterOptions o = WithDefaults(options, 60, 1, 72);
    const Geometry g = MakeGeometry(o, false);
    const Writer w(dir, o);
    std::vector<int> landmarks = g.landmarks;
    // The four forehead vertices become landmarks 68 to 71, which makes up the default of 72
    // pairs. They exist only when vertex_count is above 1993.
    landmarks.insert(landmarks.end(), g.forehead.begin(), g.forehead.end());
    w.LandmarksAndContours("", "All_68_jexa2.txt", "LeftFace2.txt", "RightFace2.txt", g, landmarks);
    const cv::Mat identity = IdentityBasis(g, o.identity_columns);
    cv::Mat nose(g.mean.rows, 1, CV_32F);
    for (int r = 0; r < nose.rows; ++r) nose.at<float>(r) = float(0.1 * std::sin(r));
    w.Matrix("all_mean.bin", g.mean);
    w.Matrix("nose_diff.bin", nose);
    w.Matrix("rescaled_all_pca_basis.bin", identity);
    // Both ends are included, so 36 to 47 gives 12 vertices, the number of eye weights written
    // below.
    auto vertices_of = [&](int first, int last) {
        std::vector<int> out;
        for (int i = first; i <= last; ++i) out.push_back(landmarks[size_t(i)]);
        return out;
    };
    w.Text("up.txt", Lines(vertices_of(17, 47), 10));
    w.Text("down.txt", Lines(vertices_of(48, 67), 10));
    w.Text("forhead.txt", Lines(g.forehead, 10));
    w.Text("up_down_share.txt", Lines(vertices_of(27, 35), 10));
    w.Text("eye.txt", Lines(vertices_of(36, 47), 10));
    w.Text("exclude_eye.txt", Lines(vertices_of(0, 35), 10));
    w.Text("eye_share.txt", Lines(vertices_of(17, 26), 10));
    w.Text("weights.txt", Lines(std::vector<float>(size_t(o.landmark_pairs), 1.f), 10));
    w.Text("eye_weights.txt", Lines(std::vector<float>(12, 0.5f), 10));
    WrittenBundle out = Result(w, g, identity, cv::Mat());
    // Replaces the 68 landmarks set by Result with the list that includes the forehead.
    out.landmark_vertices = landmarks;
    return out;
}

WrittenBundle WriteSecondFamilyBundle(const std::string& dir, const BundleWriterOptions& options) {
    const BundleWriterOptions o = WithDefaults(options, 70, 52, 180);
    const Geometry g = MakeGeometry(o, false);
    const Writer w(dir, o);
    std::vector<int> targets;
    // Targets past the landmarks run on from vertex 2000 and wrap at the end of the mesh. With the
    // defaults, pair 68 names 2000 and pair 179 names 2111.
    for (int i = 0; i < o.landmark_pairs; ++i)
        targets.push_back(i < 68 ? g.landmarks[size_t(i)] : 2000 + (i - 68) % std::max(o.vertex_count - 2000, 1));
    std::vector<int> written = targets;
    if (o.vertex_outside_mesh == "index" && !written.empty()) written[0] = o.vertex_count;
    const cv::Mat identity = IdentityBasis(g, o.identity_columns);
    // Keys start at 100, clear of the eyelid and jaw cases in BumpOf, so each column gets a
    // landmark-centred bump.
    const cv::Mat expression = ExpressionBasis(g, Range(o.expression_columns, 100));
    w.Matrix("mean.bin", g.mean);
    w.Matrix("blenshape_bolu.bin", expression);
    w.Matrix("blenshape_id_bolu.bin", identity);
    w.Pairs("bolu_indexs.txt", written, 0);
    WrittenBundle out = Result(w, g, identity, expression);
    out.landmark_vertices = targets;
    return out;
}

}  // namespace nimbo_test
