/*
 * Sets up, configures, resets and tears down the face object; the per-frame methods it serves are
 * defined elsewhere in the class. SetupWithModel resolves the model directories, then loads the
 * detector pipeline, the alignment handle and the 3D handle in that order. Tracked faces borrow
 * both handles, so the code here drops the faces before it destroys a handle. Calls that replace
 * or reset this state first let the running detection end and only then take sdk_mutex, because
 * that detection needs the mutex to finish its merge.
 */
#include "sdk/detectors/jxkrn_face_sdk.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

#include "sdk/detectors/face_alignmenter.h"
#include "sdk/detectors/face_detect_result.h"
#include "sdk/detectors/face_library_calls.h"
#include "sdk/detectors/face_unit_pipeline.h"
#include "sdk/foundation/ai_keys.h"
#include "sdk/foundation/key_point_log.h"
#include "sdk/foundation/memory_stats.h"
#include "sdk/foundation/path_utils.h"
#include "sdk/foundation/report_keys.h"
#include "sdk/foundation/sdk_log.h"
#include "sdk/foundation/task_queue.h"

namespace vqailib {

namespace {

// Model level word -> alignment configuration file, walked in key order.
const std::map<std::string, std::string>& FaceSdkLevelTable() {
    // Key order decides the fallback search in SetupWithModel: the dense file ("high") is tried
    // first, then the small sparse one ("low"), then the small dense one ("middle"). The last two
    // keys repeat files already listed.
    static const std::map<std::string, std::string> table = {
        {"high", "config_dense.ini"},
        {"low", "config_sparse_small.ini"},
        {"middle", "config_dense_small.ini"},
        {"veryhigh", "config_dense.ini"},
        {"verylow", "config_sparse_small.ini"},
    };
    return table;
}

// An empty dir gives "/name", and back() is not called on it. An empty name gives dir with exactly
// one slash added if it lacks one, which SetupWithModel uses for the 3D directory.
std::string FaceSdkJoin(const std::string& dir, const std::string& name) {
    return (!dir.empty() && dir.back() == '/') ? dir + name : dir + "/" + name;
}

// Moves the mark to now, so successive calls time successive stages rather than the total since
// the start.
float FaceSdkMsSince(std::chrono::steady_clock::time_point* mark) {
    const auto now = std::chrono::steady_clock::now();
    const float ms = std::chrono::duration<float, std::milli>(now - *mark).count();
    *mark = now;
    return ms;
}

}  // namespace

// The match is exact and the keys are lower case, so a caller has to lower the word first. An
// empty level counts as unknown and gives the fallback.
std::string GetFaceAlignmentConfigName(const std::string& level, const std::string& fallback) {
    const auto& table = FaceSdkLevelTable();
    const auto it = table.find(level);
    return it == table.end() ? fallback : it->second;
}

std::string GetFaceAlignmentConfigName(const std::string& level) {
    return GetFaceAlignmentConfigName(level, "config_dense.ini");
}

// Loads no model: the factory is only stored, and until SetupWithModel runs the pipeline and both
// handles are null, which the frame methods check for.
JXKRNFaceSDK::JXKRNFaceSDK(SDKDeviceConfig* config)
    : AIInterface(config),
      track_queue(new TaskQueue("vq.face.track", 1)),
      detect_queue(new TaskQueue("vq.face.detect", 1)),
      pipeline_factory([] { return std::unique_ptr<FaceUnitPipeline>(new FaceUnitPipeline()); }) {
    ResetSDKParam();
    event_name_ = kEventFace;
    max_tracked_faces.exchange(5);
}

JXKRNFaceSDK::~JXKRNFaceSDK() {
    VQ_LOGI("~JXKRNFaceSDK\n");
    // Set before anything is torn down: a detection that starts from here on
    // does nothing, and none waits any more.
    stopping.store(true);
    if (detect_queue) detect_queue->CancelAllWaitingTasks();
    // The queues go before the mutex is taken. A detection task locks sdk_mutex to merge, so
    // waiting for it with the mutex held would deadlock.
    track_queue.reset();
    detect_queue.reset();
    std::lock_guard<std::mutex> lock(sdk_mutex);
    // The faces were built on the raw handles, so they are released before the handles are
    // destroyed.
    tracked_faces.clear();
    pipeline.reset();
    if (alignment_handle != nullptr) FaceLibraries().align_destroy(alignment_handle);
    alignment_handle = nullptr;
    if (face3d_handle != nullptr) FaceLibraries().face3d_destroy(face3d_handle);
    face3d_handle = nullptr;
}

// Assigns into the existing block, so a pointer from GetSDKParam stays valid. With the frame
// counter at 0 the next adaptive check asks for a detection; detect_interval keeps its value.
void JXKRNFaceSDK::ResetSDKParam() {
    const JXFaceSDKParam defaults;
    const int enable_3d = param.enable_3d;
    const int max_face_count = param.max_face_count;
    param = defaults;
    param.enable_3d = enable_3d;
    param.max_face_count = max_face_count;
    frame_counter = 0;
}

// Cancelling first leaves only the running task to wait for. Call it without sdk_mutex, which that
// task may still need.
void JXKRNFaceSDK::SettleDetections() {
    if (!detect_queue) return;
    detect_queue->CancelAllWaitingTasks();
    detect_queue->WaitCurrentTasksFinished();
}

// Each -10 exit comes before anything loaded is touched, so a bad path leaves earlier models and
// faces working. A -1000 exit comes after the faces and the old pipeline are gone.
int JXKRNFaceSDK::SetupWithModel(const SDKModelConfig& config) {
    std::string face_root = config.GetPathForKey("face-root", config.GetRootPath(true));
    if (face_root.empty()) return -10;

    // The last part of the root may name the level. "models/High" gives level "high" and the
    // search continues in the parent directory; "models/face" is no level, so level is cleared and
    // the root becomes "models/face/".
    std::string level = GetFilePathLastCompoment(face_root);
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(level.begin(), level.end(), level.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (FaceSdkLevelTable().count(level) != 0) {
        face_root = StringByDeleteLastPathCompoment(face_root, true);
    } else {
        level.clear();
        if (face_root.back() != '/') face_root += "/";
    }

    const std::string detector_dir = config.GetPathForKey("face-detector", face_root, "face-detection-v600");
    const std::string alignment_dir = config.GetPathForKey("face-alignment", face_root, "face-alignment-v390");
    const std::string face3d_dir = config.GetPathForKey("face-3d", face_root, "Obex3DMM.bundle");

    // An empty level resolves to config_dense.ini here, which is why it is then named "high".
    if (FileExist(FaceSdkJoin(alignment_dir, GetFaceAlignmentConfigName(level)).c_str())) {
        if (level.empty()) level = "high";
    } else {
        bool found = false;
        // Takes the first level whose file exists, not the nearest in quality: for "middle"
        // without its file, "high" is tried before "low".
        for (const auto& entry : FaceSdkLevelTable()) {
            if (entry.first == level) continue;
            if (FileExist(FaceSdkJoin(alignment_dir, entry.second).c_str())) {
                level = entry.first;
                found = true;
                break;
            }
        }
        if (!found) {
            LogKeyPoint(-2, "[Face] MODEL NOT EXIST:%s", face_root.c_str());
            return -10;
        }
    }
    LogKeyPoint(0, "[FML] face model level = %s\n", level.c_str());
    if (detector_dir.empty() || alignment_dir.empty() || face3d_dir.empty()) return -10;
    memory::GetFreeMBytes(50);

    // A detection still running would use the pipeline replaced below; it
    // merges under the SDK mutex, so it must end before that is taken.
    SettleDetections();
    std::lock_guard<std::mutex> lock(sdk_mutex);
    const std::string config_name = GetFaceAlignmentConfigName(level);
    VQ_LOGI("[FML] face alignment config file = %s\n", config_name.c_str());
    auto mark = std::chrono::steady_clock::now();

    // The faces borrow the handles that are about to be replaced.
    tracked_faces.clear();
    // The old pipeline is freed before the new one is made, so the two are not held at once.
    pipeline.reset();
    pipeline = pipeline_factory();
    if (!pipeline || pipeline->Setup(detector_dir, "config.ini") != 0) return -1000;
    ReportSetupModelCost(kSetupFaceDetectModelKey, FaceSdkMsSince(&mark));

    if (alignment_handle != nullptr) FaceLibraries().align_destroy(alignment_handle);
    // Overwrites the destroyed pointer at once, with null when creation fails, so later null
    // checks hold and the old handle is not destroyed twice.
    alignment_handle = VQCreateFaceAlignmentHandle(alignment_dir, config_name);
    if (alignment_handle != nullptr) ReportSetupModelCost(kSetupFaceAlignmentModelKey, FaceSdkMsSince(&mark));

    if (face3d_handle != nullptr) FaceLibraries().face3d_destroy(face3d_handle);
    face3d_handle = VQCreateFace3dHandle(FaceSdkJoin(face3d_dir, ""));
    if (face3d_handle != nullptr) {
        ReportSetupModelCost(kSetupFace3DModelKey, FaceSdkMsSince(&mark));
        // Keeps the stored strength equal to what the new handle is given; otherwise the equality
        // check in SetFace3dSmoothStrength could skip a needed call.
        smooth_strength = 0.0f;
        FaceLibraries().face3d_config_smooth(face3d_handle, 0.0f, 10, VQFace3DSmoothPose);
    }
    // Checked after both loads, so a failed alignment load does not keep the 3D model from
    // loading.
    if (alignment_handle == nullptr || face3d_handle == nullptr) return -1000;
    printJXFaceAlignmentInfo();
    printFace3dmmLibInfo(face3d_handle);
    return 0;
}

void JXKRNFaceSDK::printJXFaceAlignmentInfo() {
    const char* version = FaceLibraries().align_version();
    // Passing a null pointer to %s is undefined, hence the empty string.
    LogKeyPoint(-1, "[face] face alignment sdk version = %s\n", version != nullptr ? version : "");
}

void JXKRNFaceSDK::printFace3dmmLibInfo(void* face3d_handle) {
    std::string version;
    FaceLibraries().face3d_version(face3d_handle, version);
    LogKeyPoint(-1, "[face] face 3dmm sdk version = %s\n", version.c_str());
}

void JXKRNFaceSDK::SetFaceTrackRefineEnable(bool enable) {
    std::lock_guard<std::mutex> lock(sdk_mutex);
    if (enable == refine_enable) return;
    refine_enable = enable;
    if (alignment_handle != nullptr) FaceLibraries().align_set_mode(alignment_handle, enable ? 2 : 1);
}

// Call it after SetupWithModel: loading the 3D handle puts the strength back to 0.
void JXKRNFaceSDK::SetFace3dSmoothStrength(float strength) {
    std::lock_guard<std::mutex> lock(sdk_mutex);
    if (strength == smooth_strength) return;  // NaN never compares equal
    smooth_strength = strength;
    if (face3d_handle != nullptr) FaceLibraries().face3d_config_smooth(face3d_handle, strength, 10, VQFace3DSmoothPose);
}

int JXKRNFaceSDK::SetBlendShapeNamesEnum(const std::vector<int>& indices) {
    std::lock_guard<std::mutex> lock(sdk_mutex);
    if (face3d_handle == nullptr) return -1;
    // The selection goes to the current handle and is not stored here, so a handle made by a later
    // SetupWithModel does not receive it from this object.
    return FaceLibraries().face3d_names_enum(face3d_handle, indices);
}

int JXKRNFaceSDK::SetBlendShapeNamesStr(const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> lock(sdk_mutex);
    if (face3d_handle == nullptr) return -1;
    return FaceLibraries().face3d_names_str(face3d_handle, names);
}

int JXKRNFaceSDK::Forward(const std::map<std::string, void*>& inputs, const std::map<std::string, void*>& outputs,
                          int flags) {
    if (inputs.empty() || outputs.empty()) return -101;
    const auto in = inputs.find(kForwardInputKeyImage);
    const auto out = outputs.find(kForwardOutputKeyDefault);
    // The fallback is the first entry in key order. The casts below are unchecked, so the caller
    // must supply the right types; null pointers end as -101 in ProcessData.
    void* image = in != inputs.end() ? in->second : inputs.begin()->second;
    void* result = out != outputs.end() ? out->second : outputs.begin()->second;
    return ProcessData(static_cast<VQImageData*>(image), static_cast<FaceDetectResult*>(result), flags);
}

int JXKRNFaceSDK::CleanupModelData() { return 0; }

int JXKRNFaceSDK::ClearCachedData() {
    // Without this, a detection already running could merge its old rectangles after the reset and
    // bring faces back.
    SettleDetections();
    std::lock_guard<std::mutex> lock(sdk_mutex);
    return ResetJXFaceHandle() ? 0 : -20;
}

// Tries both library resets even if the first fails, then clears the frame state whatever they
// returned.
bool JXKRNFaceSDK::ResetJXFaceHandle() {
    int align_ret = 0;
    int face3d_ret = 0;
    if (alignment_handle != nullptr) align_ret = FaceLibraries().align_reset(alignment_handle);
    if (face3d_handle != nullptr) face3d_ret = FaceLibraries().face3d_reset(face3d_handle);
    tracked_faces.clear();
    // Arms the synchronous first detection again. Trace ids can restart from 1 because no tracked
    // face is left to hold one.
    first_frame = true;
    frame_counter = 0;
    last_orientation = VQ_ORIENTATION_UNKNOWN;
    trace_id_counter = 0;
    return align_ret == 0 && face3d_ret == 0;
}

void JXKRNFaceSDK::SetPipelineFactory(PipelineFactory factory) {
    std::lock_guard<std::mutex> lock(sdk_mutex);
    pipeline_factory = std::move(factory);
}

void JXKRNFaceSDK::SetTraceIdCounterForTesting(int value) {
    std::lock_guard<std::mutex> lock(sdk_mutex);
    trace_id_counter = value;
}

size_t JXKRNFaceSDK::GetTrackedFaceCount() {
    std::lock_guard<std::mutex> lock(sdk_mutex);
    return tracked_faces.size();
}

JXKRNFaceSDK* CreateStillImageFaceDetecter(const std::string& root) {
    SDKDeviceConfig device;
    device.device_name = "CPU";
    // Owned here so that a failed set-up frees the object; release() hands it to the caller on
    // success.
    std::unique_ptr<JXKRNFaceSDK> sdk(new JXKRNFaceSDK(&device));
    SDKModelConfig config;
    config.map["root-path"] = root;
    const int ret = sdk->SetupWithModel(config);
    if (ret != 0) {
        VQ_LOGE("[face] model setup failed %i", ret);
        return nullptr;
    }
    JXFaceSDKParam* p = sdk->GetSDKParam();
    // Together these settings make each image stand alone: detection runs inside the call, so its
    // rectangles are merged before alignment, and faces are aligned from rectangles rather than
    // earlier landmarks. With adaptive_interval off, max_detect_interval is not consulted.
    p->align_by_detect = true;
    p->adaptive_interval = false;
    p->sync_detect = true;
    p->build_perspective = true;
    p->merge_mode_2 = false;
    p->sync_detect_first_frame = true;
    p->max_detect_interval = 1;
    p->expression_level = 1;
    p->mesh_type = 1;
    p->deep_fitting = false;
    return sdk.release();
}

}  // namespace vqailib
