// The 3D side of a template: mesh renderers, materials and lights, stickers
// and avatars, outside-engine components, post effects, mesh sources and
// debug records, physics. Each class is a table, so the tests check the
// tables (keys, defaults, converters, element classes, inheritance) and the
// few places that differ from the standard mapping.

#include <gtest/gtest.h>

#include <tuple>

#include "entity_spies.h"
#include "platform/jsonmodel/json_model_mapper.h"
#include "template/model/zuf_alembic_mesh_data_component.h"
#include "template/model/zuf_animoji_3d_component.h"
#include "template/model/zuf_animoji_3d_wrapper_component.h"
#include "template/model/zuf_bone_3d_component.h"
#include "template/model/zuf_bone_collision_3d_component.h"
#include "template/model/zuf_bone_rigidbody_component.h"
#include "template/model/zuf_compound_rigidbody_3d_component.h"
#include "template/model/zuf_debug_3d_mesh_draw_component.h"
#include "template/model/zuf_debug_3d_mesh_highlight_component.h"
#include "template/model/zuf_debug_3d_skeleton_draw_component.h"
#include "template/model/zuf_debug_draw_3d_component.h"
#include "template/model/zuf_dynamic_bone.h"
#include "template/model/zuf_dynamic_softbody_3d_component.h"
#include "template/model/zuf_external_render.h"
#include "template/model/zuf_fur_3d_component.h"
#include "template/model/zuf_glb_render_component.h"
#include "template/model/zuf_grid_mesh_3d_component.h"
#include "template/model/zuf_layer_set_component.h"
#include "template/model/zuf_light_3d_component.h"
#include "template/model/zuf_manipulate_component.h"
#include "template/model/zuf_mesh_renderer_3d_component.h"
#include "template/model/zuf_mesh_renderer_3d_component_v2.h"
#include "template/model/zuf_mesh_renderer_3d_component_v3.h"
#include "template/model/zuf_mesh_renderer_component.h"
#include "template/model/zuf_mesh_rigidbody_3d_component.h"
#include "template/model/zuf_physics_world_3d_component.h"
#include "template/model/zuf_post_effect.h"
#include "template/model/zuf_post_effect_3d_component.h"
#include "template/model/zuf_ray_cast_3d_component.h"
#include "template/model/zuf_rigid_dynamic_property_3d_component.h"
#include "template/model/zuf_rw_render_items.h"
#include "template/model/zuf_skeleton_skin_component.h"
#include "template/model/zuf_sky_box.h"
#include "template/model/zuf_sticker_3d.h"
#include "template/model/zuf_ue4_component.h"
#include "template/model/zuf_ue4_component_v2.h"
#include "template/model/zuf_ue4_face_track_config.h"
#include "template/model/zuf_ue4_slam_ar_config.h"
#include "template/model/zuf_user_material.h"
#include "template/model/zuf_zd_animoji_3d_component.h"
#include "component_checks.h"
#include "test_components.h"

