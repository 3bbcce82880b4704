#ifndef PLATFORM_METAL_MTL_STANDIN_HOOKS_H_
#define PLATFORM_METAL_MTL_STANDIN_HOOKS_H_

// Test hooks of the GPU stand-in: settings a test may change for one scope
// (pipeline limits, the largest buffer, pipeline-build errors, private
// contents withheld), counters, and a dispatch recorder that is off unless a
// scope turns it on, so long runs and benchmarks do not grow it. Settings
// apply to objects made after the change: a pipeline keeps the limits it was
// built with.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/metal/mtl_standin_dispatch.h"
#include "platform/metal/mtl_types.h"

namespace mtl_standin {

// The platform's usual figures.
constexpr NSUInteger kDefaultThreadExecutionWidth = 32;
constexpr NSUInteger kDefaultMaxTotalThreadsPerThreadgroup = 1024;
constexpr NSUInteger kDefaultMaxBufferLength = NSUInteger(1) << 30;

struct Settings {
    NSUInteger thread_execution_width = kDefaultThreadExecutionWidth;
    NSUInteger max_total_threads_per_threadgroup = kDefaultMaxTotalThreadsPerThreadgroup;
    NSUInteger max_buffer_length = kDefaultMaxBufferLength;
    bool null_private_contents = false;
    // Function name -> localized description of the error its pipeline build reports.
    std::map<std::string, std::string> pipeline_errors;
};

// A copy of the settings in force.
Settings CurrentSettings();
// Whether private buffers answer null contents (read on every contents()).
bool NullPrivateContents();

// Changes settings for its own lifetime; the settings in force before come
// back when it goes. Scopes nest.
class ScopedSettings {
public:
    ScopedSettings();
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

    void SetThreadExecutionWidth(NSUInteger width);
    void SetMaxTotalThreadsPerThreadgroup(NSUInteger threads);
    void SetMaxBufferLength(NSUInteger length);
    // Building a pipeline for the function fails with this description.
    void SetPipelineBuildError(const std::string& function, const std::string& description);
    void SetNullPrivateContents(bool null_contents);

private:
    Settings saved_;
};

// Objects made and work done since the process started; always counted.
struct Counts {
    uint64_t pipelines = 0;  // compute pipelines built
    uint64_t encoders = 0;   // compute encoders handed out
    uint64_t commits = 0;    // command buffers committed
};
Counts CurrentCounts();
void CountPipeline();
void CountEncoder();
void CountCommit();

// Records every dispatch encoded while it lives (at dispatchThreadgroups, in
// encoding order, whether or not its buffer is later committed). One recorder
// at a time: a second one takes over until it goes.
class ScopedRecorder {
public:
    ScopedRecorder();
    ~ScopedRecorder();
    ScopedRecorder(const ScopedRecorder&) = delete;
    ScopedRecorder& operator=(const ScopedRecorder&) = delete;

    std::vector<Dispatch> dispatches() const;
    // Counts since the recorder began (or was last cleared).
    Counts counts() const;
    void Clear();

private:
    Counts start_;
    bool was_recording_ = false;
    std::vector<Dispatch> saved_;
};

// Called by the encoder: whether to build a record, and the record.
bool Recording();
void Record(const Dispatch& dispatch);

}  // namespace mtl_standin

#endif  // PLATFORM_METAL_MTL_STANDIN_HOOKS_H_
