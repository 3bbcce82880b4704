// Values of the exported string constants. Each is a plain pointer to a
// string literal: constant-initialised (no start-up order) and found by its
// plain symbol name, so hosts may also look it up at run time.

#include "template/facade/nimbo_default_beauty_version.h"
#include "template/facade/nimbo_beauty_config_key.h"
#include "template/facade/nimbo_beauty_switch_key.h"
#include "template/facade/nimbo_reshape_config_key.h"
#include "template/facade/nimbo_beauty_body_config_key.h"
#include "template/facade/nimbo_basic_switch_key.h"
#include "template/facade/nimbo_asset_feature_key.h"
#include "template/facade/nimbo_agent_type.h"
#include "template/facade/nimbo_detect_switch_key.h"
#include "template/facade/nimbo_lut_config_key.h"
#include "template/facade/nimbo_water_mark_config_key.h"
#include "template/facade/nimbo_ai_debug_config_key.h"
#include "template/facade/nimbo_segment_config_key.h"
#include "template/facade/nimbo_environment_config_key.h"
#include "template/facade/nimbo_bundle_type.h"
#include "template/facade/nimbo_downgrade_strategy_key.h"
#include "template/facade/nimbo_event_key.h"
#include "template/facade/nimbo_device_support.h"
#include "template/facade/nimbo_others.h"
#include "template/facade/nimbo_asset_state.h"
#include "template/facade/nimbo_device_level_name.h"
#include "template/facade/nimbo_watermark_define.h"

// File names of the default beauty settings, by version.
const char* const NimboDefaultBeautyVersion_V5 = "defaultBeautyV5.json";
// The value is a bare file name with no directory, so a caller has to join it to the folder that
// holds the settings before opening it.
const char* const NimboDefaultBeautyVersion_V6 = "defaultBeautyV6.json";
// A const object at namespace scope has internal linkage in C++ unless an extern declaration is
// already in view. The included header has to supply that declaration, so dropping an include as
// seemingly unused could hide the symbols from other modules.
const char* const NimboDefaultBeautyVersion_V7 = "defaultBeautyV7.json";
const char* const NimboDefaultBeautyVersion_V8 = "defaultBeautyV8.json";
// File versions run from V5 to V9, while the smoothing version values further down run from "v5"
// to "v8". The two number series are separate, so one must not be computed from the other.
const char* const NimboDefaultBeautyVersion_V9 = "defaultBeautyV9.json";
// This name carries no number, so code that builds "defaultBeautyV" plus a number plus ".json" can
// never produce it. It has to be chosen through this constant.
const char* const NimboDefaultBeautyVersion_Empty = "defaultBeautyEmpty.json";