namespace {

using nlohmann::json;

// The compiler joins string literals that stand side by side, so these macros can sit between two
// raw strings of a row: R"({"up":)" ZUF_ZERO3 R"(})" becomes {"up":{"x":0.0,"y":0.0,"z":0.0}}. The
// text around them has to supply the key, the colon and the commas.
#define ZUF_ZERO3 R"({"x":0.0,"y":0.0,"z":0.0})"
#define ZUF_ONE3 R"({"x":1.0,"y":1.0,"z":1.0})"
// A position is a component, so it writes its "type" and the five common component keys next to
// its coordinates, where a plain vector writes only x, y and z. The zeros are the sticker's own
// defaults, since a position made by itself starts elsewhere.
#define ZUF_POS0 \
    R"({"type":"Position","x":0.0,"y":0.0,"z":0.0,"enabled":true,"needReload":true,"paused":false,"componentID":0,"entityId":0})"
// The eleven entries that the three rigid body classes share. There are no braces and no comma at
// the end, so a row can put them after its own keys and close the object itself.
#define ZUF_RIGID_BODY                                                                                         \
    R"("is_dynamic_":true,"mass_":1.0,"friction_":0.0,"rolling_friction_":0.0,"restitution_":0.0,)"            \
    R"("linear_damping_":0.0,"angular_damping_":0.0,"ccd_motion_threshold_":1.0,"collision_filter_group_":1,)" \
    R"("collision_filter_mask_":-1,"emit_collision_event_":false)"

// Every class with the defaults that are not 0, NO or empty, plus the keys
// whose spelling stored templates fix.
const std::vector<ZUFClassCase> k3dClasses = {
    {ZUFMeshRenderer3DComponent::classInfo(),
     R"({"type":"MeshRenderer3DComponent","meshName":"","meshIndex":-1,"skinned":false,"primitiveConfigs":[]})"},
    {ZUFMeshRenderer3DComponentV2::classInfo(),
     R"({"type":"MeshRenderer3DComponentV2","receiveShadow":true,"castShadow":true,"priority":4,
         "frustumCulling":true,"meshIndex":-1,"primitiveConfigs":[]})"},
    {ZUFMeshRenderer3DComponentV3::classInfo(),
     R"({"type":"MeshRenderer3DComponentV3","receiveShadow":true,"castShadow":true,"priority":4,
         "frustumCulling":true,"meshResourceKey":"","subMeshConfigs":[],"skinInfoResourceKey":""})"},
    {ZUFRendererV2Component::classInfo(),
     R"({"type":"RendererV2Component","materialResourceKey":"","special_type":""})"},
    {ZUFMeshRendererComponent::classInfo(),
     R"({"type":"MeshRendererComponent","materialResourceKey":"","special_type":"","meshResourceKey":[]})"},
    {ZUFUserMaterial::classInfo(),
     R"({"type":"UserMaterial","renderToTargetType":"RenderTarget","trackerType":0,"trackerTargetKeys":[],
         "defaultResourceSrc":"","faceMaskPath":"","src":""})"},
    {ZUFLight3DComponent::classInfo(),
     R"({"type":"Light3DComponent","lightType":0,"intensity":0.0,"radius":4.0,"position":)" ZUF_ZERO3 R"(,
         "skyBoxConfig":{"enableSkyBox":false,"skyBoxPath":""},
         "shadowConfig":{"castShadows":true,"shadowMapSize":0,"stable":false,"constantBias":0.001,"normalBias":1.0,
                         "polygonOffsetConstant":0.5,"polygonOffsetSlope":2.0,"shadowCascades":1}})"},
    {ZUFSkyBoxConfig::classInfo(), R"({"enableSkyBox":false,"skyBoxPath":""})"},
    {ZUFShadowConfig::classInfo(), R"({"castShadows":true,"constantBias":0.001,"shadowCascades":1})"},
    {ZUFSkyBox::classInfo(), R"({"type":"SkyBox","bgLut":"","cubeMap":"","maskType":0})"},
    {ZUFSticker3D::classInfo(),
     R"({"type":"Sticker3D","materialType":"normal","fov":60,"projectionFar":1000.0,"use3DMMTransform":false,
         "initPosition":)" ZUF_POS0 R"(,"initRotation":)" ZUF_POS0 R"(,"rotationFactor":)" ZUF_POS0 R"(,
         "initialCameraTransform":{"position":[],"rotation":[]},"cameraViewConfig":[],"externalInputKey":[],
         "inputRenderTarget":[],"triggerJson":"","useRealSizeHead":false})"},
    {ZUFAnimojiConfig::classInfo(), R"({"blendShapeName":"","expressionName":""})"},
    {ZUFAnimoji3DComponent::classInfo(),
     R"({"type":"Animoji3DComponent","morphName":"","trackEyeRoll":false,"eyeBoneId":-1,"animojiConfig":[]})"},
    {ZUFAnimoji3DWrapperComponent::classInfo(),
     R"({"type":"Animoji3DWrapperComponent","eyeBoneId":-1,"enableProMode":false,"smoothStrength":0.0})"},
    {ZUFZDAnimoji3DComponent::classInfo(),
     R"({"type":"ZDAnimoji3DComponent","eyeBoneId":-1,"enableProMode":false,"animojiConfig":[]})"},
    {ZUFUE4Component::classInfo(),
     R"({"type":"UE4Component","horizontalFOV":10.0,"workMode":1,"visiableWithoutFace":false,"loginTimeOut":10,
         "halfBodyMode":"FullBodyMode","isAbilitySlamARNeeded":false,"enableHandMode":false,"exitPakPath":""})"},
    {ZUFUE4ComponentV2::classInfo(),
     R"({"type":"UE4ComponentV2","horizontalFOV":10.0,"loginTimeOut":10,"openMapName":"","checkVersion":false,
         "isAbilityHandDriveNeeded":false,"bodyDriveMode":0})"},
    {ZUFUE4FaceTrackConfig::classInfo(), R"({"effectiveActor":"","personIndex":0})"},
    {ZUFUE4SlamARConfig::classInfo(), R"({"effectiveActor":""})"},
    {ZUFExternalRender::classInfo(), R"({"type":"ExternalRender","key":"","data":""})"},
    {ZUFPostEffect::classInfo(), R"({"type":"PostEffect","src":""})"},
    {ZUFPostEffect3DComponent::classInfo(),
     R"({"type":"PostEffect3DComponent","enable":true,"enableDithering":false,"enableMSAA":false,"enableFXAA":true,
         "bloom":{"enable":false,"strength":0.1,"levels":1.0,"bloomColor":"#FFFFFFFF","thresholdValue":1.0},
         "vignette":{"midPoint":0.5,"roundness":0.5,"feather":0.5,"color":"#000000FF","enable":false},
         "ssao":{"enable":false,"radius":0.3,"intensity":1.0,"bias":0.0005,"power":1.0}})"},
    {ZUFBloomConfig::classInfo(), R"({"strength":0.1,"bloomColor":"#FFFFFFFF"})"},
    {ZUFColorGradingConfig::classInfo(),
     R"({"colorGradingEnabled":true,"enable":false,"contrast":1.0,"vibrance":1.0,"saturation":1.0,"toneMapping":1,
         "whiteBalance":{"temperature":0.0,"tint":0.0},
         "channelMixer":{"outRed":{"x":1.0,"y":0.0,"z":0.0},"outGreen":{"x":0.0,"y":1.0,"z":0.0},
                         "outBlue":{"x":0.0,"y":0.0,"z":1.0}},
         "shadowMidHighlights":{"shadowsColor":"#FFFFFF00","shadowsWeight":0.0,"midtonesColor":"#FFFFFF00",
                                "midtonesWeight":0.0,"highlightsColor":"#FFFFFF00","highlightsWeight":0.0,
                                "ranges":{"x":0.0,"y":0.333,"z":0.55,"w":1.0}},
         "cdl":{"slope":)" ZUF_ONE3 R"(,"offset":)" ZUF_ZERO3 R"(,"power":)" ZUF_ONE3 R"(},
         "curves":{"shadowGamma":)" ZUF_ONE3 R"(,"midPoint":)" ZUF_ONE3 R"(,"highlightScale":)" ZUF_ONE3 R"(}})"},
    {ZUFWhiteBalanceConfig::classInfo(), R"({"temperature":0.0,"tint":0.0})"},
    {ZUFChannelMixerConfig::classInfo(), R"({"outRed":{"x":1.0,"y":0.0,"z":0.0}})"},
    {ZUFShadowsMidtonesHighlightsConfig::classInfo(), R"({"ranges":{"x":0.0,"y":0.333,"z":0.55,"w":1.0}})"},
    {ZUFSlopeOffsetPowerConfing::classInfo(), R"({"slope":)" ZUF_ONE3 R"(,"power":)" ZUF_ONE3 R"(})"},
    {ZUFCurvesConfig::classInfo(), R"({"midPoint":)" ZUF_ONE3 R"(})"},
    {ZUFVignetteConfig::classInfo(), R"({"color":"#000000FF","midPoint":0.5})"},
    {ZUFSSAOConfig::classInfo(), R"({"radius":0.3,"bias":0.0005})"},
    {ZUFGridMesh3DComponent::classInfo(),
     R"({"type":"GridMesh3DComponent","gridNum":0,"eye":)" ZUF_ZERO3 R"(,"center":)" ZUF_ZERO3 R"(,
         "up":)" ZUF_ZERO3 R"(})"},
    {ZUFGlbRenderComponent::classInfo(), R"({"type":"GlbRenderComponent","gltfResourceKey":""})"},
    {ZUFAlembicMeshDataComponent::classInfo(),
     R"({"type":"AlembicMeshDataComponent","URI":"","UUID":0,"topologyConst":false,"totalFrameCount":0,
         "enableStreamLoad":true,"attributeBufferView":[]})"},
    {ZUFFur3DComponent::classInfo(), R"({"type":"Fur3DComponent","furFile":"","furAutoScaling":false})"},
    {ZUFSkeletonSkinComponent::classInfo(), R"({"type":"SkeletonSkinComponent"})"},
    {ZUFBone3DComponent::classInfo(), R"({"type":"Bone3DComponent","bone_uuid_":0})"},
    {ZUFLayerSetComponent::classInfo(), R"({"type":"LayerSetComponent","layers":1})"},
    {ZUFRWRenderItems::classInfo(), R"({"type":"RWRenderItems"})"},
    {ZUFDebugDraw3DComponent::classInfo(), R"({"type":"DebugDraw3DComponent"})"},
    {ZUFDebug3dMeshDrawComponent::classInfo(), R"({"hideMesh":false,"enableTranslucentPlainModel":false})"},
    {ZUFDebug3dMeshHighlightComponent::classInfo(), R"({"highlight":false})"},
    {ZUFDebug3dSkeletonDrawComponent::classInfo(), R"({"skeletonVisible":false})"},
    {ZUFPhysicsWorld3DComponent::classInfo(),
     R"({"type":"PhysicsWorld3DComponent","gravity_":)" ZUF_ZERO3 R"(,"physics_simulation_speed_":1.0,
         "internal_sub_step_":60,"soft_body_debug_draw_flag_":12494,"detailed_configuration_enabled_":false})"},
    {ZUFRigidbody3DComponent::classInfo(), R"({"type":"Rigidbody3DComponent",)" ZUF_RIGID_BODY "}"},
    {ZUFMeshRigidbody3DComponent::classInfo(),
     R"({"type":"MeshRigidbody3DComponent","triangle_file_path_":"",)" ZUF_RIGID_BODY "}"},
    {ZUFCompoundRigidbody3DComponent::classInfo(),
     R"({"type":"CompoundRigidbody3DComponent","shape_data_array_":[],)" ZUF_RIGID_BODY "}"},
    {ZUFCollisionShapeData::classInfo(),
     R"({"local_position_":)" ZUF_ZERO3 R"(,"local_rotation_":)" ZUF_ZERO3 R"(,"shape_type_":0,
         "box_half_length_":)" ZUF_ZERO3 R"(,"sphere_radius_":1.0,"capsule_radius_":1.0,"capsule_height_":1.0,
         "cylinder_radius_":1.0,"cylinder_height_":1.0})"},
    {ZUFRigidDynamicProperty3DComponent::classInfo(),
     R"({"type":"RigidDynamicProperty3DComponent","independent_gravity_enabled_":false,
         "independent_gravity_":)" ZUF_ZERO3 R"(,"angular_impulse_":)" ZUF_ZERO3 R"(})"},
    {ZUFDynamicSoftbody3DComponent::classInfo(),
     R"({"type":"DynamicSoftbody3DComponent","total_mass_":1.0,"cfg_material_linear_stiffness_":1.0,
         "cfg_dynamic_friction_":0.2,"position_solver_iterations_":1,"wind_velocity_":)" ZUF_ZERO3 R"(,
         "anchor_lists_":[],"collision_margin_":0.01,"no_collision_objects_ids_":[],"collision_filter_group_":1,
         "collision_filter_mask_":-1})"},
    {ZUFBoneCollision3DComponent::classInfo(),
     R"({"type":"BoneCollision3DComponent","collision_objs":[],"bone_constraints":[]})"},
    {ZUFBoneCollisionObj::classInfo(),
     R"({"bind_name":"","bind_id":0,"radius":0.0,"offset_position":)" ZUF_ZERO3 R"(,"collision_type":0})"},
    {ZUFBoneRigidbodyComponent::classInfo(),
     R"({"type":"BoneRigidbodyComponent","priority":0,"enableParentConstraint":false})"},
    {ZUFDynamicBone::classInfo(),
     R"({"type":"DynamicBone","resetType":0,"noRotationUpdate":false,"disableAnimationReset":false,
         "gravity":{"type":"Position","x":0.0,"y":-0.2,"z":0.0,"enabled":true,"needReload":true,"paused":false,
                    "componentID":0,"entityId":0}})"},
    {ZUFRayCast3dComponent::classInfo(), "{}"},
    {ZUFManipulateComponent::classInfo(),
     R"({"type":"ManipulateComponent","enableScale":false,"enableRotation":false,"enableDrag":false,
         "minDistance":0.0,"maxDistance":0.0,"minScale":0.0,"maxScale":0.0})"},
};

