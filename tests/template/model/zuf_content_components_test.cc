// The tracking, AI-effect, media, painting and asset components and their
// records, checked as tables: registration, defaults as written, round trips
// and the exact key sets of the classes that add few or no keys.

#include <gtest/gtest.h>

#include <algorithm>

#include "component_checks.h"
#include "template/model/zuf_ai_data_center.h"
#include "template/model/zuf_ai_texture_component.h"
#include "template/model/zuf_asset_info.h"
#include "template/model/zuf_audio_effect.h"
#include "template/model/zuf_audio_source.h"
#include "template/model/zuf_avatar_2d.h"
#include "template/model/zuf_bgm_hidden_component.h"
#include "template/model/zuf_body_driving_3d.h"
#include "template/model/zuf_body_skeleton_tracking_component.h"
#include "template/model/zuf_body_tracking.h"
#include "template/model/zuf_body_tracking_3d.h"
#include "template/model/zuf_bounds_tracker.h"
#include "template/model/zuf_brush.h"
#include "template/model/zuf_canvas.h"
#include "template/model/zuf_cat_tracking.h"
#include "template/model/zuf_custom_graph.h"
#include "template/model/zuf_data_center.h"
#include "template/model/zuf_device_tracking_component.h"
#include "template/model/zuf_eraser.h"
#include "template/model/zuf_face_3d_component.h"
#include "template/model/zuf_face_3d_mesh_component.h"
#include "template/model/zuf_face_3d_tracking.h"
#include "template/model/zuf_face_3d_tracking_component.h"
#include "template/model/zuf_face_tracking.h"
#include "template/model/zuf_gan.h"
#include "template/model/zuf_global_sub_asset_component.h"
#include "template/model/zuf_hand_tracking.h"
#include "template/model/zuf_image.h"
#include "template/model/zuf_input_source.h"
#include "template/model/zuf_landmark_tracking_component.h"
#include "template/model/zuf_light_estimate_component.h"
#include "template/model/zuf_lumen_estimate.h"
#include "template/model/zuf_marker_tracking_component.h"
#include "template/model/zuf_multi_media.h"
#include "template/model/zuf_nimbo_agent_configs.h"
#include "template/model/zuf_paint.h"
#include "template/model/zuf_particle.h"
#include "template/model/zuf_persistent_flag.h"
#include "template/model/zuf_persistent_info.h"
#include "template/model/zuf_pin_to_mesh_component.h"
#include "template/model/zuf_preferred_cover_time.h"
#include "template/model/zuf_preload_component.h"
#include "template/model/zuf_resource_component.h"
#include "template/model/zuf_rhythm_source.h"
#include "template/model/zuf_segmentation.h"
#include "template/model/zuf_slam_plane.h"
#include "template/model/zuf_snap_one_shot.h"
#include "template/model/zuf_snapshot.h"
#include "template/model/zuf_stylized.h"
#include "template/model/zuf_sub_asset_component.h"
#include "template/model/zuf_text.h"
#include "template/model/zuf_texture.h"
#include "template/model/zuf_tips.h"
#include "template/model/zuf_vex_asset.h"
#include "template/model/zuf_voice_change.h"