// Keys of beauty parameters and the smoothing version values.
const char* const NimboBeautyConfigKey_SMOOTH_SMOOTH = "smooth.smooth";
// Both the pointer and the characters are const, so an entry can be neither redirected nor edited.
// Compare keys by content, with strcmp or a string class: == on two of these constants compares
// addresses, and whether equal literals share an address is up to the compiler.
const char* const NimboBeautyConfigKey_SMOOTH_OVERALL_SMOOTH = "smooth.overallSmooth";
// The value says "VeryLow" where the constant name says only LOW. When searching settings or logs,
// search for the value.
const char* const NimboBeautyConfigKey_SMOOTH_LOW_END_DEVICE = "smooth.isVeryLowEndDevice";
const char* const NimboBeautyConfigKey_SMOOTH_SHARPEN = "smooth.sharpen";
// This key starts with the whole of "smooth.sharpen", so a lookup that tests only the beginning of
// a key would confuse the two. Match the full string.
const char* const NimboBeautyConfigKey_SMOOTH_SHARPENqfo = "smooth.sharpenqfo";
const char* const NimboBeautyConfigKey_SMOOTH_CURVE_ADJUST_ALPHA = "smooth.curveAdjustAlpha";
const char* const NimboBeautyConfigKey_SMOOTH_EXPOSURE_VALUE = "smooth.exposureValue";
const char* const NimboBeautyConfigKey_SMOOTH_BRIGHTEN_EYE_ALPHA = "smooth.brightenEyeAlpha";
const char* const NimboBeautyConfigKey_SMOOTH_FACE_COLOR_ALPHA = "smooth.faceColorAlpha";
const char* const NimboBeautyConfigKey_SMOOTH_FOLLOW_FACE = "smooth.followFace";
const char* const NimboBeautyConfigKey_SMOOTH_VERSION = "smooth.version";
// From here to "v8" the strings are values to store under "smooth.version", not keys. They use a
// lower case v, unlike the upper case V in the default file names, so a case-sensitive comparison
// between the two fails.
const char* const NimboBeautyConfigKey_SMOOTH_VERSION_V5 = "v5";
const char* const NimboBeautyConfigKey_SMOOTH_VERSION_V6 = "v6";
const char* const NimboBeautyConfigKey_SMOOTH_VERSION_V7 = "v7";
const char* const NimboBeautyConfigKey_SMOOTH_VERSION_V8 = "v8";
const char* const NimboBeautyConfigKey_BEAUTY_EYE_LIGHTEN = "beauty.eyeLighten";
const char* const NimboBeautyConfigKey_BEAUTY_TOOTH_WHITEN = "beauty.toothWhiten";
const char* const NimboBeautyConfigKey_BEAUTY_REMOVE_EYE_BAGS = "beauty.removeEyeBags";
const char* const NimboBeautyConfigKey_BEAUTY_REMOVE_WRINKLE = "beauty.removeWrinkle";
const char* const NimboBeautyConfigKey_BEAUTY_REMOVE_LAW_LINE = "beauty.removeLawLine";
const char* const NimboBeautyConfigKey_BEAUTY_SKIN_COLOR = "beauty.skinColor";
const char* const NimboBeautyConfigKey_BEAUTY_IMAGE_CONTRAST_ALPHA = "beauty.imageContrastAlpha";
const char* const NimboBeautyConfigKey_BEAUTY_LUT_CLEAR_ALPHA = "beauty.lutClearAlpha";
const char* const NimboBeautyConfigKey_BEAUTY_LUT_FOUNDATION_ALPHA = "beauty.lutFoundationAlpha";
// As with the sharpen pair, this key extends the one above it, and only a full-length match tells
// them apart.
const char* const NimboBeautyConfigKey_BEAUTY_LUT_FOUNDATION_ALPHAqfo = "beauty.lutFoundationAlphaqfo";
const char* const NimboBeautyConfigKey_BEAUTY_FACE_FEATURE = "beauty.faceFeature";
// The spelling here is "Softlight" with a small l, while the mask key below uses "softLight". Keys
// are exact text, so the two must not be brought into line on one side only.
const char* const NimboBeautyConfigKey_BEAUTY_FACE_FEATURE_SOFT_LIGHT = "beauty.faceFeatureSoftlight";
const char* const NimboBeautyConfigKey_BEAUTY_FACE_FEATURE_RED_CHEEK = "beauty.faceFeatureRedCheek";
const char* const NimboBeautyConfigKey_BEAUTY_FACE_FEATURE_LIPS_LUT = "beauty.faceFeatureLipsLut";
const char* const NimboBeautyConfigKey_BEAUTY_FACIAL_SHADOW_EYE = "beauty.facialShadowEye";
const char* const NimboBeautyConfigKey_BEAUTY_FACIAL_SHADOW_NOSE = "beauty.facialShadowNose";
// This key has three parts. The first two, "beauty.softLight", are also the stem of the switch
// "beauty.softLight.enable" in the basic switch group, so renaming the stem means changing both.
const char* const NimboBeautyConfigKey_BEAUTY_SOFTLIGHT_SOFTLIGHT_MASK = "beauty.softLight.softLightMask";
// The stem "beauty.makeupMultiply" is shared with "beauty.makeupMultiply.enable" in the basic
// switch group.
const char* const NimboBeautyConfigKey_BEAUTY_MAKEUP_MULTIPLY_MULTIPLY_MASK = "beauty.makeupMultiply.multiplyMask";
const char* const NimboBeautyConfigKey_BEAUTY_LIPS_LIPS_MASK = "beauty.lips.lipsMask";
const char* const NimboBeautyConfigKey_BEAUTY_RED_CHEEK = "beauty.redCheek";
// The value differs from what the constant name suggests, so a text search for "facialFeature"
// will not find its uses in settings. "beauty.faceFeature" above is another key.
const char* const NimboBeautyConfigKey_BEAUTY_FACIAL_FEATURE = "beauty.wuguan";
// This is the stem of "beauty.lips.lipsMask", "beauty.lips.lipsType" and "beauty.lips.enable", as
// well as a key in its own right. A prefix test with it would catch all of them.
const char* const NimboBeautyConfigKey_FACE_FEATURE_LIPS = "beauty.lips";
const char* const NimboBeautyConfigKey_BEAUTY_LIPS_LIPS_TYPE = "beauty.lips.lipsType";
// This key and the next use underscores and have no dotted group, so code that splits a key at its
// first dot finds no group in them.
const char* const NimboBeautyConfigKey_AUTO_BEAUTY_SWITCH = "auto_beauty_switch";
const char* const NimboBeautyConfigKey_KEY_BASIC_CONFIG = "basic_config";
// The makeup alpha sits under "basicV7", not under "makeup" with the strength keys below.
// Collecting keys by the "makeup." prefix leaves it out.
const char* const NimboBeautyConfigKey_MAKE_UP_ALPHA_V7 = "basicV7.makeupAlpha";
const char* const NimboBeautyConfigKey_STRETCH_FOREHEAD = "stretch.forehead";
// The same adjustment can appear under several groups: enlargeEye exists as "stretch.enlargeEye",
// "basicV7.enlargeEye" and "reshape.enlargeEye". These are three distinct keys, and a value stored
// under one is not found under another.
const char* const NimboBeautyConfigKey_STRETCH_ENLARGE_EYE = "stretch.enlargeEye";
const char* const NimboBeautyConfigKey_STRETCH_EYE_DISTANCE = "stretch.eyeDistance";
const char* const NimboBeautyConfigKey_STRETCH_EYE_ANGLE = "stretch.eyeAngle";
const char* const NimboBeautyConfigKey_STRETCH_MOUTH_SIZE = "stretch.mouthSize";
// The chin key exists under "stretch" and "reshape" but not under "basicV7", so swapping the group
// name does not always give a key defined here.
const char* const NimboBeautyConfigKey_STRETCH_CHIN = "stretch.chin";
const char* const NimboBeautyConfigKey_STRETCH_THIN_FACE = "stretch.thinFace";
const char* const NimboBeautyConfigKey_STRETCH_V_FACE = "stretch.vFace";
const char* const NimboBeautyConfigKey_STRETCH_NOSE_WING = "stretch.noseWing";
const char* const NimboBeautyConfigKey_STRETCH_NOSE_HEIGHT = "stretch.noseHeight";
const char* const NimboBeautyConfigKey_STRETCH_MOUTH_HEIGHT = "stretch.mouthHeight";
const char* const NimboBeautyConfigKey_STRETCH_MOUTH_POSITION = "stretch.mouthPosition";
const char* const NimboBeautyConfigKey_STRETCH_SHORT_FACE = "stretch.shortFace";
const char* const NimboBeautyConfigKey_STRETCH_THIN_NOSE = "stretch.thinNose";
const char* const NimboBeautyConfigKey_STRETCH_MOUTH_WIDTH = "stretch.mouthWidth";
const char* const NimboBeautyConfigKey_STRETCH_CHEEKBONE_THIN = "stretch.cheekboneThin";
// The numbers run from 3 to 8, so a loop over these keys must not start at 0 or 1. The number is
// part of the key text and is not an array index.
const char* const NimboBeautyConfigKey_LIQUEFACTION_BASIC_3 = "liquefaction.basic3";
const char* const NimboBeautyConfigKey_LIQUEFACTION_BASIC_4 = "liquefaction.basic4";
const char* const NimboBeautyConfigKey_LIQUEFACTION_BASIC_5 = "liquefaction.basic5";
const char* const NimboBeautyConfigKey_LIQUEFACTION_BASIC_6 = "liquefaction.basic6";
const char* const NimboBeautyConfigKey_LIQUEFACTION_BASIC_7 = "liquefaction.basic7";
const char* const NimboBeautyConfigKey_LIQUEFACTION_BASIC_8 = "liquefaction.basic8";
const char* const NimboBeautyConfigKey_LIQUEFACTION_SHORT_FACE = "liquefaction.shortFace";
const char* const NimboBeautyConfigKey_POST_EFFECT_DE_NOISE = "postEffect.denoise";
const char* const NimboBeautyConfigKey_MAKE_UP_STRENGTH = "makeup.strength";
// This key and "makeup.strength" are separate entries, so writing one leaves the other as it was.
const char* const NimboBeautyConfigKey_MAKE_UP_DEFAULT_STRENGTH = "makeup.defaultStrength";
// From here to "basicV7.basicFace" the V7 group is keyed by "basicV7", whatever the constant name
// looks like. Some names end in _V7 and one does not, so take the group from the value.
const char* const NimboBeautyConfigKey_BASIC_EYE_DISTANCE_V7 = "basicV7.eyeDistance";
const char* const NimboBeautyConfigKey_BASIC_EYE_ANGLE_V7 = "basicV7.eyeAngle";
const char* const NimboBeautyConfigKey_BASIC_NOSE_WING_V7 = "basicV7.noseWing";
const char* const NimboBeautyConfigKey_BASIC_LONG_NOSE_V7 = "basicV7.longNose";
const char* const NimboBeautyConfigKey_BASIC_qfo_face_V7 = "basicV7.qfoface";
const char* const NimboBeautyConfigKey_BASIC_NOSE_HEIGHT_V7 = "basicV7.noseHeight";
const char* const NimboBeautyConfigKey_BASIC_MOUTH_HEIGHT_V7 = "basicV7.mouthHeight";
const char* const NimboBeautyConfigKey_BASIC_MOUTH_WIDTH_V7 = "basicV7.mouthWidth";
const char* const NimboBeautyConfigKey_BASIC_MOUTH_POSITION_V7 = "basicV7.mouthPosition";
// The name has no _V7 ending, yet the value belongs to "basicV7". The matching key in the reshape
// group is "reshape.faceJaw".
const char* const NimboBeautyConfigKey_BASIC_FACE_JAW = "basicV7.faceJaw";
// BASIC_FACE here stands for "natureFace". The text "basicV7.basicFace" belongs to
// THIN_FACE_SUB_TYPE_V7 below, so typing the key by hand from the constant name would reach the
// wrong setting.
const char* const NimboBeautyConfigKey_BASIC_FACE_V7 = "basicV7.natureFace";
const char* const NimboBeautyConfigKey_BASIC_GODNESS_FACE_V7 = "basicV7.godnessFace";
// The value drops part of the constant name: it is "maleGodFace", not "maleGodnessFace". Its
// switch below is built on the same shorter text.
const char* const NimboBeautyConfigKey_BASIC_MALE_GODNESS_FACE_V7 = "basicV7.maleGodFace";
const char* const NimboBeautyConfigKey_THIN_FACE_V7 = "basicV7.thinFace";
const char* const NimboBeautyConfigKey_ENLARGE_EYE_V7 = "basicV7.enlargeEye";
const char* const NimboBeautyConfigKey_THIN_NOSE_V7 = "basicV7.thinNose";
const char* const NimboBeautyConfigKey_FOREHEAD_V7 = "basicV7.forehead";
const char* const NimboBeautyConfigKey_MOUTH_SIZE_V7 = "basicV7.mouthSize";
// The name says CHEEK_BONE, but the value is "cheekboneThin", the same last part as in the stretch
// and reshape groups.
const char* const NimboBeautyConfigKey_CHEEK_BONE_V7 = "basicV7.cheekboneThin";
const char* const NimboBeautyConfigKey_BASIC_V_FACE_V7 = "basicV7.vFace";
// The three enable keys are the face key plus ".enable": "basicV7.natureFace" gives
// "basicV7.natureFace.enable". The literals are written out separately, so a change to a face key
// has to be repeated here.
const char* const NimboBeautyConfigKey_ENABLE_BASIC_FACE_V7 = "basicV7.natureFace.enable";
const char* const NimboBeautyConfigKey_ENABLE_GODNESS_FACE_V7 = "basicV7.godnessFace.enable";
const char* const NimboBeautyConfigKey_ENABLE_MALE_GODNESS_FACE_V7 = "basicV7.maleGodFace.enable";
// In this group the sub type key ends in "basicFace", while the reshape group calls its own sub
// type "basicFaceSubType" and uses "basicFace" for something else. Replacing "basicV7." with
// "reshape." therefore does not translate this key.
const char* const NimboBeautyConfigKey_THIN_FACE_SUB_TYPE_V7 = "basicV7.basicFace";

