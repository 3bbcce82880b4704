/*
 * Creates default face data without reading the raw pointer, and gives null for both raw views.
 */
#include "template/facade/nimbo_face_data.h"

std::shared_ptr<NimboFaceData> NimboFaceData::initWithRawFaceInfo(const void* /*rawFaceInfo*/) {
    return std::make_shared<NimboFaceData>();
}

const void* NimboFaceData::getDetectImageData() const {
    return nullptr;
}

const void* NimboFaceData::convertToRawFaceInfo() const {
    return nullptr;
}