namespace {

// The three macros stand for nested default records. Each is a raw string literal placed beside
// others: a row closes its own literal, names the macro and opens a new one, and the compiler
// joins the adjacent literals into one text. The macros carry no comma, so the row supplies it at
// the start of its next piece; without it the row is no longer valid JSON.
#define VEC3_ZERO R"({"x":0.0,"y":0.0,"z":0.0})"
// Written without a fraction, so these parse as integers, while the 0.0 in VEC3_ZERO parses as
// floating-point. nlohmann's == still treats 0 and 0.0 as equal, so a plain comparison of JSON
// values does not tell the two kinds apart.
#define SIZE_ZERO R"({"width":0,"height":0})"
// -2147483648 is the lowest 32-bit signed value, and a new range holds it in both fields, so a
// start of 0 stays distinct from one that was not given. Adding start and duration of a new range
// gives -4294967296, which does not fit 32 bits.
#define RANGE_UNSET R"({"startTime":-2147483648,"duration":-2147483648})"

// Every class of these families with the defaults that are not 0, NO or
// empty, the keys whose spelling or type the documents fix, and the new
// containers and records.
const ZUFClassCase kContentClasses[] = {
    // tracking
    {ZUFTrackingComponent::classInfo(),
     R"({"type":"TrackingComponent","alignPoints":[64],"scalePivotPoint1":0,"scalePivotPoint2":18,"xAxisTrack":true,
         "yAxisTrack":true,"xAxisRotateTrack":true,"yAxisRotateTrack":true,"zAxisRotateTrack":true,
         "xAxisScale":true,"yAxisScale":true})"},
    {ZUFFaceTracking::classInfo(),
     R"({"type":"FaceTracking","alignPoints":[64],"isWaitFirstFrameDetect":false,"isRefine":true,"zOffset":0.0,
         "faceIndex":[0],"genderBinding":"","maxTrackingNum":5})"},
    {ZUFHandTracking::classInfo(),
     R"({"type":"HandTracking","alignPoints":[64],"isDetectSmooth":false,"handIndex":[]})"},
    {ZUFBodyTracking::classInfo(), R"({"type":"BodyTracking","scalePivotPoint2":18,"bodyIndex":[0]})"},
    {ZUFCatTracking::classInfo(), R"({"type":"CatTracking","alignPoints":[64],"yAxisScale":true})"},
    {ZUFBodyTracking3D::classInfo(),
     R"({"type":"BodyTracking3D","followEntityId":-1,"firstKeyPointName":"","smoothLevel":0.0,
         "directionalScale":false})"},
    {ZUFBodySkeletonTrackingComponent::classInfo(),
     R"({"type":"BodySkeletonTrackingComponent","config_file":"KEY_0.config.pr","smpl_model_file":"spider_n_qs.bin",
         "slim_waist_mesh":1.0,"long_leg_mesh":1.0,"slim_arm_mesh":1.0,"slim_leg_mesh":1.0,"slim_waist":1.0,
         "long_leg":1.0,"slim_arm":1.0,"slim_leg":1.0,"maskResource":"","enable_cut_body_index":true,
         "x_offset_scale":20.0,"y_offset_scale":20.0,"use_gpu_inpainting":true,"render_type":0.0,
         "use_head_alg":true,"queue_size":1})"},
    {ZUFBodyDriving3D::classInfo(),
     R"({"type":"BodyDriving3D","halfBodyMode":"FullBodyMode","trackingBones":{},"offsetXYZ":)" VEC3_ZERO
     R"(,"groundPlaneEntityId":0,"enableContactGround":false})"},
    {ZUFFace3DComponent::classInfo(),
     R"({"type":"Face3DComponent","use3DMMHead":0,"faceIndex":[],"motionFaceIndex_":0,"custom3DHead":""})"},
    {ZUFFace3DMeshComponent::classInfo(),
     R"({"type":"Face3DMeshComponent","faceIndex":0,"updateNormal":false,"faceType":0,"indexPath":""})"},
    {ZUFFace3DTracking::classInfo(), R"({"type":"Face3DTracking"})"},
    {ZUFFace3DTrackingComponent::classInfo(), R"({"type":"Face3DTrackingComponent","faceIndex":0})"},
    {ZUFMarkerTrackingComponent::classInfo(), R"({"type":"MarkerTrackingComponent","imageMarker":""})"},
    {ZUFDeviceTrackingComponent::classInfo(),
     R"({"type":"DeviceTrackingComponent","trackingMode":"Surface","autoPlace":true})"},
    {ZUFLandmarkTrackingComponent::classInfo(), R"({"type":"LandmarkTrackingComponent"})"},
    {ZUFBoundsTracker::classInfo(),
     R"({"type":"BoundsTracker","key":"","vexLayerName":"","zoom":1.0,"startPosition":)" VEC3_ZERO
     R"(,"endSize":)" SIZE_ZERO R"(,"timeRange":)" RANGE_UNSET "}"},
    {ZUFDefaultBoundsTracker::classInfo(),
     R"({"zoom":1.0,"startPosition":)" VEC3_ZERO R"(,"endPosition":)" VEC3_ZERO R"(,"startSize":)" SIZE_ZERO
     R"(,"endSize":)" SIZE_ZERO R"(,"timeRange":)" RANGE_UNSET "}"},
    // AI effects
    {ZUFSegmentation::classInfo(),
     R"({"type":"Segmentation","maskResource":"","cutRange":[],"bgAlpha":1.0,"strokeWidth":0.0,"strokeTextureRow":1,
         "strokeTextureColumn":1,"strokeTextureItemNum":1,"strokeSpeedLevel":50.0,"isMaskInvert":false,
         "strokeItemHeight":30,"strokeItemWidth":30,"strokeItemGap":30,"strokeItemOffset":20})"},
    {ZUFGAN::classInfo(),
     R"({"type":"GAN","inputResources":[],"inputMap":{},"factor":1.0,"need_validator":false,
         "multiFacesOverlapCulling":true})"},
    {ZUFStylized::classInfo(),
     R"({"type":"Stylized","stylizedType":"OldComicFilter","isDenoise":false,"lutPaths":{},"materialPaths":{}})"},
    {ZUFAITextureComponent::classInfo(),
     R"({"type":"AITextureComponent","isRealTimeResult":true,"fps":1,"preLoad":false,"renderTargetList":[],
         "aiTextureInputParams":{},"aiTextureOutputParams":{}})"},
    {ZUFAIDataCenter::classInfo(), R"({"type":"AIDataCenter"})"},
    {ZUFDataCenter::classInfo(), R"({"type":"DataCenter"})"},
    {ZUFSlamPlane::classInfo(), R"({"type":"SlamPlane","src":""})"},
    {ZUFLightEstimateComponent::classInfo(),
     R"({"type":"LightEstimateComponent","lightEstimateType":0,"enableLightIntensity":true,"lightIntensityMax":50.0,
         "lightIntensityMin":0.0,"enableLightColor":true,"enableLightDirection":true,"useScriptSet":false})"},
    {ZUFLumenEstimate::classInfo(),
     R"({"light_type":0,"intensity":0.0,"position":[],"color_rgb":[],"direction":[],"ibl_path":"",
         "irradiance_path":"","env_rotation":0.0,"cast_shadows":false,"shadow_map_size":0})"},
    {ZUFPinToMeshComponent::classInfo(),
     R"({"type":"PinToMeshComponent","pinToEntityId":1,"pinPointVertexIndex":1,"pinDirectionVertexIndex":1,
         "pinTriangleVertexIndex":1})"},
    // 2D media, text and audio
    {ZUFImage::classInfo(), R"({"type":"Image","scaleMode":2,"duration":0,"loop":true,"src":""})"},
    {ZUFText::classInfo(), R"({"type":"Text","text":""})"},
    {ZUFMultiMedia::classInfo(),
     R"({"type":"MultiMedia","fillScale":1.0,"volume":1.0,"speed":1.0,"backgroundFillMode":0,"size":)" SIZE_ZERO
     R"(,"volumeEffects":[],"scaleMode":2})"},
    {ZUFVEXAsset::classInfo(),
     R"({"type":"VEXAsset","replacement":[],"layerScaleModes":[],"scaleMode":2,"musicID":"","src":""})"},
    {ZUFReplaceItem::classInfo(),
     R"({"index":-1,"src":"","replaceType":0,"sourceIndex":-1,"textMaxLength":0,"scaleMode":2,"interactive":false,
         "layerName":""})"},
    {ZUFTextReplaceItem::classInfo(),
     R"({"fauxBold":false,"fontFamily":"","applyStroke":false,"strokeWidth":1.0,"leading":0.0,"tracking":0.0,
         "backgroundAlpha":0,"justification":0,"layerWidth":0.0,"strokeOverFill":false})"},
    {ZUFAudioSource::classInfo(),
     R"({"type":"AudioSource","volume":1.0,"speed":1.0,"volumeEffects":[],"audioSourceType":1,"src":""})"},
    {ZUFVolumeEffect::classInfo(),
     R"({"startOffset":-2147483648,"endOffset":-2147483648,"duration":0,"start":0.0,"end":0.0})"},
    {ZUFAudioEffect::classInfo(), R"({"type":"AudioEffect","preset":""})"},
    {ZUFVoiceChange::classInfo(), R"({"type":"VoiceChange","voiceKind":-1,"environment":-1})"},
    {ZUFRhythmSource::classInfo(), R"({"type":"RhythmSource"})"},
    {ZUFBGMHiddenComponent::classInfo(), R"({"type":"BGMHiddenComponent","hidden":true})"},
    {ZUFTips::classInfo(), R"({"type":"Tips","tips":"","image":""})"},
    {ZUFSnapOneShot::classInfo(),
     R"({"type":"SnapOneShot","outTextureId":"","triggered":false,"last_dt":2147483647})"},
    {ZUFSnapshot::classInfo(), R"({"type":"Snapshot","outTextureId":""})"},
    {ZUFPreferredCoverTime::classInfo(), R"({"type":"PreferredCoverTime","coverTime":0})"},
    {ZUFInputSource::classInfo(), R"({"type":"InputSource"})"},
    {ZUFTexture::classInfo(), R"({"type":"Texture","sourceTextureId":""})"},
    // painting, particle and 2D avatar
    {ZUFBrush::classInfo(),
     R"({"type":"Brush","brushColor":"#FFFFFFFF","brushSize":0,"renderTarget":"","triggerType":"Line",
         "renderType":"Static","brushImages":[]})"},
    {ZUFPaint::classInfo(),
     R"({"type":"Paint","canvasColor":"#00000000","brushColor":"#FFFFFFFF","brushSize":100,"paintMode":0})"},
    {ZUFEraser::classInfo(), R"({"type":"Eraser","eraserTarget":"","eraserTriggerType":"Line","eraserSize":0})"},
    {ZUFCanvas::classInfo(), R"({"type":"Canvas","renderTarget":"","scriptPath":""})"},
    {ZUFParticle::classInfo(),
     R"({"type":"Particle","triggerType":"nonstatic","triggerJson":"","useColorReference":false,
         "triggerTime":-1})"},
    {ZUFAvatar2D::classInfo(),
     R"({"type":"Avatar2D","animationList":[],"animationQueue":[],"size":)" SIZE_ZERO
     R"(,"animationTriggerJSONString":""})"},
    // assets, resources and persistence
    {ZUFAssetInfo::classInfo(),
     R"({"type":"AssetInfo","randomSeed":0,"duration":0,"rootPath":"","inited":false,"controllerType":0})"},
    {ZUFSubAssetComponent::classInfo(),
     R"({"type":"SubAssetComponent","indexes":[],"subAssetApplyType":0,"renderAfterTransform":false,
         "isUsingPropertiesSize":false,"cacheRenderResult":false})"},
    {ZUFGlobalSubAssetComponent::classInfo(),
     R"({"type":"GlobalSubAssetComponent","globalSubAssetSizeType":0,"width":0,"height":0})"},
    {ZUFResourceComponent::classInfo(), R"({"type":"ResourceComponent","src":""})"},
    {ZUFPreloadComponent::classInfo(), R"({"type":"PreloadComponent"})"},
    {ZUFPersistentFlag::classInfo(), R"({"type":"PersistentFlag"})"},
    {ZUFPersistentInfo::classInfo(), R"({"type":"PersistentInfo","render_size_width_":0,"render_size_height_":0})"},
    {ZUFCustomGraph::classInfo(), R"({"type":"CustomGraph","resourcePath":"","uniformJson":"","needOnRender":false})"},
    {ZUFNimboAgentConfigs::classInfo(), R"({"type":"NimboAgentConfigs"})"},
};