// Switches of beauty features.
const char* const NimboBeautySwitchKey_SMOOTH_ENABLE = "smooth.enable";
const char* const NimboBeautySwitchKey_STICKER_ENABLE = "sticker.enable";
// "beauty.enable" is also the beginning of "beauty.enableFaceColorWhite" at the end of this group,
// so match the whole key when looking for this switch.
const char* const NimboBeautySwitchKey_BEAUTY_ENABLE = "beauty.enable";
const char* const NimboBeautySwitchKey_BODY_ENABLE = "body.enable";
const char* const NimboBeautySwitchKey_DE_NOISE_ENABLE = "denoise.enable";
const char* const NimboBeautySwitchKey_TRANSFORM_ENABLE = "transform.enable";
// The constant says INNER_LUT, but the key is "materialLUT.enable". It sits beside
// "basicLUT.enable" and "allLUT.enable", which are declared with the basic switches.
const char* const NimboBeautySwitchKey_MATERIAL_INNER_LUT_ENABLE = "materialLUT.enable";
// Its material counterpart, "materialFaceBeauty.enable", is declared at the end of the basic
// switch group, so look in both groups when tracing the face beauty switches.
const char* const NimboBeautySwitchKey_BASIC_FACE_BEAUTY_ENABLE = "basicFaceBeauty.enable";
// The basic switch group holds the same text under BASIC_FACE_FEATURE_ENABLE. Both constants name
// one key: setting either changes the same entry, and in a map the later write wins.
const char* const NimboBeautySwitchKey_BEAUTY_FACE_FEATURE_ENABLE = "beauty.faceFeature.enable";
const char* const NimboBeautySwitchKey_BEAUTY_ENABLE_FACE_COLOR_WHITE = "beauty.enableFaceColorWhite";

