#ifndef NIMBO_3DFACELIB_VQFACE3DPOINTSSTABLE_H_
#define NIMBO_3DFACELIB_VQFACE3DPOINTSSTABLE_H_

#include <deque>
#include <map>
#include <vector>

#include <opencv2/core.hpp>

#include "3DFaceLib/VQFace3DSmoothLRU.h"

// Per-face temporal stabiliser of 2D landmarks, head pose and expression
// weights. Per frame and face the owner calls UpdateConfig(face id), then
// inputFacePoints, then inputFacePose and inputFaceExpWeights. Each face's
// histories are parked by id and brought back when it returns; the LRU table
// bounds how many faces are remembered. Not thread-safe: one owner.
class VQFace3DPointsStable {
public:
    using Points = std::vector<cv::Point2f>;

    VQFace3DPointsStable() = default;

    // lru.SetCapacity; returns 0.
    int SetLRUCapacity(int capacity);
    // Drops the parked and working histories and the current last values;
    // the parked last values, the LRU and the settings stay.
    void reset();
    // Makes id the current face: its parked state comes back, and what it
    // has nothing parked for starts empty. Returns 0.
    int UpdateConfig(int id);

    // What is parked for one face: each map holds the face's entry or none.
    struct ParkedFace {
        int id = -1;
        std::map<int, std::vector<Points>> pointsHistory;
        std::map<int, std::vector<std::vector<float>>> poseHistory;
        std::map<int, std::vector<std::vector<float>>> expHistory;
        std::map<int, Points> lastPoints;
        std::map<int, std::vector<float>> lastPose;
    };
    // A copy of face id's parked state, taken before a frame whose result
    // the owner may refuse.
    ParkedFace Parked(int id) const;
    // Puts that face's parked state back as Parked found it (entries it
    // did not have are dropped) and, when it is the current face, its
    // working histories and last values with it. Other faces, the LRU and
    // the frame counter are not touched.
    void RestoreParked(const ParkedFace& parked);

    // out ← in, then smoothed against the face's previous landmarks with a
    // strength tied to the face size. Returns the mean jitter weight, 0 for
    // a first sample, −1 (nothing changed) for a sample whose length differs
    // from the history's.
    float inputFacePoints(const Points& in, Points& out);
    // out ← in, then ridge-smoothed over the window (a first sample passes
    // through). Returns 0, or −1 (nothing changed) for a length mismatch.
    int inputFacePose(const std::vector<float>& in, std::vector<float>& out);
    int inputFaceExpWeights(const std::vector<float>& in, std::vector<float>& out);

    // Smoothing steps on the working histories (non-empty).
    float GetSmoothedPartPoints(Points& out);
    int GetSmoothedPartPose(std::vector<float>& out);
    int GetSmoothedPartExpWeights(std::vector<float>& out);
    // Element-wise means of the working histories; empty for an empty one.
    Points GetAveragePoints() const;
    std::vector<float> GetAveragePose() const;
    std::vector<float> GetAverageExpWeights() const;

    // Square integer box around the points, zoomed about its centre. Both
    // steps truncate toward zero and hold each value within the int range.
    static void GetPointsRegion(const Points& points, float zoom, cv::Rect& box);
    // Scales the box about its centre; the new side comes from the width.
    static void ZoomRect(cv::Rect& box, float zoom);
    // out ← Aᵀ·(A·Aᵀ + lambda·Iₙ)⁻¹·A·b for A of n rows and the column b.
    static void ridge_regression(const cv::Mat& A, const cv::Mat& b, float lambda, int n, cv::Mat& out);

    // Settings the owner writes directly.
    int pointsPoseWindow = 10;
    int expWindow = 3;
    float poseStrength = 0.f;
    float expStrength = 0.f;

    VQFace3DSmoothLRU lru;
    std::map<int, std::vector<Points>> pointsHistoryByFace;
    std::map<int, std::vector<std::vector<float>>> poseHistoryByFace;
    std::map<int, std::vector<std::vector<float>>> expHistoryByFace;
    // Working histories of the current face, oldest first.
    std::deque<Points> pointsHistory;
    std::deque<std::vector<float>> poseHistory;
    std::deque<std::vector<float>> expHistory;
    int faceId = -1;
    int frameCounter = 0;
    int frameCounterLimit = 10000;
    // Key the last UpdateConfig evicted from lru, or −1.
    int evictedFaceId = -1;
    std::map<int, Points> lastPointsByFace;
    std::map<int, std::vector<float>> lastPoseByFace;
    // Last smoothed landmarks and pose of the current face; the fitting
    // pipelines read lastPose as a starting pose (empty: none yet).
    Points lastPoints;
    std::vector<float> lastPose;

private:
    // Shared by the pose and weight paths.
    int InputVector(const std::vector<float>& in, std::vector<float>& out, bool pose);
    int SmoothVector(std::vector<float>& out, bool pose);
    void ParkPoints();
    void ParkVector(bool pose);
    // The working histories and last values from what is parked for id.
    void LoadWorking(int id);
};

// In-place soft gain: x ← clamp(centre + (1 + (gain − 1)·(1 − e^(−steepness·|x −
// centre|)))·(x − centre), −limit, limit).
void VQFace3D_smoothUp(float& x, float gain, float steepness, float limit, float centre);
// Above threshold only: x ← clamp((1 + (gain − 1)·(1 − e^(−steepness·|x −
// threshold|)))·x, −limit, limit).
void VQFace3D_smoothUp3(float& x, float gain, float steepness, float limit, float threshold);

#endif  // NIMBO_3DFACELIB_VQFACE3DPOINTSSTABLE_H_
