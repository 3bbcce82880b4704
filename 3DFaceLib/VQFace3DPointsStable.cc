/*
 * Steadies the landmarks, pose and expression weights of several tracked faces by smoothing the
 * newest sample of each against a short window of earlier ones. UpdateConfig copies a face's
 * parked state from the maps into the working deques, and the input functions append a sample,
 * smooth it and park the result again. Landmarks go in before pose and weights, because the width
 * of their averaged box sets how strongly those vectors are smoothed. Landmarks are corrected
 * against the previous smoothed output, while vectors are pulled toward their window mean by a
 * ridge regression. Entries of an evicted face are dropped while parking, not in UpdateConfig.
 */
#include "3DFaceLib/VQFace3DPointsStable.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>

#include "3DFaceLib/LandmarkLayouts.h"

namespace {

// A box coordinate truncated toward zero and held within the int range:
// finite landmarks far off any frame span more than an int holds.
int SaturatedInt(double value) {
    const double t = std::trunc(value);
    // NaN fails both comparisons below and would reach the cast, which is undefined for a value
    // that an int cannot hold.
    if (std::isnan(t)) return 0;
    if (t >= double(INT_MAX)) return INT_MAX;
    if (t <= double(INT_MIN)) return INT_MIN;
    return int(t);
}

template <typename Entry>
void Restore(const std::map<int, std::vector<Entry>>& parked, int id, std::deque<Entry>& working) {
    working.clear();
    const auto it = parked.find(id);
    if (it != parked.end()) working.assign(it->second.begin(), it->second.end());
}

template <typename Value>
void RestoreLast(const std::map<int, Value>& parked, int id, Value& last) {
    const auto it = parked.find(id);
    if (it != parked.end())
        last = it->second;
    else
        last.clear();
}

// A window below 1 counts as 1, so the entry just pushed survives and front() and back() stay
// valid. The loop also trims several entries at once after the owner shrinks the window.
template <typename Entry>
void Append(std::deque<Entry>& history, const Entry& entry, int window) {
    history.push_back(entry);
    while (history.size() > size_t(std::max(window, 1))) history.pop_front();
}

template <typename Map>
void CopyEntry(const Map& from, int id, Map& to) {
    const auto it = from.find(id);
    if (it != from.end()) to.insert(*it);
}

template <typename Map>
void PutBack(const Map& saved, int id, Map& to) {
    // insert leaves an existing key alone, so the entry must go first. This also leaves the face
    // without an entry when the saved copy had none.
    to.erase(id);
    CopyEntry(saved, id, to);
}

std::vector<float> Mean(const std::deque<std::vector<float>>& history) {
    if (history.empty()) return {};
    std::vector<float> mean(history.front().size(), 0.f);
    for (const auto& entry : history)
        for (size_t i = 0; i < mean.size() && i < entry.size(); ++i) mean[i] += entry[i];
    for (float& v : mean) v /= float(history.size());
    return mean;
}

}  // namespace

int VQFace3DPointsStable::SetLRUCapacity(int capacity) { return lru.SetCapacity(capacity); }

void VQFace3DPointsStable::reset() {
    pointsHistoryByFace.clear();
    poseHistoryByFace.clear();
    expHistoryByFace.clear();
    pointsHistory.clear();
    poseHistory.clear();
    expHistory.clear();
    lastPoints.clear();
    lastPose.clear();
}

int VQFace3DPointsStable::UpdateConfig(int id) {
    faceId = id;
    // With the default limit, 10000 is still used as a stamp and 10001 becomes 1. A limit of 0 or
    // less turns wrapping off.
    if (frameCounter > frameCounterLimit && frameCounterLimit > 0) frameCounter %= frameCounterLimit;
    // A face with nothing parked starts afresh rather than continuing the
    // previous face's histories and starting from its pose.
    LoadWorking(id);
    // Kept in a member because the park functions erase the evicted face's entries later in the
    // frame.
    evictedFaceId = lru.Put(id, frameCounter);
    ++frameCounter;
    return 0;
}

void VQFace3DPointsStable::LoadWorking(int id) {
    Restore(pointsHistoryByFace, id, pointsHistory);
    Restore(poseHistoryByFace, id, poseHistory);
    Restore(expHistoryByFace, id, expHistory);
    RestoreLast(lastPointsByFace, id, lastPoints);
    RestoreLast(lastPoseByFace, id, lastPose);
}

// Reads the parked maps, not the working deques, so samples count from the moment the park
// functions have stored them.
VQFace3DPointsStable::ParkedFace VQFace3DPointsStable::Parked(int id) const {
    ParkedFace parked;
    parked.id = id;
    CopyEntry(pointsHistoryByFace, id, parked.pointsHistory);
    CopyEntry(poseHistoryByFace, id, parked.poseHistory);
    CopyEntry(expHistoryByFace, id, parked.expHistory);
    CopyEntry(lastPointsByFace, id, parked.lastPoints);
    CopyEntry(lastPoseByFace, id, parked.lastPose);
    return parked;
}

