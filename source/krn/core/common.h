#ifndef KRN_CORE_COMMON_H_
#define KRN_CORE_COMMON_H_

#include <map>
#include <string>
#include <vector>

namespace krni {

// Enumerations are plain ints underneath: models and callers may carry values
// that have no name here, and those must survive a round trip.

enum DeviceType : int {
    DEVICE_NAIVE  = 0x0000,
    DEVICE_ARM    = 0x0020,
    DEVICE_OPENCL = 0x1000,
    DEVICE_METAL  = 0x1010,
    DEVICE_RKNPU  = 0x1060,
    // Short names used throughout the engine.
    NAIVE  = DEVICE_NAIVE,
    ARM    = DEVICE_ARM,
    OPENCL = DEVICE_OPENCL,
    METAL  = DEVICE_METAL,
    RKNPU  = DEVICE_RKNPU,
};

enum DataType : int {
    DATA_TYPE_AUTO  = -1,
    DATA_TYPE_FLOAT = 0,
    DATA_TYPE_HALF  = 1,
    DATA_TYPE_INT8  = 2,
    DATA_TYPE_INT32 = 3,
    DATA_TYPE_BFP16 = 4,
    DATA_TYPE_INT64 = 5,
};

enum DataFormat : int {
    DATA_FORMAT_AUTO   = -1,
    DATA_FORMAT_NCHW   = 0,
    DATA_FORMAT_NHWC   = 1,
    DATA_FORMAT_NHWC4  = 2,
    DATA_FORMAT_NC4HW4 = 4,
    DATA_FORMAT_NC8HW8 = 5,
    DATA_FORMAT_NCDHW  = 7,
};

enum MatType : int {
    INVALID_MAT_TYPE    = -1,
    N8UC3               = 0x00,
    N8UC4               = 0x01,
    NGRAY               = 0x10,
    NNV21               = 0x11,
    NNV12               = 0x12,
    NCHW_FLOAT          = 0x20,
    NC_INT32            = 0x21,
    RESERVED_BFP16_TEST = 0x200,
    RESERVED_FP16_TEST  = 0x201,
    RESERVED_INT8_TEST  = 0x202,
};

enum ModelType : int {
    MODEL_TYPE_KRN       = 0x0001,
    MODEL_TYPE_CORVNETV3 = 0x0002,
    MODEL_TYPE_NCNN      = 0x0100,
    MODEL_TYPE_COREML    = 0x2000,
    MODEL_TYPE_HYPER     = 0x7000,
};

enum NetworkType : int {
    NETWORK_TYPE_AUTO    = -1,
    NETWORK_TYPE_DEFAULT = 0,
    NETWORK_TYPE_COREML  = 0x2000,
};

enum Precision : int {
    PRECISION_AUTO   = -1,
    PRECISION_NORMAL = 0,
    PRECISION_HIGH   = 1,
    PRECISION_LOW    = 2,
};

enum ShareMemoryMode : int {
    SHARE_MEMORY_MODE_DEFAULT         = 0,
    SHARE_MEMORY_MODE_SHARE_ONE_THREAD = 1,
    SHARE_MEMORY_MODE_SET_FROM_EXTERNAL = 2,
};

enum RuntimeMode : int {
    RUNTIME_MODE_NORMAL     = 0,
    RUNTIME_MODE_CONST_FOLD = 1,
};

enum BlobType : int {
    BLOB_INPUT  = 0,
    BLOB_OUTPUT = 1,
};

class Blob;

// Dimensions, outermost first (N, C, H, W, ...).
typedef std::vector<int> DimsVector;
typedef std::map<std::string, DimsVector> InputShapesMap;
typedef std::map<std::string, DataType> InputDataTypeMap;
typedef std::map<std::string, Blob*> BlobMap;

// What to load: the format and the strings its reader reads (for the own and
// second formats: description text, binary model, two cipher markers, an
// optional key and "ExtraConfig:" entries).
struct ModelConfig {
    ModelType model_type = MODEL_TYPE_CORVNETV3;
    std::vector<std::string> params;
};

// How to run a model.
struct NetworkConfig {
    DeviceType device_type            = DEVICE_ARM;
    int device_id                     = 0;
    DataFormat data_format            = DATA_FORMAT_AUTO;
    NetworkType network_type          = NETWORK_TYPE_AUTO;
    ShareMemoryMode share_memory_mode = SHARE_MEMORY_MODE_DEFAULT;
    std::vector<std::string> library_path;
    Precision precision               = PRECISION_AUTO;
    std::string cache_path;
    bool enable_tune_kernel           = false;
};

}  // namespace krni

#endif  // KRN_CORE_COMMON_H_
