/*
 * Accepts the avatar, touch, augmented-reality and segmentation calls and returns at once without
 * storing an argument or changing state. Calls therefore need no order and have no effect on one
 * another. Parameter names are commented out so that unused arguments raise no warnings while the
 * meaning stays readable.
 */
#include "template/facade/nimbo_camera_controller.h"

// The callback is never invoked, so a caller must not block or hold resources until it fires.
void NimboCameraController::setBoluModel(const std::shared_ptr<NSObject>& /*model*/,
                                         const std::shared_ptr<NSObject>& /*faceStr*/, const NimboBlock& /*callback*/) {
}

void NimboCameraController::setBoluAnimation(const std::shared_ptr<NSObject>& /*animation*/,
                                             const NimboBlock& /*callback*/) {}

void NimboCameraController::updateBoluMorph(int64_t /*morph*/) {}

void NimboCameraController::setBoluCameraViewType(int64_t /*viewType*/) {}

void NimboCameraController::setBoluDisplayType(int64_t /*displayType*/) {}

void NimboCameraController::updateTouchScale(float /*scale*/) {}

void NimboCameraController::updateTouchRotate(const std::array<float, 3>& /*rotate*/) {}

void NimboCameraController::onTouch(const std::shared_ptr<NSObject>& /*touchEvent*/) {}

void NimboCameraController::setARFrameInfo(const std::shared_ptr<NSObject>& /*frameInfo*/) {}

// No paused state is recorded, so pause and resume calls need not be balanced.
void NimboCameraController::pause3DAnimation() {}

void NimboCameraController::resume3DAnimation() {}

void NimboCameraController::register3DAnimation(const std::shared_ptr<NSObject>& /*animation*/) {}

void NimboCameraController::setHitTestAfterUnprojection(const std::array<float, 3>& /*point*/) {}

// Results could reach the caller through the callback alone, as the method returns void; it is not
// run, not even with an empty result.
void NimboCameraController::getHitTestFilamentAssets(const std::array<float, 3>& /*point*/,
                                                     const NimboBlock& /*callback*/) {}

// As with the hit test, the callback does not run.
void NimboCameraController::getFilamentAssetPosition(const NimboBlock& /*callback*/) {}

void NimboCameraController::rotateArModelToFront(int32_t /*model*/) {}

// The arrays fix the element counts at compile time: two for the full view size and four for the
// model's frame.
void NimboCameraController::updateViewParamsFullViewSize(const std::array<float, 2>& /*fullViewSize*/,
                                                         const std::array<float, 4>& /*modelViewFrame*/,
                                                         float /*bottomMargin*/) {}

void NimboCameraController::setSegmentationFastMode(bool /*fastMode*/) {}

void NimboCameraController::updateCameraTextureTimestamp(CMTime /*timestamp*/) {}