void VQFace3DPointsStable::RestoreParked(const ParkedFace& parked) {
    const int id = parked.id;
    PutBack(parked.pointsHistory, id, pointsHistoryByFace);
    PutBack(parked.poseHistory, id, poseHistoryByFace);
    PutBack(parked.expHistory, id, expHistoryByFace);
    PutBack(parked.lastPoints, id, lastPointsByFace);
    PutBack(parked.lastPose, id, lastPoseByFace);
    // For another id a reload would overwrite the current face's working histories.
    if (faceId == id) LoadWorking(id);
}

void VQFace3DPointsStable::ParkPoints() {
    lastPointsByFace[faceId] = lastPoints;
    pointsHistoryByFace[faceId].assign(pointsHistory.begin(), pointsHistory.end());
    if (evictedFaceId > 0) {
        lastPointsByFace.erase(evictedFaceId);
        pointsHistoryByFace.erase(evictedFaceId);
    }
}

// Pose and weights each erase just their own entries of the evicted face, and ParkPoints erases
// the landmarks, so it takes all three input calls after an UpdateConfig to forget that face
// completely.
void VQFace3DPointsStable::ParkVector(bool pose) {
    if (pose) {
        lastPoseByFace[faceId] = lastPose;
        poseHistoryByFace[faceId].assign(poseHistory.begin(), poseHistory.end());
    } else {
        expHistoryByFace[faceId].assign(expHistory.begin(), expHistory.end());
    }
    if (evictedFaceId > 0) {
        if (pose) {
            lastPoseByFace.erase(evictedFaceId);
            poseHistoryByFace.erase(evictedFaceId);
        } else {
            expHistoryByFace.erase(evictedFaceId);
        }
    }
}

float VQFace3DPointsStable::inputFacePoints(const Points& in, Points& out) {
    out = in;
    if (!pointsHistory.empty() && in.size() != pointsHistory.front().size()) return -1.f;
    float r = 0.f;
    if (pointsHistory.empty()) {
        pointsHistory.push_back(in);
        lastPoints = in;
    } else {
        Append(pointsHistory, in, pointsPoseWindow);
        r = GetSmoothedPartPoints(out);
    }
    ParkPoints();
    return r;
}

float VQFace3DPointsStable::GetSmoothedPartPoints(Points& out) {
    if (pointsHistory.empty()) return 0.f;
    cv::Rect box;
    // The box comes from the window mean, so one jittery frame changes the face size little. The
    // value passed to RemoveJitter falls as the face grows: 16 / 160 = 0.1, but 16 / 320 = 0.05.
    GetPointsRegion(GetAveragePoints(), 1.0f, box);
    const float s = float(std::max(box.width, box.height));
    out = pointsHistory.back();
    // Landmarks parked before a layout change cannot steer the new ones.
    float r = 0.f;
    if (lastPoints.size() == out.size() && !out.empty()) r = RemoveJitter(lastPoints, out, 16.f / s);
    // Stores the result, not the raw sample, so the next frame is compared with what was last
    // output.
    lastPoints = out;
    return r;
}

int VQFace3DPointsStable::inputFacePose(const std::vector<float>& in, std::vector<float>& out) {
    return InputVector(in, out, true);
}

int VQFace3DPointsStable::inputFaceExpWeights(const std::vector<float>& in, std::vector<float>& out) {
    return InputVector(in, out, false);
}

int VQFace3DPointsStable::InputVector(const std::vector<float>& in, std::vector<float>& out, bool pose) {
    out = in;
    auto& history = pose ? poseHistory : expHistory;
    // SmoothVector indexes each entry up to the front entry's length without checks and relies on
    // equal lengths here.
    if (!history.empty() && in.size() != history.front().size()) return -1;
    if (history.empty()) {
        history.push_back(in);
    } else {
        Append(history, in, pose ? pointsPoseWindow : expWindow);
        SmoothVector(out, pose);
    }
    ParkVector(pose);
    return 0;
}

int VQFace3DPointsStable::GetSmoothedPartPose(std::vector<float>& out) { return SmoothVector(out, true); }

int VQFace3DPointsStable::GetSmoothedPartExpWeights(std::vector<float>& out) { return SmoothVector(out, false); }