TEST(ZUF3DComponents, NewObjectsWriteTheirDefaultsAndRegister) {
    // Fractions in the table are compared as doubles, while a property such as the bloom strength
    // is a float. 0.1f widened to a double is 0.10000000149..., which is not equal to 0.1, so the
    // row matches only if the writer gives the short decimal form and not the widened number.
    for (const ZUFClassCase& c : k3dClasses) ExpectRegisteredWithDefaults(c);
}

// Defaults, converted names and nested records survive every way out and back.
TEST(ZUF3DComponents, NewObjectsRoundTripThroughJSONCopyAndArchive) {
    // The order of the rows does not matter, because each check creates its own object from the
    // class and shares nothing with the next one.
    for (const ZUFClassCase& c : k3dClasses) ExpectNewObjectRoundTrips(c.cls);
}

// The sticker's two positions travel and are reported under their JSON keys;
// the property names are neither read nor written.
TEST(ZUF3DComponents, StickerMapsItsTwoPositionKeys) {
    // The document mixes keys that are to be taken with others that are not: initPosition is a
    // JSON key, ZUFinitRotation is only the name of a property, and rotationFactor names a class
    // that is not a position. The camera entry names a "type" though its place holds plain
    // records, and the key list has a number among its strings.
    auto sticker = std::dynamic_pointer_cast<ZUFSticker3D>(jsonmodel::modelWithJSON<ZUFComponent>(
        R"({"type":"Sticker3D","initPosition":{"x":1,"y":2,"z":3},"ZUFinitRotation":{"x":5,"y":5,"z":5},
            "rotationFactor":{"type":"Transform","x":4},"cameraViewConfig":[{"type":"Camera","cameraViewType":2}],
            "externalInputKey":["a",1]})"));
    ASSERT_TRUE(sticker);
    EXPECT_EQ(sticker->materialType(), 0);  // absent: stays 0
    const ZUFPosition& position = *sticker->ZUFinitPosition();
    EXPECT_EQ(std::make_tuple(position.x(), position.y(), position.z()), std::make_tuple(1.0f, 2.0f, 3.0f));
    // The document gave 5 under the property name. The 0 is the sticker's default and shows that
    // this spelling was passed over.
    EXPECT_EQ(sticker->ZUFinitRotation()->x(), 0.0f);
    // A "type" in a position place chooses only a position; a new position
    // starts at its own (1, 1, 0).
    EXPECT_EQ(&sticker->rotationFactor()->modelClass(), &ZUFPosition::classInfo());
    // The y of 1 shows that reading put a new position in place of the sticker's default one. Had
    // the x been merged into the old object, y would still be 0.
    EXPECT_EQ(std::make_tuple(sticker->rotationFactor()->x(), sticker->rotationFactor()->y()),
              std::make_tuple(4.0f, 1.0f));
    ASSERT_EQ(sticker->cameraViewConfig().size(), 1u);
    EXPECT_EQ(sticker->cameraViewConfig()[0]->cameraViewType(), 2);
    // Only strings are kept in this list, so the number 1 is dropped without spoiling the rest.
    EXPECT_EQ(sticker->externalInputKey(), json::array({"a"}));

    const json written = jsonmodel::toJSONObject(*sticker);
    EXPECT_FALSE(written.contains("ZUFinitPosition"));
    EXPECT_FALSE(written.contains("ZUFinitRotation"));
    EXPECT_EQ(written["initPosition"]["z"], 3.0);
    EXPECT_EQ(written["initPosition"]["type"], "Position");
    // The "type" that the document gave this entry was neither followed nor kept: the element
    // class is fixed by the property, and a record writes no "type".
    EXPECT_FALSE(written["cameraViewConfig"][0].contains("type"));
    // The converter works in both directions: the name "ar" is stored as 1, as the default 0 is
    // written as "normal".
    EXPECT_EQ(jsonmodel::modelWithJSON<ZUFSticker3D>(R"({"materialType":"ar"})")->materialType(), 1);

    // Through an entity the report arrives in JSON form under the JSON key.
    auto entity = ZUFEntity::init();
    // Once the component belongs to an entity, its setter reports go on to the entity's delegate,
    // which gets the component, a JSON object with the changed key, and the entity.
    ASSERT_TRUE(entity->addComponent(sticker));
    auto spy = std::make_shared<SpyEntityDelegate>();
    // Installed only after the component was added and the document read, so the two setter calls
    // below are the only updates expected.
    entity->setPlatformChangeDelegate(spy);
    auto rotation = ZUFPositionMake(0.5f, 0.0f, 0.0f);
    sticker->setZUFinitRotation(rotation);
    sticker->setMaterialType(1);
    sticker->ZUFinitRotation()->setX(2.0f);  // inside the object: not reported
    ASSERT_EQ(spy->updates.size(), 2u);
    // The x is still 0.5 here although it was set to 2 afterwards. The JSON was made while the
    // setter ran, so a later change inside the object cannot alter a report that was already sent.
    EXPECT_EQ(spy->updates[0].properties,
              json({{"initRotation", jsonmodel::toJSONObject(*ZUFPositionMake(0.5f, 0, 0))}}));
    EXPECT_EQ(spy->updates[1].properties, json({{"materialType", "ar"}}));
    // The setter keeps the very object it was given and no copy, so whoever still holds that
    // pointer can change the sticker's rotation without any report.
    EXPECT_EQ(sticker->ZUFinitRotation(), rotation);
}