// Keys of face reshaping parameters.
const char* const NimboReshapeConfigKey_RESHAPE_BASIC_FACE_SUB_TYPE_UNIFORM = "reshape.basicFaceSubType";
// Names ending in _UNIFORM hold "reshape." keys. The last part often equals that of a "basicV7"
// key, for example thinNose, but the stored strings stay different.
const char* const NimboReshapeConfigKey_RESHAPE_SMALL_FACE_UNIFORM = "reshape.smallFace";
const char* const NimboReshapeConfigKey_RESHAPE_SMALL_FACEqfo_UNIFORM = "reshape.smallFaceqfo";
const char* const NimboReshapeConfigKey_RESHAPE_THIN_FACE_UNIFORM = "reshape.thinFace";
const char* const NimboReshapeConfigKey_RESHAPE_ENLARGE_EYE_UNIFORM = "reshape.enlargeEye";
const char* const NimboReshapeConfigKey_RESHAPE_THIN_NOSE_UNIFORM = "reshape.thinNose";
const char* const NimboReshapeConfigKey_RESHAPE_LONG_NOSE_UNIFORM = "reshape.longNose";
const char* const NimboReshapeConfigKey_RESHAPE_qfo_face_UNIFORM = "reshape.qfoface";
const char* const NimboReshapeConfigKey_RESHAPE_FOREHEAD_UNIFORM = "reshape.forehead";
const char* const NimboReshapeConfigKey_RESHAPE_MOUTH_SIZE_UNIFORM = "reshape.mouthSize";
const char* const NimboReshapeConfigKey_RESHAPE_CHEEK_BONE_UNIFORM = "reshape.cheekboneThin";
const char* const NimboReshapeConfigKey_RESHAPE_EYE_DISTANCE_UNIFORM = "reshape.eyeDistance";
const char* const NimboReshapeConfigKey_RESHAPE_EYE_ANGLE_UNIFORM = "reshape.eyeAngle";
const char* const NimboReshapeConfigKey_RESHAPE_V_FACE_UNIFORM = "reshape.vFace";
const char* const NimboReshapeConfigKey_RESHAPE_NOSE_WING_UNIFORM = "reshape.noseWing";
const char* const NimboReshapeConfigKey_RESHAPE_NOSE_HEIGHT_UNIFORM = "reshape.noseHeight";
const char* const NimboReshapeConfigKey_RESHAPE_MOUTH_HEIGHT_UNIFORM = "reshape.mouthHeight";
const char* const NimboReshapeConfigKey_RESHAPE_MOUTH_WIDTH_UNIFORM = "reshape.mouthWidth";
const char* const NimboReshapeConfigKey_RESHAPE_MOUTH_POSITION_UNIFORM = "reshape.mouthPosition";
const char* const NimboReshapeConfigKey_RESHAPE_FACE_JAW_UNIFORM = "reshape.faceJaw";
// This is the basic face itself, and the choice among its sub types has its own key,
// "reshape.basicFaceSubType", which begins with this text. Compare whole strings.
const char* const NimboReshapeConfigKey_RESHAPE_BASIC_FACE_UNIFORM = "reshape.basicFace";
const char* const NimboReshapeConfigKey_RESHAPE_CHIN_UNIFORM = "reshape.chin";
// This reshape key has no _UNIFORM ending in its name, so a search by that ending misses it.
const char* const NimboReshapeConfigKey_RESHAPE_ENLARGE_MESH = "reshape.enlargeMesh";
const char* const NimboReshapeConfigKey_RESHAPE_SHORT_FACE_UNIFORM = "reshape.shortFace";
// This is the one constant in the reshape group whose value starts with "basicV7.". Code that
// gathers the V7 keys has to take it from here, since the beauty group has no shortFace entry for
// V7.
const char* const NimboReshapeConfigKey_RESHAPE_SHORT_FACE_V7 = "basicV7.shortFace";

// Keys of body beauty parameters.
const char* const NimboBeautyBodyConfigKey_BODY_LEG_STRETCH = "body.legStretch";
const char* const NimboBeautyBodyConfigKey_BODY_THIN_SHOULDER_STRENGTH = "body.thinShoulderStrength";
const char* const NimboBeautyBodyConfigKey_BODY_THIN_BODY_STRENGTH = "body.thinBodyStrength";
const char* const NimboBeautyBodyConfigKey_BODY_WAIST_STRENGTH = "body.waistStrength";
// The value is written "autothin" with a small t, unlike the usual capital at each inner word.
// Copy it exactly, as "autoThin" would be another key.
const char* const NimboBeautyBodyConfigKey_BODY_AUTOTHIN_BODY_STRENGTH = "body.autothinBodyStrength";
const char* const NimboBeautyBodyConfigKey_BODY_SLIM_LEG_STRENGTH = "body.slimLegStrength";
const char* const NimboBeautyBodyConfigKey_BODY_SLIM_HEAD_STRENGTH = "body.slimHeadStrength";

// Switches of the basic, material and overall feature groups.
const char* const NimboBasicSwitchKey_BASIC_MESH_ENABLE = "basicMesh.enable";
const char* const NimboBasicSwitchKey_BASIC_LUT_ENABLE = "basicLUT.enable";
// This repeats the text of NimboBeautySwitchKey_BEAUTY_FACE_FEATURE_ENABLE. Change both literals
// together, or code that uses one constant will stop seeing what the other one sets.
const char* const NimboBasicSwitchKey_BASIC_FACE_FEATURE_ENABLE = "beauty.faceFeature.enable";
const char* const NimboBasicSwitchKey_BASIC_BODY_BEAUTY_ENABLE = "basicBodyBeauty.enable";
// The basic lips, soft light and makeup multiply switches live under "beauty.", with no "basic" in
// the text, unlike "basicMesh.enable" and "basicLUT.enable" above.
const char* const NimboBasicSwitchKey_BASIC_LIPS_ENABLE = "beauty.lips.enable";
const char* const NimboBasicSwitchKey_BASIC_SOFT_LIGHT_ENABLE = "beauty.softLight.enable";
const char* const NimboBasicSwitchKey_BASIC_MAKEUP_MULTIPLY_ENABLE = "beauty.makeupMultiply.enable";
// For the material side of the same three features the prefix is "makeup.": "beauty.lips.enable"
// is the basic switch and "makeup.lips.enable" the material one. The other material switches in
// this group do start with "material".
const char* const NimboBasicSwitchKey_MATERIAL_LIPS_ENABLE = "makeup.lips.enable";
const char* const NimboBasicSwitchKey_MATERIAL_SOFT_LIGHT_ENABLE = "makeup.softLight.enable";
const char* const NimboBasicSwitchKey_MATERIAL_MAKEUP_MULTIPLY_ENABLE = "makeup.makeupMultiply.enable";
const char* const NimboBasicSwitchKey_MATERIAL_MESH_ENABLE = "materialMesh.enable";
const char* const NimboBasicSwitchKey_MATERIAL_BODY_BEAUTY_ENABLE = "materialBodyBeauty.enable";
// The overall switches are keys of their own beside the basic and material ones. For the lookup
// table there are three: "basicLUT.enable", "materialLUT.enable" and "allLUT.enable". Setting one
// does not alter the text or the stored value of the others.
const char* const NimboBasicSwitchKey_ALL_LUT_ENABLE = "allLUT.enable";
const char* const NimboBasicSwitchKey_ALL_TRANSFORM_ENABLE = "allTransform.enable";
const char* const NimboBasicSwitchKey_ALL_BODY_ENABLE = "allBody.enable";
const char* const NimboBasicSwitchKey_ALL_BEAUTY_ENABLE = "allBeauty.enable";
const char* const NimboBasicSwitchKey_MATERIAL_FACE_BEAUTY_ENABLE = "materialFaceBeauty.enable";

