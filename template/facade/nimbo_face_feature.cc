/*
 * Supplies the face values that have no stored field behind them. Each method gives a fixed empty
 * result and reads none of the fields the setters write, so setting the bounds or the pose changes
 * nothing here.
 */
#include "template/facade/nimbo_face_feature.h"

#include "template/facade/nimbo_face_origin_data_model.h"

NimboArray NimboFaceFeature::faceFeaturePoints() const {
    // An absent array is not the same as an empty one; test for a value before dereferencing.
    return std::nullopt;
}
NimboArray NimboFaceFeature::faceFeatureVisibility() const {
    return std::nullopt;
}
NimboArray NimboFaceFeature::faceFeatureRawPoints() const {
    return std::nullopt;
}
NimboArray NimboFaceFeature::faceFeatureRawVisibility() const {
    return std::nullopt;
}
NimboArray NimboFaceFeature::faceFeature256Points() const {
    return std::nullopt;
}
NimboArray NimboFaceFeature::faceFeature256Visibility() const {
    return std::nullopt;
}
NimboArray NimboFaceFeature::faceFeature3DPoints() const {
    return std::nullopt;
}

SCNMatrix4 NimboFaceFeature::transform3D() const {
    // The empty braces zero the matrix; it is not the identity.
    return SCNMatrix4{};
}

std::shared_ptr<NimboFaceOriginDataModel> NimboFaceFeature::faceOriginDataModel() const {
    return nullptr;
}

std::shared_ptr<NimboFaceFeature> NimboFaceFeature::initWithRawFaceFeature(const void* /*rawFaceFeature*/) {
    return std::make_shared<NimboFaceFeature>();
}

const void* NimboFaceFeature::convertToRawFaceFeature() const {
    return nullptr;
}
