/*
 * Defines the string constants for event names and for the keys that go with them. Both the
 * pointers and the characters are const, and the initializers are literals, so the values are
 * ready before any dynamic initialization runs. A namespace-scope const has internal linkage
 * unless an earlier declaration makes it extern, so a constant shared between source files needs
 * such a declaration in the header.
 */
#include "sdk/foundation/report_keys.h"

namespace vqailib {

// Compare these by content, not by pointer. Some values begin with another whole value, such as
// "face_3dmm" with "face_3d", so a prefix match would confuse them.
const char* const kEventFace = "face";
const char* const kEventFaceClassify = "face_classify";
const char* const kEventVideoClassify = "video_classify";
const char* const kEventDetectScene = "detect_scene";
const char* const kEventFaceStaticFeature = "face_static_feature";
const char* const kEventAge = "age";
const char* const kEventAssessPic = "assess_pic";
const char* const kEventBody40 = "body_40";
const char* const kEventBody3D = "body_3d";
const char* const kEventDepth = "depth";
const char* const kEventEmotionClassify = "emotion_classify";
const char* const kEventEmotionScore = "emotion_score";
const char* const kEventFace3DMM = "face_3dmm";
const char* const kEventGan = "gan";
const char* const kEventGaze = "gaze";
const char* const kEventGender = "gender";
const char* const kEventLandmark = "landmark";
const char* const kEventPicEnhance = "pic_enhance";
const char* const kEventShoes = "shoes";
const char* const kEventSmile = "smile";
const char* const kEventTrackSticker = "track_sticker";
const char* const kEventValidFace = "valid_face";
const char* const kEventWatermark = "watermark";

const char* const kSetupModelKey = "setup_model";
const char* const kSetupFaceDetectModelKey = "setup_model_face_detect";
const char* const kSetupFaceAlignmentModelKey = "setup_model_face_alignment";
const char* const kSetupFace3DModelKey = "setup_model_face_3d";
const char* const kForwardKey = "forward";
const char* const kFaceDetectKey = "face_detect";
const char* const kFaceTrackKey = "face_track";
const char* const kFace3DKey = "face_3d";
// The value carries "model" although the name does not; search for the string as well as the
// identifier before changing either.
const char* const kSetupOldKey = "setup_model_old";
const char* const kSetupNewKey = "setup_model_new";
const char* const kForwardDetectKey = "forward_detect";
const char* const kForwardKeypointKey = "forward_keypoint";
const char* const kForwardTrackKey = "forward_track";
const char* const kForwardSingleKey = "forward_single";
const char* const kForwardOld = "forward_old";
const char* const kForwardNew = "forward_new";
// The values from here to kForwardPicUpperDimsKey contain capitals, unlike the others, so a
// case-sensitive comparison needs this exact spelling.
const char* const kSetupPicDeblurKey = "setup_Deblur";
const char* const kSetupPicFaceKey = "setup_Face";
const char* const kSetupPicDelogoKey = "setup_Delogo";
const char* const kSetupPicUpperDimsKey = "setup_UpperDims";
const char* const kForwardPicDeblurKey = "forward_Deblur";
const char* const kForwardPicFaceKey = "forward_Face";
const char* const kForwardPicDelogoKey = "forward_Delogo";
const char* const kForwardPicUpperDimsKey = "forward_UpperDims";
const char* const kAppIdKey = "app_id";
const char* const kETInputKeyMode = "mode";

}  // namespace vqailib