// Each component's setter reports the JSON key with the value: converted
// properties by name, numbers boxed by type, objects as themselves.
TEST(ZUF3DComponents, SettersReportKeyAndValue) {
    // These objects are named so that a row can pass one to the setter and expect the same one in
    // the report.
    auto shadow = std::make_shared<ZUFShadowConfig>();
    auto bloom = std::make_shared<ZUFBloomConfig>();
    auto position = ZUFPositionMake(1.0f, 2.0f, 3.0f);
    // ZUF_SET fills two fields of a row, a new component and the call to make on it; the JSON key
    // and the expected value follow. Material type 3 has no name in the converter, so it is
    // reported as the decimal text "3" and not lost. The mass and filter mask rows call setters
    // that the mesh and compound bodies have in common with the plain rigid body, to show that
    // those report in the same way.
    const ZUFSetCase cases[] = {
        {ZUF_SET(ZUFSticker3D, setMaterialType(1)), "materialType", std::string("ar")},
        {ZUF_SET(ZUFSticker3D, setMaterialType(3)), "materialType", std::string("3")},
        {ZUF_SET(ZUFSticker3D, setZUFinitPosition(position)), "initPosition",
         std::shared_ptr<ZUFSerializable>(position)},
        {ZUF_SET(ZUFSticker3D, setFov(90)), "fov", std::int64_t{90}},
        {ZUF_SET(ZUFUserMaterial, setRenderToTargetType(1)), "renderToTargetType", std::string("CameraTexture")},
        {ZUF_SET(ZUFUserMaterial, setTrackerType(2)), "trackerType", std::int64_t{2}},
        {ZUF_SET(ZUFLight3DComponent, setShadowConfig(shadow)), "shadowConfig",
         std::shared_ptr<ZUFSerializable>(shadow)},
        {ZUF_SET(ZUFLight3DComponent, setRadius(0.25f)), "radius", 0.25f},
        {ZUF_SET(ZUFMeshRendererComponent, setSpecial_type("x")), "special_type", std::string("x")},
        {ZUF_SET(ZUFMeshRendererComponent, setMeshResourceKey(json::array({"m"}))), "meshResourceKey",
         json::array({"m"})},
        {ZUF_SET(ZUFPostEffect3DComponent, setBloom(bloom)), "bloom", std::shared_ptr<ZUFSerializable>(bloom)},
        {ZUF_SET(ZUFPostEffect3DComponent, setEnableMSAA(true)), "enableMSAA", true},
        {ZUF_SET(ZUFUE4Component, setVisiableWithoutFace(true)), "visiableWithoutFace", true},
        {ZUF_SET(ZUFGridMesh3DComponent, setGridNum(3)), "gridNum", std::int64_t{3}},
        {ZUF_SET(ZUFAlembicMeshDataComponent, setUUID(-7)), "UUID", std::int64_t{-7}},
        {ZUF_SET(ZUFBone3DComponent, setBone_uuid_(5)), "bone_uuid_", std::int64_t{5}},
        {ZUF_SET(ZUFMeshRigidbody3DComponent, setMass_(2.5f)), "mass_", 2.5f},
        {ZUF_SET(ZUFCompoundRigidbody3DComponent, setCollision_filter_mask_(6)), "collision_filter_mask_",
         std::int64_t{6}},
        {ZUF_SET(ZUFDynamicSoftbody3DComponent, setNo_collision_objects_ids_(json::array({1}))),
         "no_collision_objects_ids_", json::array({1})},
        {ZUF_SET(ZUFDynamicBone, setGravity(position)), "gravity", std::shared_ptr<ZUFSerializable>(position)},
    };
    // Every row has its own component and the check makes a new spy for it, so one report per row
    // is an exact count.
    for (const ZUFSetCase& c : cases) ExpectSetterReport(c);

    // Through an entity: the number in JSON form.
    auto entity = ZUFEntity::init();
    auto body = std::make_shared<ZUFRigidbody3DComponent>();
    ASSERT_TRUE(entity->addComponent(body));
    auto spy = std::make_shared<SpyEntityDelegate>();
    entity->setPlatformChangeDelegate(spy);
    body->setMass_(2.5f);
    ASSERT_EQ(spy->updates.size(), 1u);
    // The update holds only the changed property, not the whole component. 2.5 is exact as a float
    // and as a double, so nothing is lost in the comparison.
    EXPECT_EQ(spy->updates[0].properties, json({{"mass_", 2.5}}));
}

