#ifndef SDK_FRAMEWORK_DETECT_HANDLER_BASE_H_
#define SDK_FRAMEWORK_DETECT_HANDLER_BASE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/foundation/detect_common_result.h"
#include "sdk/framework/detect_handler_config.h"

namespace cv {
class Mat;
}

namespace vqailib {

class ClassifyMat;
class KRNLib;
class TrackMat;

// Chains up to four network units over one frame, in a fixed order per item:
// detect (or the cached items of the last result), track, key points,
// classify. Every stage is virtual so that a derived handler can replace it.
// Not thread-safe: one call at a time.
class DetectHandlerBase {
public:
    DetectHandlerBase();
    // Deletes the units and the cached result (this class's clean-up, not a
    // derived one's).
    virtual ~DetectHandlerBase();
    DetectHandlerBase(const DetectHandlerBase&) = delete;
    DetectHandlerBase& operator=(const DetectHandlerBase&) = delete;

    // SetupWithModelConfigInternal, then on 0 CustomParamsWhenModelHadBeenLoaded.
    // Returns the set-up code.
    virtual int SetupWithModelConfig(const DetectHandlerConfig& config);

    // Runs one frame through the chain. The items of *result on entry are the
    // frame's starting items; on return it holds the surviving items and the
    // frame's size (its orientation stays as the caller set it). A detection
    // failure returns its code with no items; a track failure drops its item.
    // Returns the code of the last stage run on the last item, else 0; -101
    // for a null result.
    virtual int Forward(const cv::Mat& frame, VQDetectCommonResultStruct* result,
                        VQDetectCommonForwardOption option);

    // CleanupCachedResultData, then deletes the detect, track, key-point and
    // classify units in that order.
    virtual void CleanupModelData();
    // Forgets the cached items (the next frame without detection detects).
    virtual void CleanupCachedResultData();

    // Without bit 1, with the keep flag and cached items: *items becomes a
    // copy of them, 0. Otherwise the detect unit appends what it finds to
    // *items and its code is returned; 0 without a detect unit.
    virtual int ForwardDetect(const cv::Mat& frame, std::vector<VQDetectCommonItemParams>* items,
                              VQDetectCommonForwardOption option);
    // The track unit on the item; 0 without one.
    virtual int ForwardTrack(const cv::Mat& frame, VQDetectCommonItemParams* item);
    // The key-point unit on the item; pointsCount is then the number of
    // points when x and y agree and match keypoint_count_ (when at least 1),
    // else 0 with -303, or 0 with the unit's own failure code. 0 without a
    // key-point unit.
    virtual int ForwardKeypoint(const cv::Mat& frame, VQDetectCommonItemParams* item);
    // The classify unit on the item; on failure its name becomes "" and its
    // confidence 0. 0 without a classify unit.
    virtual int ForwardClassify(const cv::Mat& frame, VQDetectCommonItemParams* item);

    // Creates and initialises, stage by stage, the units whose model path is
    // given and which do not exist yet. The first failing Init deletes every
    // unit and returns its code; a call that creates no unit deletes every
    // unit and returns -1.
    virtual int SetupWithModelConfigInternal(const DetectHandlerConfig& config);
    // Takes the keep flag and key-point count from config and the network
    // input size from the detect unit (else the classify unit). 0.
    virtual int CustomParamsWhenModelHadBeenLoaded(const DetectHandlerConfig& config);

    // Batch, channels, height, width of the network input; zeros before set-up.
    const std::array<int32_t, 4>& GetNetInputSize() const { return net_input_size_; }
    // True with a detect, key-point or classify unit and an input width above 0.
    bool ModelHadBeenLoaded() const;

protected:
    // Any network unit with a list form (detect) or an item form (key
    // points): the chain only calls Init and the two Forward forms.
    std::unique_ptr<KRNLib> detect_unit_;
    std::unique_ptr<TrackMat> track_unit_;
    std::unique_ptr<KRNLib> keypoint_unit_;
    std::unique_ptr<ClassifyMat> classify_unit_;
    std::array<int32_t, 4> net_input_size_ = {0, 0, 0, 0};
    int32_t keypoint_count_ = 0;
    // Expansion ratio of a track unit created by the next set-up.
    float track_ratio_ = 0.2f;
    bool keep_last_result_ = true;
    VQDetectCommonResultStruct cached_result_;
};

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_DETECT_HANDLER_BASE_H_
