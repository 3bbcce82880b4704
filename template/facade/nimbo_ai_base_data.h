#ifndef TEMPLATE_FACADE_NIMBO_AI_BASE_DATA_H_
#define TEMPLATE_FACADE_NIMBO_AI_BASE_DATA_H_

// Payload of an AI data record: a key, the list of per-object features and
// the sizes of the detection image, the camera frame and the render target.
// Base of the face and 3D morphable-model payloads.

#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/ns_object.h"
#include "platform/uikit/cg_geometry.h"
#include "template/facade/nimbo_facade_types.h"

class NimboAIBaseData : public NSObject {
public:
    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    // Per-object features; nil until set.
    const NimboArray& features() const { return features_; }
    void setFeatures(NimboArray features) { features_ = std::move(features); }
    CGSize detectImageSize() const { return detectImageSize_; }
    void setDetectImageSize(CGSize detectImageSize) { detectImageSize_ = detectImageSize; }
    CGSize cameraSize() const { return cameraSize_; }
    void setCameraSize(CGSize cameraSize) { cameraSize_ = cameraSize; }
    CGSize renderSize() const { return renderSize_; }
    void setRenderSize(CGSize renderSize) { renderSize_ = renderSize; }

    // True when features() is nil or empty, false once it holds an element.
    bool isEmpty() const { return !features_ || features_->empty(); }

    // A plain record; the raw back-end record is neither read nor kept.
    static std::shared_ptr<NimboAIBaseData> initWithRawInfo(const void* rawInfo);
    // No AI back end is attached to this library: null.
    const void* convertToRawInfo() const;

private:
    std::string key_;
    NimboArray features_;
    CGSize detectImageSize_;
    CGSize cameraSize_;
    CGSize renderSize_;
};

#endif  // TEMPLATE_FACADE_NIMBO_AI_BASE_DATA_H_
