#include "face_alignment/landmark_stabilizer.h"

#include <algorithm>

#include <Eigen/Core>
#include <Eigen/LU>

#include "face_alignment/landmark_layout.h"

namespace {

// Dense points from here on (the part centres and companions) are not smoothed.
constexpr int kDenseUnsmoothedFirst = 152;
// In the dense layout one part whose mean jitter exceeds this lowers the
// denominator floor of itself and every later part from 50 to 1.
constexpr float kDenseJitterLimit = 3.0f;
constexpr float kDenseFloorSteady = 50.0f;
constexpr float kDenseFloorShaking = 1.0f;

// One smoothed part: its points, its tracker, the points whose bounding box
// sets its size, and its denominator D = max(base - slope J, floor).
struct PartRule {
    int first, last;
    int tracker;
    int box_first, box_last;
    float base, slope;
};

constexpr PartRule kSparseParts[] = {
    {0, 7, 0, 0, 7, 100.0f, 50.0f},     {8, 15, 1, 8, 15, 100.0f, 50.0f},
    {16, 23, 2, 16, 23, 100.0f, 50.0f}, {24, 31, 3, 24, 31, 100.0f, 50.0f},
    {32, 53, 4, 32, 53, 200.0f, 100.0f}, {54, 75, 5, 54, 75, 100.0f, 50.0f},
    {76, 116, 6, 76, 116, 80.0f, 50.0f},
};

// Parts 1 to 4 measure their size on the first half of their points only.
constexpr PartRule kDenseParts[] = {
    {0, 15, 7, 0, 7, 300.0f, 150.0f},   {16, 31, 8, 16, 23, 300.0f, 150.0f},
    {32, 55, 9, 32, 43, 300.0f, 150.0f}, {56, 79, 10, 56, 67, 300.0f, 150.0f},
    {80, 151, 11, 80, 151, 100.0f, 80.0f},
};

// The larger of width and height of the bounding box of points first..last.
float PartSize(const Eigen::VectorXf& shape, int first, int last) {
    float min_x = 10000000.0f, min_y = 10000000.0f, max_x = -999999.9f, max_y = -999999.9f;
    for (int i = first; i <= last; ++i) {
        min_x = std::min(min_x, shape[2 * i]);
        max_x = std::max(max_x, shape[2 * i]);
        min_y = std::min(min_y, shape[2 * i + 1]);
        max_y = std::max(max_y, shape[2 * i + 1]);
    }
    return std::max(max_x - min_x, max_y - min_y);
}

}  // namespace

struct LandmarkStabilizer::Workspace {
    // F x 2N deviations of the frames from their mean, oldest frame first.
    Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> x;
    Eigen::VectorXf mean;
    Eigen::VectorXf fit;
    Eigen::MatrixXf g;
    Eigen::MatrixXf g_inv;
    Eigen::VectorXf rhs;
    Eigen::VectorXf w;
    Eigen::PartialPivLU<Eigen::MatrixXf> lu;
};

LandmarkStabilizer::LandmarkStabilizer(int window) : window_(window), work_(new Workspace) {}

LandmarkStabilizer::~LandmarkStabilizer() = default;
LandmarkStabilizer::LandmarkStabilizer(LandmarkStabilizer&&) noexcept = default;
LandmarkStabilizer& LandmarkStabilizer::operator=(LandmarkStabilizer&&) noexcept = default;

void LandmarkStabilizer::ClearFrames() {
    frames_.clear();
}