// Asset feature keys: AI needs, material features, audio and touch updates.
const char* const NimboAssetFeatureKey_NEED_FACE = "ai.face";
const char* const NimboAssetFeatureKey_NEED_BODY = "ai.body";
// "ai.segment" is the beginning of the sky, ground and hair keys that follow. A prefix test would
// take "ai.segmentHair" for a request for this one.
const char* const NimboAssetFeatureKey_NEED_SEGMENT = "ai.segment";
const char* const NimboAssetFeatureKey_NEED_SKY_SEGMENT = "ai.segmentSky";
const char* const NimboAssetFeatureKey_NEED_GROUND_SEGMENT = "ai.segmentGround";
const char* const NimboAssetFeatureKey_NEED_HAIR_SEGMENT = "ai.segmentHair";
const char* const NimboAssetFeatureKey_NEED_HAND_DETECT = "ai.hand";
// The value is "ai.face3d", which in turn begins with "ai.face". Of these two, only an exact match
// keeps plain face detection apart.
const char* const NimboAssetFeatureKey_NEED_FORV_3D = "ai.face3d";
const char* const NimboAssetFeatureKey_NEED_CAT_FACE = "ai.catFace";
const char* const NimboAssetFeatureKey_NEED_FACE_STATIC_FEATURE = "ai.faceStaticFeature";
// The constant name ends in DEPT, while the value reads "ai.rgbDepth". Other modules link against
// the name and settings carry the value, so each has to keep its own spelling.
const char* const NimboAssetFeatureKey_NEED_RGB_DEPT = "ai.rgbDepth";
const char* const NimboAssetFeatureKey_NEED_RGB_DEPTH_RELATIVE = "ai.rgbDepthRelative";
const char* const NimboAssetFeatureKey_NEED_GAN = "ai.gan";
const char* const NimboAssetFeatureKey_NEED_EXPRESSION = "ai.expression";
const char* const NimboAssetFeatureKey_NEED_MOTION_MESHNET = "ai.motion.meshNet";
const char* const NimboAssetFeatureKey_NEED_MOTION_FACE = "ai.motion.face";
const char* const NimboAssetFeatureKey_NEED_MOTION_BODY = "ai.motion.body";
const char* const NimboAssetFeatureKey_NEED_ESTIMATION = "ai.estimation";
const char* const NimboAssetFeatureKey_NEED_BODY_3D = "ai.body3d";
const char* const NimboAssetFeatureKey_NEED_EMOTION = "ai.emotion";
const char* const NimboAssetFeatureKey_NEED_HEAD_INSET = "ai.headInset";
const char* const NimboAssetFeatureKey_NEED_PIC_ENHANCE = "ai.picEnhance";
const char* const NimboAssetFeatureKey_NEED_REALTIME_PIC_ENHANCE = "ai.realtimePicEnhance";
const char* const NimboAssetFeatureKey_NEED_EMOTION_SCORE = "ai.emotionScore";
// The version is part of the key, in lower case: "ai.3dmm_v2". The agent list below writes its own
// V2 name in upper case, so neither can be derived from the other by adding a suffix.
const char* const NimboAssetFeatureKey_NEED_3DMM_V2 = "ai.3dmm_v2";
const char* const NimboAssetFeatureKey_HAS_VEX = "material.vex";
const char* const NimboAssetFeatureKey_HAS_PARTICLE = "material.particle";
const char* const NimboAssetFeatureKey_HAS_VOICE_CHANGE = "material.voiceChange";
const char* const NimboAssetFeatureKey_HAS_BEAUTY_BODY = "material.beautyBody";
const char* const NimboAssetFeatureKey_HAS_TOUCH = "material.touch";
// This is the only HAS_ key outside the "material." group, so filtering by that prefix misses the
// audio feature.
const char* const NimboAssetFeatureKey_HAS_AUDIO = "audio.hasAudio";
const char* const NimboAssetFeatureKey_HAS_MESH = "material.mesh";
const char* const NimboAssetFeatureKey_HAS_AR = "material.ar";
const char* const NimboAssetFeatureKey_HAS_A2D = "material.isAvatar2D";
const char* const NimboAssetFeatureKey_HAS_GRAVITY_INFO = "material.gravityInfo";
const char* const NimboAssetFeatureKey_HAS_VOICE_DECIBEL = "material.voiceDecibel";
const char* const NimboAssetFeatureKey_HAS_WATERMARK = "material.watermark";
// The key extends "material.watermark" with two further parts. An exact match on the shorter key
// does not cover the location need, so it has to be asked for separately.
const char* const NimboAssetFeatureKey_WATERMARK_NEED_LOCATION = "material.watermark.need.location";
const char* const NimboAssetFeatureKey_HAS_CYBERPUNK = "material.cyberpunk";
const char* const NimboAssetFeatureKey_HAS_EDIT_WATERMARK = "material.editWatermark";
const char* const NimboAssetFeatureKey_HAS_RECORD_TOUCH = "material.recordTouch";
// The two GET_ keys share the "material." prefix with the HAS_ keys, so the prefix alone does not
// tell which kind of key is in hand.
const char* const NimboAssetFeatureKey_GET_FILTER_CONFIG = "material.filterConfig";
const char* const NimboAssetFeatureKey_GET_DEPTH_TYPE = "material.depthType";
const char* const NimboAssetFeatureKey_HAS_MASK_PAINT = "material.maskPaint";
// The other constants that start with NEED_ have "ai." values, but this one is under "material.".
// Test the value rather than the constant name to pick out AI needs.
const char* const NimboAssetFeatureKey_NEED_USER_MATERIAL = "material.userMaterial";
// This key starts with "event.", yet it is declared here and not with the event names below. The
// two touch keys after it start with "touch." instead.
const char* const NimboAssetFeatureKey_UPDATE_TOUCH_EVENT = "event.touchPoint";
const char* const NimboAssetFeatureKey_UPDATE_TOUCH_SCALE = "touch.scale";
const char* const NimboAssetFeatureKey_UPDATE_TOUCH_ROTATE = "touch.rotate";