// Below a strength of 0.1, which includes the default 0, out keeps what the caller put in it;
// InputVector has already copied the raw sample there.
int VQFace3DPointsStable::SmoothVector(std::vector<float>& out, bool pose) {
    const double strength = pose ? poseStrength : expStrength;
    const auto& history = pose ? poseHistory : expHistory;
    if (strength >= 0.1 && !history.empty()) {
        cv::Rect box;
        if (!pointsHistory.empty()) GetPointsRegion(GetAveragePoints(), 1.0f, box);
        // 64 bits because w * w would overflow an int from a width of 46341 upward.
        const int64_t w = box.width;
        const int n = int(history.size());
        const int k = int(history.front().size());
        const std::vector<float> mean = Mean(history);
        cv::Mat X(n, k, CV_32F);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < k; ++j) X.at<float>(i, j) = history[size_t(i)][size_t(j)] - mean[size_t(j)];
        // The newest sample's deviation from the mean, equal to the last row of X. The regression
        // shrinks it: a lambda near 0 returns almost the sample itself, a large one almost the
        // mean. For one-value samples 0 and 2 with lambda 2, the mean is 1, y is 1, W is 2 / (2 +
        // 2) = 0.5 and the output is 1.5.
        cv::Mat y(k, 1, CV_32F);
        for (int j = 0; j < k; ++j) y.at<float>(j) = history.back()[size_t(j)] - mean[size_t(j)];
        // Grows with the square of the face width, and five times faster for pose than for
        // weights: strength 0.75 at width 200 gives 50 for pose and 10 for weights. Without
        // landmarks the width, and so lambda, is 0.
        const float lambda = float(std::max(strength, 0.1) * double(w * w) / (pose ? 600.0 : 3000.0));
        cv::Mat W;
        ridge_regression(X, y, lambda, n, W);
        out.resize(size_t(k));
        for (int j = 0; j < k; ++j) out[size_t(j)] = mean[size_t(j)] + W.at<float>(j);
    }
    // Also runs when smoothing was skipped, so a direct caller of GetSmoothedPartPose must pass a
    // meaningful pose in out.
    if (pose) lastPose = out;
    return 0;
}

VQFace3DPointsStable::Points VQFace3DPointsStable::GetAveragePoints() const {
    if (pointsHistory.empty()) return {};
    Points mean(pointsHistory.front().size(), cv::Point2f(0.f, 0.f));
    for (const auto& entry : pointsHistory)
        for (size_t i = 0; i < mean.size() && i < entry.size(); ++i) mean[i] += entry[i];
    const float n = float(pointsHistory.size());
    for (auto& p : mean) p = cv::Point2f(p.x / n, p.y / n);
    return mean;
}

std::vector<float> VQFace3DPointsStable::GetAveragePose() const { return Mean(poseHistory); }

std::vector<float> VQFace3DPointsStable::GetAverageExpWeights() const { return Mean(expHistory); }

// The longer extent becomes the side of the square. Points (10, 20) and (50, 40) have side 40 and
// centre (30, 30), which gives x = y = 10 and width 40 at zoom 1.
void VQFace3DPointsStable::GetPointsRegion(const Points& points, float zoom, cv::Rect& box) {
    float min_x = 10000000.f, min_y = 10000000.f;
    float max_x = -999999.9f, max_y = -999999.9f;
    for (const auto& p : points) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    const float side = std::max(max_y - min_y, max_x - min_x);
    const double half = double(side) * 0.5;
    // Adding 0.5 before truncation rounds non-negative values to the nearest integer, while a
    // negative one can land one higher: -10.7 becomes -10.
    box.x = SaturatedInt(double((max_x + min_x) * 0.5f) - half + 0.5);
    box.y = SaturatedInt(double((max_y + min_y) * 0.5f) - half + 0.5);
    box.width = box.height = SaturatedInt(double(side) + 0.5);
    ZoomRect(box, zoom);
}

void VQFace3DPointsStable::ZoomRect(cv::Rect& box, float zoom) {
    const int w = box.width;
    const float d = float(w) * zoom;
    // Both corners are computed before the box is written, since they need its old position and
    // size. For x = 10, width 40 and zoom 1.5, the new side is 60 and x becomes 0.
    const double x = double(float(box.x + w * 0.5)) - double(d) * 0.5 + 0.5;
    const double y = double(float(box.y + box.height * 0.5)) - double(d) * 0.5 + 0.5;
    box.x = SaturatedInt(x);
    box.y = SaturatedInt(y);
    box.width = box.height = SaturatedInt(double(d) + 0.5);
}

void VQFace3DPointsStable::ridge_regression(const cv::Mat& A, const cv::Mat& b, float lambda, int n, cv::Mat& out) {
    // n must equal A.rows. The rows SmoothVector passes are centred and sum to zero, so A * A.t()
    // alone is singular and a positive lambda is what makes it invertible. The inverted matrix is
    // n x n, so its cost follows the window length rather than the vector length.
    const cv::Mat gram = A * A.t() + lambda * cv::Mat::eye(n, n, CV_32F);
    out = A.t() * gram.inv(cv::DECOMP_LU) * (A * b);
}

// The slope is 1 at the centre and nears gain far from it. With gain 2, steepness 1 and centre 0,
// x = 1 becomes about 1.63. The clamp is symmetric about zero, not about centre, and expects a
// non-negative limit.
void VQFace3D_smoothUp(float& x, float gain, float steepness, float limit, float centre) {
    const float d = x - centre;
    const float v = centre + (1.f + (gain - 1.f) * (1.f - std::exp(-steepness * std::fabs(d)))) * d;
    x = std::max(std::min(v, limit), -limit);
}

void VQFace3D_smoothUp3(float& x, float gain, float steepness, float limit, float threshold) {
    // Values at or below the threshold, and NaN, return untouched and unclamped. Above it the
    // factor starts from 1, so there is no jump at the threshold, but it scales x itself rather
    // than the distance.
    if (!(x > threshold)) return;
    const float v = (1.f + (gain - 1.f) * (1.f - std::exp(-steepness * std::fabs(x - threshold)))) * x;
    x = std::max(std::min(v, limit), -limit);
}