int LandmarkStabilizer::PushAndSmooth(const std::vector<cv::Point2f>& input, std::vector<cv::Point2f>& output) {
    const size_t values = input.size() * 2;
    if (!frames_.empty() && frames_.front().size() != values) {
        if (&output != &input) {
            output = input;
        }
        return -1;
    }
    const bool was_empty = frames_.empty();
    // A full window hands its oldest frame's storage to the newest.
    std::vector<float> frame;
    if (!frames_.empty() && static_cast<int>(frames_.size()) >= window_) {
        frame = std::move(frames_.front());
        frames_.erase(frames_.begin());
    }
    frame.resize(values);
    for (size_t i = 0; i < input.size(); ++i) {
        frame[2 * i] = input[i].x;
        frame[2 * i + 1] = input[i].y;
    }
    frames_.push_back(std::move(frame));
    if (&output != &input) {
        output = input;
    }
    if (was_empty) {
        return 0;
    }
    return Smooth(output);
}

int LandmarkStabilizer::Smooth(std::vector<cv::Point2f>& output) {
    const int n_points = static_cast<int>(frames_.back().size() / 2);
    const PartRule* parts;
    int part_count;
    if (n_points == kSparseShapePoints) {
        parts = kSparseParts;
        part_count = static_cast<int>(sizeof(kSparseParts) / sizeof(kSparseParts[0]));
    } else if (n_points == kDenseShapePoints) {
        parts = kDenseParts;
        part_count = static_cast<int>(sizeof(kDenseParts) / sizeof(kDenseParts[0]));
    } else {
        return -1;
    }
    const bool dense = n_points == kDenseShapePoints;

    if (!work_) {
        work_.reset(new Workspace);  // a moved-from stabiliser that is used again
    }
    Workspace& ws = *work_;
    const int frame_count = static_cast<int>(frames_.size());
    const int cols = 2 * n_points;
    ws.x.resize(frame_count, cols);
    // The mean is taken as the oldest frame plus the mean offset from it: a
    // steady face then has a mean equal to its frames and zero deviations.
    const Eigen::Map<const Eigen::RowVectorXf> oldest(frames_.front().data(), cols);
    for (int r = 0; r < frame_count; ++r) {
        ws.x.row(r) = Eigen::Map<const Eigen::RowVectorXf>(frames_[r].data(), cols) - oldest;
    }
    ws.mean = ws.x.colwise().sum().transpose() / static_cast<float>(frame_count);
    ws.x.rowwise() -= ws.mean.transpose();
    ws.mean += oldest.transpose();
    ws.fit.setZero(cols);

    const std::vector<float>& newest = frames_.back();
    float floor = dense ? kDenseFloorSteady : 1.0f;
    for (int p = 0; p < part_count; ++p) {
        const PartRule& part = parts[p];
        const int c0 = 2 * part.first;
        const int cn = 2 * (part.last - part.first + 1);
        PartJitterTracker& tracker = trackers_[part.tracker];
        tracker.Update(newest.data() + c0, cn);
        const float jitter = tracker.mean_jitter;
        if (dense && jitter > kDenseJitterLimit) {
            floor = kDenseFloorShaking;
        }
        const float denominator = std::max(part.base - part.slope * jitter, floor);
        const float size = PartSize(ws.mean, part.box_first, part.box_last);
        const float lambda = (size + 1.0f) * (size + 1.0f) / denominator;

        const auto xp = ws.x.middleCols(c0, cn);
        ws.g.noalias() = xp * xp.transpose();
        ws.g.diagonal().array() += lambda;
        ws.lu.compute(ws.g);
        ws.g_inv = ws.lu.inverse();
        ws.rhs.noalias() = xp * xp.row(frame_count - 1).transpose();
        ws.w.noalias() = ws.g_inv * ws.rhs;
        ws.fit.segment(c0, cn).noalias() = xp.transpose() * ws.w;
    }

    const int smoothed_points = dense ? kDenseUnsmoothedFirst : n_points;
    for (int i = 0; i < smoothed_points; ++i) {
        output[i].x = ws.mean[2 * i] + ws.fit[2 * i];
        output[i].y = ws.mean[2 * i + 1] + ws.fit[2 * i + 1];
    }
    // Dense points 152-157 keep the newest frame's values, which the output already holds.
    return 0;
}
