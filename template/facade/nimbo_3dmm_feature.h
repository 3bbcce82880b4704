/*
 * Keeps the 3D fit of one face as independent fields, each with its own getter and setter. No
 * setter checks its value or updates another field, so the counts, arrays, matrices and angles
 * agree only if the host keeps them in step. Since the converting initialisers give null, a usable
 * feature is one the host creates by default construction and fills through the setters.
 */
#ifndef TEMPLATE_FACADE_NIMBO_3DMM_FEATURE_H_
#define TEMPLATE_FACADE_NIMBO_3DMM_FEATURE_H_

// One face of a 3D morphable-model payload: pose matrices, Euler angles,
// 2D placement, expression weights and mesh vertices. It exists only as
// converted from a back-end result or as filled by the host: with no back end
// attached, every converting initialiser gives null.

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/scenekit/scn_vector.h"
#include "platform/uikit/cg_geometry.h"
#include "template/facade/nimbo_ai_base_feature.h"
#include "template/facade/nimbo_facade_types.h"

// initWithRawInfo() and convertToRawInfo() hide the base-class functions of the same names and do
// not override them. The class named at the call decides the result:
// NimboAIBaseFeature::initWithRawInfo() makes a record, while this class's version gives null.
class Nimbo3DMMFeature : public NimboAIBaseFeature {
public:
    int32_t trace_id() const { return trace_id_; }
    void setTrace_id(int32_t trace_id) { trace_id_ = trace_id; }
    bool is_kissing() const { return is_kissing_; }
    void setIs_kissing(bool is_kissing) { is_kissing_ = is_kissing; }
    // Stored apart from transform, euler, translate and scale: setting one of them recomputes none
    // of the others.
    const SCNMatrix4& trans_matrix() const { return trans_matrix_; }
    void setTrans_matrix(const SCNMatrix4& trans_matrix) { trans_matrix_ = trans_matrix; }
    const SCNMatrix4& transform() const { return transform_; }
    void setTransform(const SCNMatrix4& transform) { transform_ = transform; }
    SCNVector3 euler() const { return euler_; }
    void setEuler(SCNVector3 euler) { euler_ = euler; }
    CGPoint translate() const { return translate_; }
    void setTranslate(CGPoint translate) { translate_ = translate; }
    float scale() const { return scale_; }
    void setScale(float scale) { scale_ = scale; }
    float point_scale() const { return point_scale_; }
    void setPoint_scale(float point_scale) { point_scale_ = point_scale; }
    // The getter returns a reference to the member, so it shows what a later setExp() stores and
    // must not outlive the feature.
    const NimboArray& exp() const { return exp_; }
    void setExp(NimboArray exp) { exp_ = std::move(exp); }
    // Not the same field as facekitVertexNum, despite the similar name: after
    // setFace_kit_vertex_num(100), facekitVertexNum() still reads 0. The same split holds for
    // face_kit_vertices and facekitVertices.
    int32_t face_kit_vertex_num() const { return face_kit_vertex_num_; }
    void setFace_kit_vertex_num(int32_t face_kit_vertex_num) { face_kit_vertex_num_ = face_kit_vertex_num; }
    const NimboArray& face_kit_vertices() const { return face_kit_vertices_; }
    void setFace_kit_vertices(NimboArray face_kit_vertices) { face_kit_vertices_ = std::move(face_kit_vertices); }
    const NimboArray& proj_face_vertices() const { return proj_face_vertices_; }
    void setProj_face_vertices(NimboArray proj_face_vertices) { proj_face_vertices_ = std::move(proj_face_vertices); }
    // Not derived from an array: setExp() leaves this count as it was. The type is unsigned, so
    // passing -1 stores 18446744073709551615.
    uint64_t expNum() const { return expNum_; }
    void setExpNum(uint64_t expNum) { expNum_ = expNum; }
    uint64_t rawExpNum() const { return rawExpNum_; }
    void setRawExpNum(uint64_t rawExpNum) { rawExpNum_ = rawExpNum; }
    // Unsigned 64-bit, where face_kit_vertex_num is signed 32-bit; check the range before copying
    // from here to there, as values above 2147483647 do not fit.
    uint64_t facekitVertexNum() const { return facekitVertexNum_; }
    void setFacekitVertexNum(uint64_t facekitVertexNum) { facekitVertexNum_ = facekitVertexNum; }
    const NimboArray& exp_AIFace() const { return exp_AIFace_; }
    void setExp_AIFace(NimboArray exp_AIFace) { exp_AIFace_ = std::move(exp_AIFace); }
    const NimboArray& raw_exp() const { return raw_exp_; }
    void setRaw_exp(NimboArray raw_exp) { raw_exp_ = std::move(raw_exp); }
    const NimboArray& facekitVertices() const { return facekitVertices_; }
    void setFacekitVertices(NimboArray facekitVertices) { facekitVertices_ = std::move(facekitVertices); }

    // No AI back end is attached to this library: null, whatever the record.
    static std::shared_ptr<Nimbo3DMMFeature> initWithRawInfo(const void* rawInfo);
    static std::shared_ptr<Nimbo3DMMFeature> initWithFace3DMMInfo(const void* face3DMMInfo);
    static std::shared_ptr<Nimbo3DMMFeature> initWithVQAIFace3DResult(const void* face3DResult);
    // No AI back end is attached to this library: null.
    const void* convertToRawInfo() const;
    const void* convertToFace3DMMInfo() const;
    const void* convertToVQAIFace3DResult() const;

private:
    // The scalar members carry initialisers because without them a default-initialised feature
    // would hold indeterminate values.
    int32_t trace_id_ = 0;
    bool is_kissing_ = false;
    // Has no initialiser here, so its starting value comes from the default of its own type.
    SCNMatrix4 trans_matrix_;
    SCNMatrix4 transform_;
    SCNVector3 euler_;
    CGPoint translate_;
    float scale_ = 0.0f;
    float point_scale_ = 0.0f;
    NimboArray exp_;
    int32_t face_kit_vertex_num_ = 0;
    NimboArray face_kit_vertices_;
    NimboArray proj_face_vertices_;
    uint64_t expNum_ = 0;
    uint64_t rawExpNum_ = 0;
    uint64_t facekitVertexNum_ = 0;
    NimboArray exp_AIFace_;
    NimboArray raw_exp_;
    NimboArray facekitVertices_;
};

#endif  // TEMPLATE_FACADE_NIMBO_3DMM_FEATURE_H_