// Records held by a component are its own; changing a field inside one is
// never reported, assigning a new one is (above).
TEST(ZUF3DComponents, RecordsAreOwnedAndTheirFieldsReportNothing) {
    // Two new objects of one class are compared by the addresses of their records, down to the
    // vector inside the color grading. If a default record were built once and shared, a change in
    // one component would show up in all the others.
    ZUFPostEffect3DComponent first;
    ZUFPostEffect3DComponent second;
    EXPECT_NE(first.bloom(), second.bloom());
    EXPECT_NE(first.colorGrading()->cdl()->slope(), second.colorGrading()->cdl()->slope());
    EXPECT_NE(first.colorGrading()->shadowMidHighlights()->ranges(),
              second.colorGrading()->shadowMidHighlights()->ranges());
    ZUFSticker3D sticker;
    // The two positions start with equal values, yet they must be separate objects even within one
    // sticker.
    EXPECT_NE(sticker.ZUFinitPosition(), sticker.ZUFinitRotation());
    // Both temporaries live until the statement ends, so the second gravity cannot happen to get
    // the address of the first.
    EXPECT_NE(ZUFDynamicBone().gravity(), ZUFDynamicBone().gravity());
    ZUFLight3DComponent light;
    ZUFDynamicSoftbody3DComponent soft;
    ZUFBoneCollision3DComponent bones;
    // The list of a new component is empty, so it needs an element whose field can be changed
    // below. This setter would be reported, which is why it is called before the spy is installed.
    bones.setCollision_objs({std::make_shared<ZUFBoneCollisionObj>()});

    auto spy = std::make_shared<SpyPlatformDelegate>();
    // One spy listens to all four components, so a single check for an empty list covers every
    // change that follows.
    for (ZUFComponent* c : std::initializer_list<ZUFComponent*>{&first, &light, &soft, &bones}) {
        c->setPlatformChangeDelegate(spy);
    }
    // Each of these goes through a getter to a record and calls the record's own setter, at one or
    // more levels below the component. Code that needs the platform to hear of such a change has
    // to assign a record through the component's setter instead.
    first.bloom()->setStrength(0.7f);
    first.colorGrading()->cdl()->slope()->setX(3.0f);
    first.ssao()->setEnable(true);
    light.shadowConfig()->setShadowCascades(4);
    light.skyBoxConfig()->setSkyBoxPath("sky");
    soft.wind_velocity_()->setZ(1.0f);
    bones.collision_objs()[0]->setRadius(2.0f);
    EXPECT_TRUE(spy->heard.empty());
    // The same fields in the other component still have their defaults, although strength became
    // 0.7 and the slope's x became 3 in the first one.
    EXPECT_EQ(second.bloom()->strength(), 0.1f);
    EXPECT_EQ(second.colorGrading()->cdl()->slope()->x(), 1.0f);
    // A light made after the change starts with 1 again, so setting 4 on the other light did not
    // touch the defaults of the class.
    EXPECT_EQ(ZUFLight3DComponent().shadowConfig()->shadowCascades(), 1);
}

