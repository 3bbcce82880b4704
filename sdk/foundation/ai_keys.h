#ifndef SDK_FOUNDATION_AI_KEYS_H_
#define SDK_FOUNDATION_AI_KEYS_H_

#include <string>

// Keys of the string-keyed algorithm interface and the names of the value
// types that travel under them, shared by hosts and algorithm objects.
namespace vqailib {

// Init-config keys.
extern const std::string kAIInitConfigKeyDevice;  // "device": SDKDeviceConfig*
extern const std::string kAIInitConfigKeyModel;   // "model": SDKModelConfig*
extern const std::string kAIInitConfigKeySmooth;
extern const std::string kAIInitConfigKeyGan;

// Forward-input keys.
extern const std::string kForwardInputKeyImage;     // "input": VQImageData*
extern const std::string kForwardInputKeyMask;
extern const std::string kForwardInputKeyFace;      // one face
extern const std::string kForwardInputKeyFaceList;  // the faces of the frame
extern const std::string kForwardInputKey3DMM;

// Forward-output keys.
extern const std::string kForwardOutputKeyDefault;  // "output": the main result
extern const std::string kForwardOutputKeyMask;
extern const std::string kForwardOutputKey3DMM;
extern const std::string kForwardOutputKeyBody3D;

// Value-type names.
extern const std::string kForwardValueTypeMetal;
extern const std::string kForwardValueTypeMat;
extern const std::string kForwardValueTypeGrayMat;
extern const std::string kForwardValueTypeFeature;
extern const std::string kForwardValueTypeFeatures;
extern const std::string kForwardValueTypeFace;
extern const std::string kForwardValueTypeFaceList;
extern const std::string kForwardValueTypeCommonItemParams;
extern const std::string kForwardValueTypeCommonResultStruct;
extern const std::string kForwardValueType3DMMIn;
extern const std::string kForwardValueType3DMMOut;
extern const std::string kForwardValueTypeBody3DOut;

}  // namespace vqailib

#endif  // SDK_FOUNDATION_AI_KEYS_H_