#undef VEC3_ZERO
#undef SIZE_ZERO
#undef RANGE_UNSET

// A row lists only part of what its class writes. ZUFCatTracking's row names three keys, yet
// ExactKeySets expects sixteen from the same class, so a key left out of a row is not claimed to
// be absent from the output. When a default changes, change it in each row that shows it: the
// scalePivotPoint2 of 18 stands under both ZUFTrackingComponent and ZUFBodyTracking.
TEST(ZUFContentComponents, NewObjectsWriteTheirDefaultsAndRegister) {
    for (const ZUFClassCase& c : kContentClasses) ExpectRegisteredWithDefaults(c);
}

// Takes just the class from each row and starts from a new object, so the row's text plays no part
// and the values that travel are the defaults. A class added to the table is covered by this test
// and the one above without further code, but values other than its defaults need a test of their
// own.
TEST(ZUFContentComponents, NewObjectsRoundTripThroughJSONCopyAndArchive) {
    for (const ZUFClassCase& c : kContentClasses) ExpectNewObjectRoundTrips(c.cls);
}

// Tracking subclasses write the base keys too; markers write only what
// every component writes; records write no "type".
TEST(ZUFContentComponents, ExactKeySets) {
    using Keys = std::vector<std::string>;
    // The six keys that each component in this test writes. Keep them in sorted order: the marker
    // check at the end compares this list as it stands, without passing it through join, so a key
    // added at the wrong place would fail there even if the classes write it.
    const Keys common{"componentID", "enabled", "entityId", "needReload", "paused", "type"};
    // The ten keys of the tracking base, in reading order rather than sorted, which works because
    // they are used only through join. There is a rotation key for z but no z track or scale key.
    // A key added to ZUFTrackingComponent has to be added here, or the cat and hand checks fail.
    const Keys tracking{"alignPoints",      "scalePivotPoint1", "scalePivotPoint2", "xAxisTrack", "yAxisTrack",
                        "xAxisRotateTrack", "yAxisRotateTrack", "zAxisRotateTrack", "xAxisScale", "yAxisScale"};
    // Builds the expected list by copying the parts one after another and sorting the result.
    // Duplicates are not removed, so a key named in two parts appears twice and cannot match,
    // since a JSON object holds a key once. List only a subclass's own keys, not those already in
    // common or tracking.
    auto join = [](std::initializer_list<Keys> parts) {
        Keys all;
        for (const Keys& part : parts) all.insert(all.end(), part.begin(), part.end());
        // Sorting has to come after the joining, because the parts interleave: for
        // ZUFBoundsTracker, endPosition and endSize land between enabled and entityId from common.
        // Strings compare by character code, so xAxisRotateTrack comes before xAxisScale, and that
        // before xAxisTrack.
        std::sort(all.begin(), all.end());
        return all;
    };
    // Six common and ten tracking keys make sixteen: the class adds none of its own. Whole lists
    // are compared, so an extra key fails as surely as a missing one, which the partial rows of
    // the table cannot show.
    EXPECT_EQ(WrittenKeys(ZUFCatTracking()), join({common, tracking}));
    // Eighteen keys. handIndex starts as an empty array and is still expected, so an empty
    // container is written rather than left out.
    EXPECT_EQ(WrittenKeys(ZUFHandTracking()), join({common, tracking, {"isDetectSmooth", "handIndex"}}));
    // Fourteen keys, with none from tracking in spite of the class's name: a bounds tracker writes
    // the common six and its own eight. endPosition and startSize are checked here because the
    // class's row in the table leaves them out.
    EXPECT_EQ(WrittenKeys(ZUFBoundsTracker()),
              join({common, {"key", "vexLayerName", "zoom", "startPosition", "endPosition", "startSize", "endSize",
                             "timeRange"}}));
    // A record, so common is not joined and there are thirteen keys in all. The double braces
    // matter: the outer pair is the list of parts and the inner pair is its single part. radius,
    // inner_angle and outer_angle are missing from the class's row in the table, so this is where
    // their spelling is held.
    EXPECT_EQ(WrittenKeys(ZUFLumenEstimate()),
              join({{"light_type", "intensity", "radius", "position", "color_rgb", "direction", "inner_angle",
                     "outer_angle", "ibl_path", "irradiance_path", "env_rotation", "cast_shadows",
                     "shadow_map_size"}}));
    // Held through ZUFComponent pointers so that one loop can check nine different classes. In the
    // table their rows name only "type", so a property given to one of them by mistake could go
    // unnoticed there but fails here. Move a class out of this list once it gains a key of its
    // own.
    const std::shared_ptr<ZUFComponent> markers[] = {
        std::make_shared<ZUFFace3DTracking>(),   std::make_shared<ZUFLandmarkTrackingComponent>(),
        std::make_shared<ZUFAIDataCenter>(),     std::make_shared<ZUFDataCenter>(),
        std::make_shared<ZUFRhythmSource>(),     std::make_shared<ZUFInputSource>(),
        std::make_shared<ZUFPreloadComponent>(), std::make_shared<ZUFPersistentFlag>(),
        std::make_shared<ZUFNimboAgentConfigs>()};
    // The same line runs for nine classes, so the type is added to the message; without it a
    // failure would not tell which class wrote an unexpected key.
    for (const auto& marker : markers) EXPECT_EQ(WrittenKeys(*marker), common) << marker->type();
}

}  // namespace
