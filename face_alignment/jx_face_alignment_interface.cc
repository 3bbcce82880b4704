/*
 * Builds, frees and queries the handles of the flat interface, going from files on disk to a ready
 * set of networks. Creation runs one way: the configuration file becomes a key=value map, the map
 * names the network files, ReadNetwork gathers their descriptions and models, and JXFaceAlignment
 * is initialised from both. The first non-zero code ends the chain and is returned as it is. The
 * mutex defined here is the one JXGuardedCall takes for the tracking functions too.
 */
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "face_alignment/jx_description_cipher.h"
#include "face_alignment/jx_face_alignment_handle.h"

#ifndef NIMBO_ALIGNMENT_KEY_TOKENS
#error "NIMBO_ALIGNMENT_KEY_TOKENS must be defined by the build"
#endif
#ifndef NIMBO_ALIGNMENT_KEY_MARKER
#error "NIMBO_ALIGNMENT_KEY_MARKER must be defined by the build"
#endif

// Not recursive: a body run by JXGuardedCall must not call another locking function of the
// interface, since its own thread already holds the mutex.
std::mutex g_jx_face_alignment_mutex;

namespace {

// The token list the description key is chosen from (see SelectKeyWords).
const std::string g_jx_key_tokens = NIMBO_ALIGNMENT_KEY_TOKENS;
const std::string g_jx_key_marker = NIMBO_ALIGNMENT_KEY_MARKER;

constexpr int kFileMissing = -10;
constexpr int kFileEmpty = -12;
constexpr int kNullHandle = -99;
// Spelled out because __func__ inside CreateHandle would log that helper's name instead of the
// public function's.
constexpr const char* kCreateFunction = "jx_face_alignment_create_handle";

using ConfigMap = std::map<std::string, std::string>;

// A missing key and an empty value both give "", which ReadFile turns into -10 when a file name
// was wanted.
std::string ConfigValue(const ConfigMap& config, const char* key) {
    auto it = config.find(key);
    return it == config.end() ? std::string() : it->second;
}

// directory + '/' + name, '\' turned into '/'; "" for an empty name, the name
// alone for an empty directory.
std::string JoinPath(const std::string& directory, const std::string& name) {
    if (name.empty()) {
        return std::string();
    }
    std::string path;
    if (directory.empty()) {
        path = name;
    } else if (directory.back() == '/') {
        path = directory + name;
    } else {
        path = directory + "/" + name;
    }
    // The directory part is converted too: "m\sub" and "net.bin" give "m/sub/net.bin".
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

// A configured name must stay inside the model directory.
bool LeavesDirectory(std::string name) {
    // The same conversion as in JoinPath, on a copy, so that "..\x" is judged as the path that
    // would be opened.
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    // Whole components are compared, not substrings. For "a/..", start 0 gives "a" and start 2
    // gives "..", so the name is refused; "a..b" is a single component and passes.
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) {
            slash = name.size();
        }
        if (name.compare(start, slash - start, "..") == 0) {
            return true;
        }
        start = slash + 1;
    }
    return false;
}

void LogMissingFile(const std::string& directory, const std::string& name) {
    JXLogLine('E', JX_LOG_COMPONENT, "ReadFile", "file [dirpath=%s, filename=%s] not exist\n", directory.c_str(),
              name.c_str());
}

// The whole of a regular file of the model directory: 0, -10 when it is not
// there, not a regular file, unreadable or outside the directory, -12 when it
// is empty.
int ReadFile(const std::string& directory, const std::string& name, std::string& out) {
    const std::string path = JoinPath(directory, name);
    struct stat info {};
    // The order matters: stat must have succeeded before st_mode means anything, and an empty name
    // ends the test before the file system is asked.
    if (path.empty() || LeavesDirectory(name) || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        LogMissingFile(directory, name);
        return kFileMissing;
    }
    // Opened at the end so that tellg gives the size in bytes; seekg goes back to the start before
    // the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        LogMissingFile(directory, name);
        return kFileMissing;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        LogMissingFile(directory, name);
        return kFileMissing;
    }
    if (size == 0) {
        JXLogLine('E', JX_LOG_COMPONENT, "ReadFile", "file [dirpath=%s, filename=%s] is empty\n", directory.c_str(),
                  name.c_str());
        return kFileEmpty;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    in.seekg(0);
    // A file that shrank after its size was taken gives a short read and is reported as missing,
    // so a partly filled buffer is not handed on.
    if (!in.read(&bytes[0], size) || in.gcount() != size) {
        LogMissingFile(directory, name);
        return kFileMissing;
    }
    // The caller's string changes only here; the failures above leave it as it was.
    out.swap(bytes);
    return 0;
}