// Names of AI agent types.
const char* const NimboAgentType_FACE_AGENT = "FACE_AGENT";
const char* const NimboAgentType_TRACK_AGENT = "TRACK_AGENT";
// In this list the value is usually the part of the name after the underscore. Six entries differ:
// this one, the two k3D_MM names, the ORV one, the picture quality one and the scene one. Use the
// constant and do not build the string from its name.
const char* const NimboAgentType_VORTA_FACE_AGENT = "kVORTA_AGENT";
const char* const NimboAgentType_HAND_AGENT = "HAND_AGENT";
const char* const NimboAgentType_BODY_AGENT = "BODY_AGENT";
const char* const NimboAgentType_CAT_AGENT = "CAT_AGENT";
const char* const NimboAgentType_SMILE_AGENT = "SMILE_AGENT";
const char* const NimboAgentType_EMOTION_AGENT = "EMOTION_AGENT";
const char* const NimboAgentType_BG_SEG_AGENT = "BG_SEG_AGENT";
const char* const NimboAgentType_HEAD_SEG_AGENT = "HEAD_SEG_AGENT";
const char* const NimboAgentType_HAIR_SEG_AGENT = "HAIR_SEG_AGENT";
const char* const NimboAgentType_DEPTH_AGENT = "DEPTH_AGENT";
const char* const NimboAgentType_DEPTH_RELATIVE_AGENT = "DEPTH_RELATIVE_AGENT";
const char* const NimboAgentType_FACE_CLASSIFY_AGENT = "FACE_CLASSIFY_AGENT";
const char* const NimboAgentType_CUSTOM_SEG_AGENT = "CUSTOM_SEG_AGENT";
const char* const NimboAgentType_SKY_SEG_AGENT = "SKY_SEG_AGENT";
// A C++ identifier part can spell out THREE_D while the value begins with "k3D". The V2 value
// below repeats this one and adds "_V2", so a prefix match would return both.
const char* const NimboAgentType_THREE_D_MM_AGENT = "k3D_MM_AGENT";
const char* const NimboAgentType_THREE_D_MM_AGENT_V2 = "k3D_MM_AGENT_V2";
const char* const NimboAgentType_AR_AGENT = "AR_AGENT";
const char* const NimboAgentType_BRIGHTNESS_AGENT = "BRIGHTNESS_AGENT";
// This value mixes upper and lower case and ends in "Engine", so upper-casing agent names before
// comparing them would break the match.
const char* const NimboAgentType_ORV_3D_AGENT = "Orv_3d_Engine";
const char* const NimboAgentType_GROUND_SEG_AGENT = "GROUND_SEG_AGENT";
const char* const NimboAgentType_MOTION_FACE_AGENT = "MOTION_FACE_AGENT";
const char* const NimboAgentType_MOTION_BODY_AGENT = "MOTION_BODY_AGENT";
const char* const NimboAgentType_MOTION_MESH_NET_AGENT = "MOTION_MESH_NET_AGENT";
const char* const NimboAgentType_ESTIMATION_AGENT = "ESTIMATION_AGENT";
// The value ends in BUNDLE, not AGENT, although it is declared among the agent types. Code that
// expects the "_AGENT" ending must allow for it.
const char* const NimboAgentType_KRN_GPU_BUNDLE = "KRN_GPU_BUNDLE";
const char* const NimboAgentType_BODY3D_POINT_AGENT = "BODY3D_POINT_AGENT";
const char* const NimboAgentType_LANDMARK_AGENT = "LANDMARK_AGENT";
const char* const NimboAgentType_PIC_ENHANCE_AGENT = "PIC_ENHANCE_AGENT";
const char* const NimboAgentType_REALTIME_PIC_ENHANCE_AGENT = "REALTIME_PIC_ENHANCE_AGENT";
const char* const NimboAgentType_WATERMARK_AGENT = "WATERMARK_AGENT";
const char* const NimboAgentType_EMOTION_SCORE_AGENT = "EMOTION_SCORE_AGENT";
// Logs and settings show "MEDIA_PRECHECK" for this agent, with nothing in the text pointing back
// to the constant name.
const char* const NimboAgentType_PIC_QUALITY_AGENT_AGENT = "MEDIA_PRECHECK";
// The value has no "_AGENT" ending, unlike the similar "FACE_CLASSIFY_AGENT".
const char* const NimboAgentType_SCENE_CLASSIFY_AGENT = "SCENE_CLASSIFY";
const char* const NimboAgentType_FACE_STATIC_FEATURE_AGENT = "FACE_STATIC_FEATURE_AGENT";

// Switches of detectors.
const char* const NimboDetectSwitchKey_FACE_DETECT_ENABLE = "ai.face.enable";
// For face, hand and static face feature the switch is the asset feature key plus ".enable":
// "ai.hand" becomes "ai.hand.enable".
const char* const NimboDetectSwitchKey_HAND_DETECT_ENABLE = "ai.hand.enable";
// That rule does not hold for segmentation. The asset features are "ai.segment", "ai.segmentSky"
// and "ai.segmentHair", while the switches use "ai.segmentation." and then bg, sky or hair, so a
// mapping between them has to be explicit.
const char* const NimboDetectSwitchKey_SEGMENT_BG_DETECT_ENABLE = "ai.segmentation.bg.enable";
const char* const NimboDetectSwitchKey_AI_SMILE_ENABLE = "ai.smile.enable";
const char* const NimboDetectSwitchKey_AI_FACE_STATIC_FEATURE_ENABLE = "ai.faceStaticFeature.enable";
const char* const NimboDetectSwitchKey_AI_SEGMENTATION_SKY_ENABLE = "ai.segmentation.sky.enable";
const char* const NimboDetectSwitchKey_AI_SEGMENTATION_HAIR_ENABLE = "ai.segmentation.hair.enable";

// Keys of the colour lookup table.
const char* const NimboLutConfigKey_LUT_PATH = "lut.src";
// Path and intensity are two separate entries under "lut.". The path key is spelled "lut.src", so
// a lookup of "lut.path" finds nothing.
const char* const NimboLutConfigKey_LUT_INTENSITY = "lut.intensity";

// Watermark dictionary key and placeholders.
const char* const NimboWaterMarkConfigKey_DICTIONARY = "watermark_dict";
// The dictionary key above is a plain name, while the bracketed strings are tokens to find in
// text. The brackets belong to the token: replacing only "location" would leave "[" and "]"
// behind.
const char* const NimboWaterMarkConfigKey_LOCATION = "[location]";
const char* const NimboWaterMarkConfigKey_WEATHER = "[weather]";
const char* const NimboWaterMarkConfigKey_WEATHER_TYPE = "[weatherType]";
// All four tokens of this group appear again as kWatermark constants near the end. A change to one
// copy has to be made to the other, or the two sets stop matching.
const char* const NimboWaterMarkConfigKey_TEMPERATURE = "[temperature]";

// Keys of AI debugging views.
const char* const NimboAIDebugConfigKey_AIDEBUG_FACE = "aiDebug.face";
// The debug keys start with "aiDebug.", so a test for AI keys should include the dot: "ai" alone
// matches these as well, and "ai." does not.
const char* const NimboAIDebugConfigKey_AIDEBUG_BODY = "aiDebug.body";
const char* const NimboAIDebugConfigKey_AIDEBUG_HAND = "aiDebug.hand";
const char* const NimboAIDebugConfigKey_AIDEBUG_CAT = "aiDebug.cat";
const char* const NimboAIDebugConfigKey_AIDEBUG_MASK = "aiDebug.mask";
const char* const NimboAIDebugConfigKey_AIDEBUG_CLASSIFY = "aiDebug.classify";

// Keys of the segmentation stroke.
const char* const NimboSegmentConfigKey_STROKE_WIDTH = "stroke.width";
const char* const NimboSegmentConfigKey_STROKE_GAP = "stroke.gap";
const char* const NimboSegmentConfigKey_STROKE_COLOR = "stroke.color";
const char* const NimboSegmentConfigKey_STROKE_BG_COLOR = "stroke.bgColor";
const char* const NimboSegmentConfigKey_STROKE_BG_ALPHA = "stroke.bgAlpha";
// This is a different setting from "smooth.followFace", although both end in the same words.
const char* const NimboSegmentConfigKey_STROKE_SEGMENT_FOLLOW_FACE = "stroke.segmentFollowFace";
// The stroke switch is kept with its parameters, not with the other switch groups.
const char* const NimboSegmentConfigKey_STROKE_ENABLE = "stroke.enable";