// Classes named like components that are records, and component places.
TEST(ZUF3DComponents, LookAlikeRecordsAreNeverChosenAsComponents) {
    struct Choice {
        const char* type;
        const jsonmodel::ClassInfo& made;
    };
    // The first four names belong to records. They do not derive from the class that the place
    // asks for, so the reader falls back to that class, a plain ZUFComponent. The last four are
    // real components and get their own class. The spelling alone does not tell them apart:
    // Debug3dMeshDrawComponent is a record, DebugDraw3DComponent a component.
    const Choice choices[] = {
        {"RayCast3dComponent", ZUFComponent::classInfo()},
        {"Debug3dMeshDrawComponent", ZUFComponent::classInfo()},
        {"Debug3dSkeletonDrawComponent", ZUFComponent::classInfo()},
        {"AnimojiConfig", ZUFComponent::classInfo()},
        {"DebugDraw3DComponent", ZUFDebugDraw3DComponent::classInfo()},
        {"RWRenderItems", ZUFRWRenderItems::classInfo()},
        {"MeshRendererComponent", ZUFMeshRendererComponent::classInfo()},
        {"CompoundRigidbody3DComponent", ZUFCompoundRigidbody3DComponent::classInfo()},
    };
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.type);
        // The extra key hideMesh belongs to one of the records. It is in every document to show
        // that a key the made class does not have does no harm.
        auto made = jsonmodel::objectFromJSON(ZUFComponent::classInfo(), {{"type", c.type}, {"hideMesh", true}});
        ASSERT_TRUE(made);
        EXPECT_EQ(&made->modelClass(), &c.made);
    }
    // In a rigid-body place only a rigid body is made.
    auto body = jsonmodel::objectFromJSON(ZUFRigidbody3DComponent::classInfo(), {{"type", "MeshRigidbody3DComponent"}});
    // A mesh rigid body is taken because it derives from the class of the place.
    EXPECT_EQ(&body->modelClass(), &ZUFMeshRigidbody3DComponent::classInfo());
    body = jsonmodel::objectFromJSON(ZUFRigidbody3DComponent::classInfo(), {{"type", "DynamicBone"}});
    // A dynamic bone is a component but not a rigid body, so the place gets its own declared class
    // and not null. Callers can therefore rely on the type of what they receive, but not on its
    // being what the document named.
    EXPECT_EQ(&body->modelClass(), &ZUFRigidbody3DComponent::classInfo());

    // This class has no properties and, as a record, no "type" either, so the empty object is all
    // it can write.
    EXPECT_EQ(jsonmodel::toJSONObject(ZUFRayCast3dComponent()), json::object());
    // An unknown "type" does not stop a record from being read, since the field is simply not one
    // of its own.
    auto draw = jsonmodel::modelWithJSON<ZUFDebug3dMeshDrawComponent>(R"({"type":"X","hideMesh":true})");
    ASSERT_TRUE(draw);
    EXPECT_TRUE(draw->hideMesh());
    EXPECT_FALSE(jsonmodel::toJSONObject(*draw).contains("type"));

    // Avatar config elements stay records whatever their "type".
    for (const char* type : {"Animoji3DComponent", "Animoji3DWrapperComponent", "ZDAnimoji3DComponent"}) {
        SCOPED_TRACE(type);
        // nlohmann makes an object of a braced list only if each of its elements is a pair that
        // starts with a string. The 5 in the animojiConfig list keeps that list an array, and is
        // at the same time the element that must be dropped.
        auto avatar = jsonmodel::objectFromJSON(
            ZUFComponent::classInfo(),
            {{"type", type},
             {"eyeBoneId", 3},
             {"animojiConfig", {{{"type", "Animoji3DComponent"}, {"blendShapeName", "jawOpen"}}, 5}},
             {"eyeSetting", {{"type", "Sticker3D"}, {"leftLimit", -1}}}});
        ASSERT_TRUE(avatar);
        const json written = jsonmodel::toJSONObject(*avatar);
        EXPECT_EQ(written["type"], type);
        EXPECT_EQ(written["eyeBoneId"], 3);
        // One element is left of two, and it writes the two keys of the config record although the
        // document named a component class for it.
        EXPECT_EQ(written["animojiConfig"], json::parse(R"([{"blendShapeName":"jawOpen","expressionName":""}])"));
        EXPECT_EQ(written["eyeSetting"]["leftLimit"], -1.0);
        // The document gave only the left limit, so the right one keeps the default of the record.
        EXPECT_EQ(written["eyeSetting"]["rightLimit"], 0.36);
    }
}

