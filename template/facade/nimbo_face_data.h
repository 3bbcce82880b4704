#ifndef TEMPLATE_FACADE_NIMBO_FACE_DATA_H_
#define TEMPLATE_FACADE_NIMBO_FACE_DATA_H_

// Face payload: the features of every face found. The sizes are the base
// class's own (one storage).

#include <memory>
#include <utility>

#include "template/facade/nimbo_ai_base_data.h"
#include "template/facade/nimbo_facade_types.h"

class NimboFaceData : public NimboAIBaseData {
public:
    // Nil until set.
    const NimboArray& faceFeatures() const { return faceFeatures_; }
    void setFaceFeatures(NimboArray faceFeatures) { faceFeatures_ = std::move(faceFeatures); }

    // A plain record; the raw back-end record is neither read nor kept.
    static std::shared_ptr<NimboFaceData> initWithRawFaceInfo(const void* rawFaceInfo);
    // No AI back end is attached to this library: null.
    const void* getDetectImageData() const;
    // No AI back end is attached to this library: null.
    const void* convertToRawFaceInfo() const;

private:
    NimboArray faceFeatures_;
};

#endif  // TEMPLATE_FACADE_NIMBO_FACE_DATA_H_