// Names of the capture environments.
const char* const NimboEnvironmentConfigKey_ENVIRONMENT_PREVIEW = "nimbosdk.environment.preview";
const char* const NimboEnvironmentConfigKey_ENVIRONMENT_RECORDING = "nimbosdk.environment.recording";
const char* const NimboEnvironmentConfigKey_ENVIRONMENT_PHOTO = "nimbosdk.environment.photo";

// Bundle type name.
const char* const NimboBundleType_SKELETON_BUNDLE = "SKELETON_BUNDLE";

// Names of downgrade strategies.
const char* const NimboDowngradeStrategyKey_SMOOTH = "smooth";
// The strategy "smooth" above has no dot and is also the beginning of the smoothing parameter keys
// such as "smooth.version". Keep strategy names and parameter keys apart, and compare them in
// full.
const char* const NimboDowngradeStrategyKey_GLOBAL_BASIC_SMOOTH = "globalBasicSmooth";

// Event names.
const char* const NimboEventKey_EVENT_SCRIPT_CAMERA_START_RECORD = "event.script.nimbosdk.CameraStartRecord";
// The part after "nimbosdk." is in camel case with a capital first letter. Material scripts or
// hosts that listen for the event need the identical text, as a mismatch in case gives a different
// name.
const char* const NimboEventKey_EVENT_SCRIPT_CAMERA_END_RECORD = "event.script.nimbosdk.CameraEndRecord";
const char* const NimboEventKey_EVENT_SCRIPT_CAMERA_SWITCHED = "event.script.nimbosdk.CameraSwitched";
const char* const NimboEventKey_EVENT_SCRIPT_EMOTION = "event.script.emotion";
const char* const NimboEventKey_EVENT_SCRIPT_BG = "event.script.bg";
const char* const NimboEventKey_EVENT_SCRIPT_SWITCH_BG = "event.script.switchBg";
const char* const NimboEventKey_EVENT_SCRIPT_PARAMS = "event.script.params";
const char* const NimboEventKey_EVENT_PAINT_POINT = "event.paintPoint";
// The end event begins with the full text of "event.paintPoint". A handler that tests prefixes
// would take the end of a stroke for another point, unless it checks this name first or compares
// whole strings.
const char* const NimboEventKey_EVENT_PAINT_POINT_END = "event.paintPoint.end";
const char* const NimboEventKey_EVENT_EXTERNAL_FACE_DATA = "event.externalFaceData";
// The filter has its own "autofilter.params" event, separate from the general
// "event.script.params".
const char* const NimboEventKey_EVENT_SCRIPT_AUTOFILTER_PARAMS = "event.script.autofilter.params";
const char* const NimboEventKey_EVENT_SCRIPT_AUTOFILTER_STRENGTH = "event.script.autofilter.strength";
// The last part starts with a capital M, unlike "switchBg" or "params" above.
const char* const NimboEventKey_EVENT_SCRIPT_MATERIAL_LUT_ALPHA = "event.script.MaterialLutAlpha";

// Names of device-dependent features.
const char* const NimboDeviceSupport_THREE_D_BOLU = "3d.bolu";
// This is written "avatar2d", whereas the asset feature key is "material.isAvatar2D". The two are
// not interchangeable.
const char* const NimboDeviceSupport_AVATAR_2_D = "avatar2d";

// Further switch and key names.
const char* const NimboOthers_ENABLE_BACK_BRIGHTNESS_DETECT = "enableBackBrightnessDetect";
// The names in this group follow no common pattern: one is camel case, one uses underscores and
// one uses dots. Splitting them at a separator therefore gives nothing uniform.
const char* const NimboOthers_DEVICE_FALLBACK_SMOOTH = "device_fallback_smooth";
const char* const NimboOthers_WATERMARK_ZD_ONLINE = "watermark.zd.online";

// Asset processing states.
const char* const Nimbo_ASSET_PROCESSING_PREPAREAI_PROCESSING_STATE = "nimboAsset.process.prepareai.processing";
// Both states share the stem "nimboAsset.process.prepareai." and differ in the last part, which
// tells a run in progress from one that failed.
const char* const Nimbo_ASSET_PROCESSING_PREPAREAI_ERROR = "nimboAsset.process.prepareai.error";

// Device level names, level 1 (verylow) to 5 (veryhigh).
const char* const NimboDeviceLevelNameVeryHigh = "veryhigh";
// The list runs from high to low, against the numbering: "veryhigh" is 5, "high" 4, "middle" 3,
// "low" 2 and "verylow" 1. Compare whole names, since "veryhigh" contains "high" and "verylow"
// contains "low".
const char* const NimboDeviceLevelNameHigh = "high";
// The value is "middle", not "mid" as in the constant name.
const char* const NimboDeviceLevelNameMid = "middle";
const char* const NimboDeviceLevelNameLow = "low";
const char* const NimboDeviceLevelNameVeryLow = "verylow";