// Arrays read into their element classes; other shapes leave a property as
// it was and wrong elements are dropped.
TEST(ZUF3DComponents, ArraysReadIntoTheirElementClasses) {
    // The list holds a shape with two of its fields, an object that names a component class, and a
    // string. The string is dropped and the two objects become shapes, so the size is 2 and not 3.
    auto compound = jsonmodel::modelWithJSON<ZUFCompoundRigidbody3DComponent>(
        R"({"mass_":3,"shape_data_array_":[{"shape_type_":2,"box_half_length_":{"x":0.5}},{"type":"Rigidbody3DComponent"},"s"]})");
    ASSERT_TRUE(compound);
    EXPECT_EQ(compound->mass_(), 3.0f);
    // Not in the document, so the default of the shared rigid body properties stays.
    EXPECT_TRUE(compound->is_dynamic_());
    ASSERT_EQ(compound->shape_data_array_().size(), 2u);
    // The second element is a shape like any other: in a place for records its "type" has no say.
    EXPECT_EQ(&compound->shape_data_array_()[1]->modelClass(), &ZUFCollisionShapeData::classInfo());
    const ZUFCollisionShapeData& shape = *compound->shape_data_array_()[0];
    EXPECT_EQ(shape.shape_type_(), 2);
    EXPECT_EQ(shape.box_half_length_()->x(), 0.5f);
    // Fields that the document leaves out keep the defaults of a new shape, here 1 for the radii
    // and the height.
    EXPECT_EQ(std::make_tuple(shape.sphere_radius_(), shape.capsule_height_(), shape.cylinder_radius_()),
              std::make_tuple(1.0f, 1.0f, 1.0f));

    // The constraints are a list of lists. The elements [1,2] and [] are kept, the empty one too,
    // while the number, the string and the object are dropped.
    auto bones = jsonmodel::modelWithJSON<ZUFBoneCollision3DComponent>(
        R"({"collision_objs":[{"bind_name":"head","radius":0.2}],"bone_constraints":[[1,2],3,"x",[],{"a":1}]})");
    ASSERT_TRUE(bones);
    ASSERT_EQ(bones->collision_objs().size(), 1u);
    EXPECT_EQ(bones->collision_objs()[0]->bind_name(), "head");
    EXPECT_EQ(bones->bone_constraints(), json::parse("[[1,2],[]]"));

    // Both id lists take numbers only, whole or not: [1,"a",2.5] becomes [1,2.5], and the inner
    // index list loses its "x".
    auto soft = jsonmodel::modelWithJSON<ZUFDynamicSoftbody3DComponent>(
        R"({"anchor_lists_":[{"anchor_target_":4,"anchor_node_indices_":[1,"x"]}],"no_collision_objects_ids_":[1,"a",2.5]})");
    ASSERT_TRUE(soft);
    ASSERT_EQ(soft->anchor_lists_().size(), 1u);
    EXPECT_EQ(soft->anchor_lists_()[0]->anchor_target_(), 4);
    EXPECT_EQ(soft->anchor_lists_()[0]->anchor_node_indices_(), json::array({1}));
    EXPECT_EQ(soft->no_collision_objects_ids_(), json::parse("[1,2.5]"));

    // The same document goes to the first two versions of the renderer. Their lists share a key
    // but not an element class, so blendOrder is stored by the one and unknown to the other.
    auto v1 = jsonmodel::modelWithJSON<ZUFMeshRenderer3DComponent>(R"({"primitiveConfigs":[{"blendOrder":7}]})");
    auto v2 = jsonmodel::modelWithJSON<ZUFMeshRenderer3DComponentV2>(R"({"primitiveConfigs":[{"blendOrder":7}]})");
    auto v3 = jsonmodel::modelWithJSON<ZUFMeshRenderer3DComponentV3>(
        R"({"meshResourceKey":["a"],"subMeshConfigs":[{"materialResourceKeys":["m",2]}]})");
    auto mesh = jsonmodel::modelWithJSON<ZUFMeshRendererComponent>(R"({"meshResourceKey":"a"})");
    auto alembic = jsonmodel::modelWithJSON<ZUFAlembicMeshDataComponent>(
        R"({"attributeBufferView":[{"attributeName":"uv","bufferLength":12}]})");
    // All five pointers are tested at once, before any of them is used, since a read may give no
    // object.
    ASSERT_TRUE(v1 && v2 && v3 && mesh && alembic);
    ASSERT_EQ(v1->primitiveConfigs().size(), 1u);
    EXPECT_EQ(v1->primitiveConfigs()[0]->blendOrder(), 7);
    ASSERT_EQ(v2->primitiveConfigs().size(), 1u);
    // The element was made, but it has only these two properties; the blend order in the document
    // left no trace.
    EXPECT_EQ(jsonmodel::toJSONObject(*v2->primitiveConfigs()[0]),
              json::parse(R"({"materialResourceKey":"","meshResourceKey":""})"));
    EXPECT_EQ(v3->meshResourceKey(), "");  // a single string here: the array is not taken
    ASSERT_EQ(v3->subMeshConfigs().size(), 1u);
    EXPECT_EQ(v3->subMeshConfigs()[0]->materialResourceKeys(), json::array({"m"}));
    EXPECT_EQ(mesh->meshResourceKey(), json::array());  // a list here: the string is not taken
    ASSERT_EQ(alembic->attributeBufferView().size(), 1u);
    EXPECT_EQ(alembic->attributeBufferView()[0]->bufferLength(), 12);
}

