/*
 * Declares the agent-type names as constant pointers to constant text, so neither the pointer nor
 * the characters can be changed through them. Comparing two of them with == compares addresses,
 * not text; compare through std::string or strcmp instead.
 */
#ifndef TEMPLATE_FACADE_NIMBO_AGENT_TYPE_H_
#define TEMPLATE_FACADE_NIMBO_AGENT_TYPE_H_

// Names of AI agent types.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboAgentType_FACE_AGENT;
// A const object at namespace scope has internal linkage unless declared extern, so the source
// that defines these must include this header or repeat extern, or their users fail to link.
extern const char* const NimboAgentType_TRACK_AGENT;
extern const char* const NimboAgentType_VORTA_FACE_AGENT;
extern const char* const NimboAgentType_HAND_AGENT;
extern const char* const NimboAgentType_BODY_AGENT;
extern const char* const NimboAgentType_CAT_AGENT;
extern const char* const NimboAgentType_SMILE_AGENT;
extern const char* const NimboAgentType_EMOTION_AGENT;
extern const char* const NimboAgentType_BG_SEG_AGENT;
extern const char* const NimboAgentType_HEAD_SEG_AGENT;
extern const char* const NimboAgentType_HAIR_SEG_AGENT;
extern const char* const NimboAgentType_DEPTH_AGENT;
extern const char* const NimboAgentType_DEPTH_RELATIVE_AGENT;
extern const char* const NimboAgentType_FACE_CLASSIFY_AGENT;
extern const char* const NimboAgentType_CUSTOM_SEG_AGENT;
extern const char* const NimboAgentType_SKY_SEG_AGENT;
extern const char* const NimboAgentType_THREE_D_MM_AGENT;
extern const char* const NimboAgentType_THREE_D_MM_AGENT_V2;
extern const char* const NimboAgentType_AR_AGENT;
extern const char* const NimboAgentType_BRIGHTNESS_AGENT;
extern const char* const NimboAgentType_ORV_3D_AGENT;
extern const char* const NimboAgentType_GROUND_SEG_AGENT;
extern const char* const NimboAgentType_MOTION_FACE_AGENT;
extern const char* const NimboAgentType_MOTION_BODY_AGENT;
extern const char* const NimboAgentType_MOTION_MESH_NET_AGENT;
extern const char* const NimboAgentType_ESTIMATION_AGENT;
// The one name in this list without AGENT in it, so a search for that word misses it.
extern const char* const NimboAgentType_KRN_GPU_BUNDLE;
extern const char* const NimboAgentType_BODY3D_POINT_AGENT;
extern const char* const NimboAgentType_LANDMARK_AGENT;
extern const char* const NimboAgentType_PIC_ENHANCE_AGENT;
extern const char* const NimboAgentType_REALTIME_PIC_ENHANCE_AGENT;
extern const char* const NimboAgentType_WATERMARK_AGENT;
extern const char* const NimboAgentType_EMOTION_SCORE_AGENT;
// The doubled AGENT is part of the exported symbol; renaming it breaks hosts that already refer to
// it.
extern const char* const NimboAgentType_PIC_QUALITY_AGENT_AGENT;
extern const char* const NimboAgentType_SCENE_CLASSIFY_AGENT;
// A name added to this list also needs a definition, since a declaration alone compiles but fails
// to link once used.
extern const char* const NimboAgentType_FACE_STATIC_FEATURE_AGENT;

#endif  // TEMPLATE_FACADE_NIMBO_AGENT_TYPE_H_