// Watermark placeholders, default texts and a key prefix.
const char* const kWatermarkDataDefaultLocaltion = "我在这里";
const char* const kWatermarkDataDefaultWeather = "晴";
const char* const kWatermarkDataDefaultWeatherType = "";
// The default temperature is the text "0", not a number, and carries no unit.
const char* const kWatermarkDataDefaultTemperature = "0";
const char* const kWatermarkDataDefaultNoNetwork = "无网络";
const char* const kWatermarkDate = "[date]";
// Each token includes its closing bracket, so a short one is never found inside a longer one:
// "[date:y]" style text does not occur in "[date:yyyy]". This lets tokens be replaced in any order
// without damaging each other.
const char* const kWatermarkDateyy = "[date:yy]";
const char* const kWatermarkDateyyyy = "[date:yyyy]";
// The suffixes 0 to 3 give four tokens, as many as there are places in "yyyy", so a layout can put
// each digit of the year in its own spot.
const char* const kWatermarkDatey0 = "[date:y0]";
const char* const kWatermarkDatey1 = "[date:y1]";
const char* const kWatermarkDatey2 = "[date:y2]";
const char* const kWatermarkDatey3 = "[date:y3]";
// Upper and lower case letters are different tokens. In Unicode date patterns y is the calendar
// year and Y the year that owns the week, and the two can differ in the days around New Year.
const char* const kWatermarkDateYY = "[date:YY]";
const char* const kWatermarkDateYYYY = "[date:YYYY]";
const char* const kWatermarkDateY0 = "[date:Y0]";
const char* const kWatermarkDateY1 = "[date:Y1]";
const char* const kWatermarkDateY2 = "[date:Y2]";
const char* const kWatermarkDateY3 = "[date:Y3]";
// M stands for the month in Unicode date patterns and m, further down, for the minute. Both the
// constants and the tokens differ only by case, so a case-insensitive search or replacement would
// mix them up.
const char* const kWatermarkDateM = "[date:M]";
const char* const kWatermarkDateMM = "[date:MM]";
const char* const kWatermarkDateMMM = "[date:MMM]";
const char* const kWatermarkDateMMMM = "[date:MMMM]";
// Months, days, hours, minutes and seconds have two indexed tokens, 0 and 1, matching the two
// places of a form such as "MM".
const char* const kWatermarkDateM0 = "[date:M0]";
const char* const kWatermarkDateM1 = "[date:M1]";
const char* const kWatermarkDatew = "[date:w]";
const char* const kWatermarkDateW = "[date:W]";
const char* const kWatermarkDated = "[date:d]";
const char* const kWatermarkDatedd = "[date:dd]";
const char* const kWatermarkDated0 = "[date:d0]";
const char* const kWatermarkDated1 = "[date:d1]";
// In Unicode date patterns D is the day of the year and d the day of the month, so on 1 February
// they give 32 and 1.
const char* const kWatermarkDateD = "[date:D]";
const char* const kWatermarkDatee = "[date:e]";
const char* const kWatermarkDateEEE = "[date:EEE]";
const char* const kWatermarkDateEEEE = "[date:EEEE]";
const char* const kWatermarkDatea = "[date:a]";
// In the same patterns h counts hours on a twelve-hour clock and H on a twenty-four-hour one, so
// 15:00 is 3 with h and 15 with H. The a token above supplies the half of the day that h leaves
// out.
const char* const kWatermarkDateh = "[date:h]";
const char* const kWatermarkDatehh = "[date:hh]";
const char* const kWatermarkDateh0 = "[date:h0]";
const char* const kWatermarkDateh1 = "[date:h1]";
const char* const kWatermarkDateH = "[date:H]";
const char* const kWatermarkDateHH = "[date:HH]";
const char* const kWatermarkDateH0 = "[date:H0]";
const char* const kWatermarkDateH1 = "[date:H1]";
const char* const kWatermarkDatem = "[date:m]";
const char* const kWatermarkDatemm = "[date:mm]";
const char* const kWatermarkDatem0 = "[date:m0]";
const char* const kWatermarkDatem1 = "[date:m1]";
const char* const kWatermarkDates = "[date:s]";
const char* const kWatermarkDatess = "[date:ss]";
const char* const kWatermarkDates0 = "[date:s0]";
const char* const kWatermarkDates1 = "[date:s1]";
const char* const kWatermarkDB = "[db]";
const char* const kWatermarkCHECKIN = "[checkin]";
const char* const kWatermarkSPEED = "[speed]";
const char* const kWatermarkAltitude = "[altitude]";
// This token and the three for weather, weather type and temperature repeat the strings of the
// watermark config group, so either constant finds the same place in a text.
const char* const kWatermarkLocation = "[location]";
// City and Country have a capital first letter inside the brackets, unlike "[location]", and a
// lower case "[city]" would not match.
const char* const kWatermarkCity = "[City]";
const char* const kWatermarkCountry = "[Country]";
const char* const kWatermarkWeather = "[weather]";
const char* const kWatermarkWeatherType = "[weatherType]";
const char* const kWatermarkTemperature = "[temperature]";
const char* const kWatermarkTemperature0 = "[temperature_0]";
const char* const kWatermarkTemperature1 = "[temperature_1]";
// The name looks like a plural, but the last letter is a suffix in the token, "[temperature_s]",
// alongside "_0" and "_1".
const char* const kWatermarkTemperatures = "[temperature_s]";
const char* const kWatermarkSpeechsAll = "[speech:all]";
// The picture date has its own prefix, "picDate", and offers only single-place tokens: four for
// the year, two each for month and day. "[date:y0]" does not occur inside "[picDate:y0]", so the
// two families cannot be confused in a search.
const char* const kWatermarkPicDatey0 = "[picDate:y0]";
const char* const kWatermarkPicDatey1 = "[picDate:y1]";
const char* const kWatermarkPicDatey2 = "[picDate:y2]";
const char* const kWatermarkPicDatey3 = "[picDate:y3]";
const char* const kWatermarkPicDateM0 = "[picDate:M0]";
const char* const kWatermarkPicDateM1 = "[picDate:M1]";
const char* const kWatermarkPicDated0 = "[picDate:d0]";
const char* const kWatermarkPicDated1 = "[picDate:d1]";
const char* const kWatermarkNumber = "[number]";
// The d in the constant name is not in the token, which is "[number:0]". The index runs from 0 to
// 9, ten places in all, and the plain "[number]" is a separate token.
const char* const kWatermarkNumberd0 = "[number:0]";
const char* const kWatermarkNumberd1 = "[number:1]";
const char* const kWatermarkNumberd2 = "[number:2]";
const char* const kWatermarkNumberd3 = "[number:3]";
const char* const kWatermarkNumberd4 = "[number:4]";
const char* const kWatermarkNumberd5 = "[number:5]";
const char* const kWatermarkNumberd6 = "[number:6]";
const char* const kWatermarkNumberd7 = "[number:7]";
const char* const kWatermarkNumberd8 = "[number:8]";
const char* const kWatermarkNumberd9 = "[number:9]";
const char* const kWatermarkcDays = "[cDays]";
// Three indexed tokens, 0 to 2, go with "[cDays]", against ten for the number.
const char* const kWatermarkcDays0 = "[cDays:0]";
const char* const kWatermarkcDays1 = "[cDays:1]";
const char* const kWatermarkcDays2 = "[cDays:2]";
// The c tokens mirror the H, m and s ones, with four forms each: plain, doubled, and the two
// indexed places. The extra c keeps them distinct, so "[date:HH]" and "[date:cHH]" can stand in
// the same text with different values.
const char* const kWatermarkDatecH = "[date:cH]";
const char* const kWatermarkDatecHH = "[date:cHH]";
const char* const kWatermarkDatecH0 = "[date:cH0]";
const char* const kWatermarkDatecH1 = "[date:cH1]";
const char* const kWatermarkDatecm = "[date:cm]";
const char* const kWatermarkDatecmm = "[date:cmm]";
const char* const kWatermarkDatecm0 = "[date:cm0]";
const char* const kWatermarkDatecm1 = "[date:cm1]";
const char* const kWatermarkDatecs = "[date:cs]";
const char* const kWatermarkDatecss = "[date:css]";
const char* const kWatermarkDatecs0 = "[date:cs0]";
const char* const kWatermarkDatecs1 = "[date:cs1]";
// The token text has no "zd" in it. The related name "watermark.zd.online" in the group of further
// names is a different string.
const char* const kWatermarkZDOnlineNumber = "[online_user_number]";
const char* const kWatermarkText = "[text]";
// This is the start of a key and not a bracketed token. It ends with an underscore, so a suffix
// can be joined on directly. To test for it, compare its 18 characters using strlen, because
// sizeof on this constant gives the size of a pointer.
const char* const kWatermarkKeyPrefixSpecficLocation = "specific_location_";
