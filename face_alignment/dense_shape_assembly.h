#ifndef FACE_ALIGNMENT_DENSE_SHAPE_ASSEMBLY_H_
#define FACE_ALIGNMENT_DENSE_SHAPE_ASSEMBLY_H_

#include <vector>

#include <opencv2/core/types.hpp>

class JXFaceAlignment;

// Derives the 158-point dense layout from the 117-point sparse shape by
// halving and thirding its loops. Always writes the 158 dense visibilities;
// writes the 158 dense positions only in alignment mode 1 (sparse), where they
// stand in for the dense network, and otherwise leaves them untouched.
void DensifySparseShape(const JXFaceAlignment& engine, const std::vector<cv::Point2f>& sparse_points,
                        const std::vector<float>& sparse_visibility, std::vector<cv::Point2f>& dense_points,
                        std::vector<float>& dense_visibility);

// Joins the dense shape and the stabilised sparse shape into the full layout.
// On entry points and visibility hold the 117 sparse points and visibilities;
// on return the 221 points of the full layout (dense loops, sparse nose, the
// dense lip loops or, in merge mode 2, an inner loop merged from both, the
// sparse contour, then the six dense centre points) and all 256 visibilities.
// In mode 1 the caller passes 158 zero points as the dense shape, which
// receive the derived positions.
void AssembleFullShape(const JXFaceAlignment& engine, std::vector<cv::Point2f>& dense_points,
                       std::vector<cv::Point2f>& points, std::vector<float>& visibility);

#endif  // FACE_ALIGNMENT_DENSE_SHAPE_ASSEMBLY_H_
