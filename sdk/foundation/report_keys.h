/*
 * Declares the text constants that name telemetry events and the parameters sent with them, so
 * reporting code can refer to a shared name instead of repeating string literals. Neither the
 * pointers nor the characters can be changed through these names. The extern matters: a const
 * object at namespace scope would otherwise be private to each source that includes this header,
 * whereas here one definition serves them all.
 */
#ifndef SDK_FOUNDATION_REPORT_KEYS_H_
#define SDK_FOUNDATION_REPORT_KEYS_H_

// Event names and metric keys the algorithm objects report telemetry under.
namespace vqailib {

// Event names.
extern const char* const kEventFace;
extern const char* const kEventFaceClassify;
extern const char* const kEventVideoClassify;
extern const char* const kEventDetectScene;
extern const char* const kEventFaceStaticFeature;
extern const char* const kEventAge;
extern const char* const kEventAssessPic;
extern const char* const kEventBody40;
extern const char* const kEventBody3D;
extern const char* const kEventDepth;
extern const char* const kEventEmotionClassify;
extern const char* const kEventEmotionScore;
extern const char* const kEventFace3DMM;
extern const char* const kEventGan;
extern const char* const kEventGaze;
extern const char* const kEventGender;
extern const char* const kEventLandmark;
extern const char* const kEventPicEnhance;
extern const char* const kEventShoes;
extern const char* const kEventSmile;
extern const char* const kEventTrackSticker;
extern const char* const kEventValidFace;
extern const char* const kEventWatermark;

// Metric keys and other parameter keys.
extern const char* const kSetupModelKey;
extern const char* const kSetupFaceDetectModelKey;
extern const char* const kSetupFaceAlignmentModelKey;
extern const char* const kSetupFace3DModelKey;
// A key passed to VQReporterBase::AppendPerformance selects the sum and count its value is added
// to, so two different timings recorded under the same text in one object would be averaged
// together.
extern const char* const kForwardKey;
extern const char* const kFaceDetectKey;
extern const char* const kFaceTrackKey;
extern const char* const kFace3DKey;
extern const char* const kSetupOldKey;
extern const char* const kSetupNewKey;
extern const char* const kForwardDetectKey;
extern const char* const kForwardKeypointKey;
extern const char* const kForwardTrackKey;
extern const char* const kForwardSingleKey;
extern const char* const kForwardOld;
extern const char* const kForwardNew;
extern const char* const kSetupPicDeblurKey;
extern const char* const kSetupPicFaceKey;
extern const char* const kSetupPicDelogoKey;
extern const char* const kSetupPicUpperDimsKey;
extern const char* const kForwardPicDeblurKey;
extern const char* const kForwardPicFaceKey;
extern const char* const kForwardPicDelogoKey;
extern const char* const kForwardPicUpperDimsKey;
extern const char* const kAppIdKey;
extern const char* const kETInputKeyMode;

}  // namespace vqailib

#endif  // SDK_FOUNDATION_REPORT_KEYS_H_