// Subclasses carry their base's properties first, then their own.
TEST(ZUF3DComponents, SubclassesListBasePropertiesFirst) {
    // Lists the property names of a class in table order, without the five that every component
    // starts with (they can be seen at the end of ZUF_POS0). It must be given a component class: a
    // record with fewer than five properties would move the start past the end of the list.
    auto names = [](const jsonmodel::ClassInfo& cls) {
        std::vector<std::string> all;
        cls.forEachProperty([&](const jsonmodel::Property& p) { all.push_back(p.name); });
        return std::vector<std::string>(all.begin() + 5, all.end());  // after the five component keys
    };
    // The first two names are the ones that RendererV2Component writes as well; the class adds
    // only the mesh key.
    EXPECT_EQ(names(ZUFMeshRendererComponent::classInfo()),
              (std::vector<std::string>{"materialResourceKey", "special_type", "meshResourceKey"}));
    const std::vector<std::string> rigid = names(ZUFRigidbody3DComponent::classInfo());
    // Eleven is also the number of entries in ZUF_RIGID_BODY, so a property added to the rigid
    // body has to be added in both places.
    ASSERT_EQ(rigid.size(), 11u);
    // The expected lists are built from the base list itself, so they check that the order is the
    // same in the subclass and not only that the names are there.
    std::vector<std::string> meshBody = rigid;
    meshBody.push_back("triangle_file_path_");
    EXPECT_EQ(names(ZUFMeshRigidbody3DComponent::classInfo()), meshBody);
    std::vector<std::string> compound = rigid;
    compound.push_back("shape_data_array_");
    EXPECT_EQ(names(ZUFCompoundRigidbody3DComponent::classInfo()), compound);
}

// The one converted property of the user material reads a name, a decimal
// text or an integer; anything else gives 0.
TEST(ZUF3DComponents, UserMaterialReadsItsTargetTypeByName) {
    // Names are compared with their case, so "cameraTexture" is as unknown as "garbage" and gives
    // 0, while "1" is read as a number and gives 1.
    const std::pair<json, std::int64_t> cases[] = {
        {"CameraTexture", 1}, {"RenderTarget", 0}, {"1", 1}, {"garbage", 0}, {1, 1}, {"cameraTexture", 0},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.dump());
        ZUFUserMaterial material;
        // Starts from 5, which none of the rows expects. A result of 0 therefore means that the
        // bad text was read as 0, and not that the property was left as it was.
        material.setRenderToTargetType(5);
        auto spy = std::make_shared<SpyPlatformDelegate>();
        // Installed after the setter call above, so that its report is not among those heard.
        material.setPlatformChangeDelegate(spy);
        ASSERT_TRUE(jsonmodel::setFromJSON(material, {{"renderToTargetType", value}}));
        EXPECT_EQ(material.renderToTargetType(), expected);
        // Reading from JSON stores the value without going through the reporting setter, so
        // loading a document sends nothing to the platform.
        EXPECT_TRUE(spy->heard.empty());
    }
    ZUFUserMaterial material;
    material.setRenderToTargetType(1);
    // The way out uses the same names, so a stored 1 is written as text and not as a number.
    EXPECT_EQ(jsonmodel::toJSONObject(material)["renderToTargetType"], "CameraTexture");
}

}  // namespace