// key=value lines: the key up to the first '=', not trimmed; the value with
// trailing blanks removed; lines without '=' or with nothing after it are
// skipped; a later key wins.
void ParseConfig(const std::string& text, ConfigMap& config) {
    config.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts: for "a=1", end becomes 3 and start 4, which
        // ends the loop.
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals + 1 == line.size()) {
            continue;
        }
        std::string value = line.substr(equals + 1);
        // "a.bin \r" becomes "a.bin", so files with CRLF line ends work. For a value of blanks
        // only, npos + 1 wraps to 0 and the whole value is erased; the key is then stored with "".
        // Leading blanks stay.
        value.erase(value.find_last_not_of(" \t\r\v\f") + 1);
        config[line.substr(0, equals)] = value;
    }
}

int LoadConfig(const std::string& directory, const std::string& name, ConfigMap& config) {
    std::string text;
    const int code = ReadFile(directory, name, text);
    if (code != 0) {
        return code;
    }
    ParseConfig(text, config);
    return 0;
}

// Reads the description (deciphered) and the model of one network.
int ReadNetwork(const std::string& directory, const ConfigMap& config, const std::string& network,
                const JXDescriptionKey& key, ConfigMap& descriptions, ConfigMap& models) {
    std::string bytes;
    int code = ReadFile(directory, ConfigValue(config, (network + "_proto").c_str()), bytes);
    if (code != 0) {
        return code;
    }
    // Stored before the next read because bytes is reused for the model.
    descriptions[network] = DecipherDescription(bytes, key);
    code = ReadFile(directory, ConfigValue(config, (network + "_model").c_str()), bytes);
    if (code != 0) {
        return code;
    }
    models[network] = std::move(bytes);
    return 0;
}

// Works on local objects until the end, so an early return or an exception frees whatever was
// built and leaves *out untouched.
int CreateHandle(jx_face_alignment_handle_t** out, const char* model_dir, const char* config_name) {
    if (out == nullptr) {
        JXLogLine('E', JX_LOG_COMPONENT, kCreateFunction, "null out handle\n");
        return kNullHandle;
    }
    if (model_dir == nullptr || config_name == nullptr) {
        JXLogLine('E', JX_LOG_COMPONENT, kCreateFunction, "null model directory or configuration name\n");
        return kFileMissing;
    }
    const std::string directory(model_dir);
    ConfigMap config;
    int code = LoadConfig(directory, config_name, config);
    if (code != 0) {
        return code;
    }
    JXDescriptionKey key{};
    if (SelectKeyWords(g_jx_key_tokens, g_jx_key_marker, key) != 0) {
        JXLogLine('E', JX_LOG_COMPONENT, kCreateFunction, "description key unavailable\n");
        return -1;
    }
    ConfigMap descriptions, models;
    for (const char* network : {"sparse", "sparse5p"}) {
        code = ReadNetwork(directory, config, network, key, descriptions, models);
        if (code != 0) {
            return code;
        }
    }
    // An exact match: "type=dense" followed by blanks matches after trimming, "type= dense" does
    // not and loads the sparse networks only.
    if (ConfigValue(config, "type") == "dense") {
        code = ReadNetwork(directory, config, "dense", key, descriptions, models);
        if (code != 0) {
            return code;
        }
    }
    auto handle = std::make_unique<jx_face_alignment_handle_t>();
    handle->alignment = std::make_unique<JXFaceAlignment>(config);
    code = handle->alignment->Init(models, descriptions);
    // The unique_ptr still owns the handle here, so a failed Init destroys it; ownership passes to
    // the caller only through release below.
    if (code != 0) {
        return code;
    }
    *out = handle.release();
    return 0;
}

}  // namespace

// A null error stands for something thrown that is not a std::exception, so there is no message to
// print.
void JXReportException(const char* function, const std::exception* error) {
    JXLogLine('E', JX_LOG_COMPONENT, function, "exception: %s\n", error != nullptr ? error->what() : "unknown");
}

extern "C" {

const char* jx_face_alignment_get_version(void) {
    return "v3.9.0-nimbo.5";
}

int jx_face_alignment_create_handle(jx_face_alignment_handle_t** out, const char* model_dir, const char* config_name) {
    return JXGuardedCall(__func__, [&] { return CreateHandle(out, model_dir, config_name); });
}

void jx_face_alignment_destroy_handle(jx_face_alignment_handle_t* handle) {
    // Taking the lock lets a call already running on the handle finish before it is deleted. The
    // caller must not use the handle afterwards.
    JXGuardedCall(__func__, [&] {
        if (handle != nullptr) {
            if (handle->pose_estimator) {
                handle->pose_estimator->Uninit();
                handle->pose_estimator.reset();
            }
            delete handle;
        }
        return 0;
    });
}

int jx_face_alignment_get_face_shape_3d(jx_face_alignment_handle_t* handle, bool in_degrees, jx_face_shape_3d_t* result,
                                        float focal_length, float principal_x, float principal_y,
                                        jx_face_shape_t shape) {
    return JXGuardedCall(__func__, [&] {
        // Tested in this order because the estimator can only be looked up through a non-null
        // handle.
        if (handle == nullptr || !handle->pose_estimator) {
            return kNullHandle;
        }
        return ComputeFaceShape3D(in_degrees, result, focal_length, principal_x, principal_y, shape);
    });
}

}  // extern "C"
