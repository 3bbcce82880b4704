#ifndef TEMPLATE_FACADE_NIMBO_CAMERA_CONTROLLER_H_
#define TEMPLATE_FACADE_NIMBO_CAMERA_CONTROLLER_H_

// Edits what an engine renders over camera frames: 3D avatars and their
// animations, touches, augmented-reality frames and segmentation.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/coremedia/cm_time.h"
#include "template/facade/nimbo_controller.h"
#include "template/facade/nimbo_facade_types.h"

class NimboCameraController : public NimboController {
public:
    // 3D avatars.
    void setBoluModel(const std::shared_ptr<NSObject>& model, const std::shared_ptr<NSObject>& faceStr,
                      const NimboBlock& callback);
    void setBoluAnimation(const std::shared_ptr<NSObject>& animation, const NimboBlock& callback);
    void updateBoluMorph(int64_t morph);
    void setBoluCameraViewType(int64_t viewType);
    void setBoluDisplayType(int64_t displayType);

    // Touches.
    void updateTouchScale(float scale);
    void updateTouchRotate(const std::array<float, 3>& rotate);
    void onTouch(const std::shared_ptr<NSObject>& touchEvent);

    // Augmented reality and 3D animation.
    void setARFrameInfo(const std::shared_ptr<NSObject>& frameInfo);
    void pause3DAnimation();
    void resume3DAnimation();
    void register3DAnimation(const std::shared_ptr<NSObject>& animation);
    void setHitTestAfterUnprojection(const std::array<float, 3>& point);
    void getHitTestFilamentAssets(const std::array<float, 3>& point, const NimboBlock& callback);
    void getFilamentAssetPosition(const NimboBlock& callback);
    void rotateArModelToFront(int32_t model);
    void updateViewParamsFullViewSize(const std::array<float, 2>& fullViewSize,
                                      const std::array<float, 4>& modelViewFrame, float bottomMargin);

    // Camera frames.
    void setSegmentationFastMode(bool fastMode);
    void updateCameraTextureTimestamp(CMTime timestamp);
};

#endif  // TEMPLATE_FACADE_NIMBO_CAMERA_CONTROLLER_H_
