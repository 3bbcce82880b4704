/*
 * Bundles a face list with a numeric type and a message. The three are set separately and nothing
 * ties them together, so a writer must keep them consistent.
 */
#ifndef TEMPLATE_FACADE_NIMBO_IMAGE_FACE_DETECT_RESULT_H_
#define TEMPLATE_FACADE_NIMBO_IMAGE_FACE_DETECT_RESULT_H_

// The faces found on an image, with a result type and message.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/foundation/ns_object.h"
#include "template/facade/nimbo_facade_types.h"

class NimboImageFaceDetectResult : public NSObject {
public:
    const NimboArray& faceInfoArray() const { return faceInfoArray_; }
    void setFaceInfoArray(NimboArray faceInfoArray) { faceInfoArray_ = std::move(faceInfoArray); }
    int64_t type() const { return type_; }
    void setType(int64_t type) { type_ = type; }
    const std::string& msg() const { return msg_; }
    void setMsg(std::string msg) { msg_ = std::move(msg); }

private:
    // Starts nil, which a reader can tell apart from a list that was set and holds no faces.
    NimboArray faceInfoArray_;
    int64_t type_ = 0;
    std::string msg_;
};

#endif  // TEMPLATE_FACADE_NIMBO_IMAGE_FACE_DETECT_RESULT_H_
