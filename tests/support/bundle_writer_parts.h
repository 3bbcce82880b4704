#ifndef NIMBO_TESTS_SUPPORT_BUNDLE_WRITER_PARTS_H_
#define NIMBO_TESTS_SUPPORT_BUNDLE_WRITER_PARTS_H_

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "support/bundle_writer.h"

// Pieces the bundle writers share; see bundle_writer.h for the bundles.
namespace nimbo_test {
namespace bundle_parts {

// The written mesh: face points (before any offset) and the vertex lists.
struct Geometry {
    std::vector<cv::Point3f> points;
    cv::Mat mean;  // with the V3 offsets taken out when shifted
    std::vector<int> landmarks;
    std::vector<int> subset;
    std::vector<std::vector<int>> left_rows;
    std::vector<std::vector<int>> right_rows;
    std::vector<int> profile;
    std::vector<int> forehead;
};

// shift: place the face so that +13 in y and +130 in z centre it.
Geometry MakeGeometry(const BundleWriterOptions& options, bool shift);
// Smooth identity fields, one per column.
cv::Mat IdentityBasis(const Geometry& g, int columns);
// One local bump per key (0/1 blink the left/right upper lid, 21 opens the
// jaw, other keys push a region about a landmark).
cv::Mat ExpressionBasis(const Geometry& g, const std::vector<int>& keys);
// Rows 3v … 3v+2 of dense for each listed vertex.
cv::Mat Gather(const cv::Mat& dense, const std::vector<int>& vertices);
// The first columns of m, padded with zero columns.
cv::Mat Columns(const cv::Mat& m, int columns);

// Writes the files of one bundle, honouring the options' omit and replace.
class Writer {
public:
    Writer(const std::string& dir, const BundleWriterOptions& options);
    void Text(const std::string& name, const std::string& text) const;
    void Matrix(const std::string& name, const cv::Mat& m) const;
    // Lines "<first_index + i> <second[i]>".
    void Pairs(const std::string& name, const std::vector<int>& second, int first_index) const;
    void Contours(const std::string& name, const std::vector<std::vector<int>>& rows) const;
    // Post-processing table, placeholder network files and the check file.
    void Common() const;
    void Subset(const std::string& name, std::vector<int> vertices) const;
    // The landmark pair file (options.landmark_pairs pairs) and both contour files.
    void LandmarksAndContours(const std::string& prefix, const std::string& landmark_file,
                              const std::string& left_file, const std::string& right_file, const Geometry& g,
                              std::vector<int> landmarks) const;
    const std::string& Root() const;

private:
    std::string root_;
    const BundleWriterOptions& options_;
};

}  // namespace bundle_parts
}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_BUNDLE_WRITER_PARTS_H_
