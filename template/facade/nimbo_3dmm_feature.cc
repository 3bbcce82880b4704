/*
 * Answers null for every conversion between a 3D morphable-model feature and a back-end record,
 * reading neither the record nor the feature's fields.
 */
#include "template/facade/nimbo_3dmm_feature.h"

// Differs from the base class's initialiser of this name, which makes a plain record: callers must
// test for null here.
std::shared_ptr<Nimbo3DMMFeature> Nimbo3DMMFeature::initWithRawInfo(const void* /*rawInfo*/) {
    return nullptr;
}

std::shared_ptr<Nimbo3DMMFeature> Nimbo3DMMFeature::initWithFace3DMMInfo(const void* /*face3DMMInfo*/) {
    return nullptr;
}

std::shared_ptr<Nimbo3DMMFeature> Nimbo3DMMFeature::initWithVQAIFace3DResult(const void* /*face3DResult*/) {
    return nullptr;
}

// A feature fully filled through the setters still converts to null.
const void* Nimbo3DMMFeature::convertToRawInfo() const {
    return nullptr;
}

const void* Nimbo3DMMFeature::convertToFace3DMMInfo() const {
    return nullptr;
}

const void* Nimbo3DMMFeature::convertToVQAIFace3DResult() const {
    return nullptr;
}
