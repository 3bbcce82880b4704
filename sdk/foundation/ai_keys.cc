/*
 * Defines the strings that name map entries and value types in the algorithm interface. Keys are
 * found by exact text, so changing a spelling here breaks callers that pass the literal text. The
 * strings may be constructed at run time, so static objects in other sources must not read them
 * during their own initialisation.
 */
#include "sdk/foundation/ai_keys.h"

namespace vqailib {

// These constants have external linkage only because the included header declares them extern; a
// namespace-level const is otherwise local to its source.
const std::string kAIInitConfigKeyDevice = "device";
const std::string kAIInitConfigKeyModel = "model";
const std::string kAIInitConfigKeySmooth = "smooth";
const std::string kAIInitConfigKeyGan = "gan";

const std::string kForwardInputKeyImage = "input";
const std::string kForwardInputKeyMask = "mask-in";
const std::string kForwardInputKeyFace = "face";
const std::string kForwardInputKeyFaceList = "faces";
const std::string kForwardInputKey3DMM = "3dmm-in";

// Mask and 3DMM entries carry different text for input and output, so one name cannot be mistaken
// for the other direction.
const std::string kForwardOutputKeyDefault = "output";
const std::string kForwardOutputKeyMask = "mask-out";
const std::string kForwardOutputKey3DMM = "3dmm-out";
const std::string kForwardOutputKeyBody3D = "body3d-out";

// The AIInterface constructor picks one of these two to describe the "input" entry.
const std::string kForwardValueTypeMetal = "VQImageData-METAL";
const std::string kForwardValueTypeMat = "VQImageData-Mat";
const std::string kForwardValueTypeGrayMat = "VQImageData-GrayMat";
const std::string kForwardValueTypeFeature = "DetectFeatureProtocol";
const std::string kForwardValueTypeFeatures = "v-DetectFeatureProtocol";
const std::string kForwardValueTypeFace = "FaceDetectorFeature";
const std::string kForwardValueTypeFaceList = "FaceDetector";
const std::string kForwardValueTypeCommonItemParams = "VQDetectCommonItemParams";
const std::string kForwardValueTypeCommonResultStruct = "VQDetectCommonResultStruct";
const std::string kForwardValueType3DMMIn = "nimbo_face_config_3d";
const std::string kForwardValueType3DMMOut = "NimboFaceShape3D";
const std::string kForwardValueTypeBody3DOut = "NimboBody3DFeature";

}  // namespace vqailib
