/*
 * Holds the process-wide test controls in one HookState: the settings, the recorded dispatches and
 * the event counters. The mutex guards the settings and the recorded list, while the flags and
 * counters are atomics that can be read without it. ScopedSettings and ScopedRecorder save the
 * current state when made and put it back when destroyed, so nested scopes must end in reverse
 * order. The functions that read a Binding's data are here too.
 */
#include "platform/metal/mtl_standin_hooks.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/metal/mtl_buffer.h"

namespace mtl_standin {

namespace {

// Never destroyed: buffers and pipelines may be made and used by objects that
// die at exit in any order.
struct HookState {
    std::mutex mutex;
    Settings settings;
    // Repeats the field of the same name in settings so that it can be read without the mutex;
    // Apply keeps the two in step.
    std::atomic<bool> null_private_contents{false};
    std::atomic<bool> recording{false};
    std::vector<Dispatch> dispatches;
    std::atomic<uint64_t> pipelines{0};
    std::atomic<uint64_t> encoders{0};
    std::atomic<uint64_t> commits{0};
};

HookState& State() {
    static HookState* state = new HookState;
    return *state;
}

// The one place that replaces the settings, so the atomic flag is updated along with them.
void Apply(const Settings& settings) {
    HookState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.settings = settings;
    state.null_private_contents = settings.null_private_contents;
}

// Edits a copy with no lock held. CurrentSettings and Apply each take the mutex, which is not
// recursive, so holding it across them would deadlock.
template <typename Edit>
void Update(Edit edit) {
    Settings settings = CurrentSettings();
    edit(settings);
    Apply(settings);
}

}  // namespace

std::vector<unsigned char> Binding::Data() const {
    if (!buffer) {
        return bytes;
    }
    // Also protects the unsigned subtraction below from wrapping. With length 16, offset 12 gives
    // 4 bytes and offset 16 gives none.
    if (offset >= buffer->length()) {
        return {};
    }
    const unsigned char* start = BufferStorage(*buffer) + offset;
    return std::vector<unsigned char>(start, start + (buffer->length() - offset));
}

std::vector<int32_t> Binding::Words() const {
    const std::vector<unsigned char> data = Data();
    std::vector<int32_t> words(data.size() / sizeof(int32_t));
    if (!words.empty()) {
        // Copying avoids reading the bytes through an int32_t pointer. Ten bytes make two words,
        // so 8 bytes are copied.
        std::memcpy(words.data(), data.data(), words.size() * sizeof(int32_t));
    }
    return words;
}

Settings CurrentSettings() {
    HookState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.settings;
}

bool NullPrivateContents() {
    return State().null_private_contents.load(std::memory_order_relaxed);
}

ScopedSettings::ScopedSettings() : saved_(CurrentSettings()) {}

ScopedSettings::~ScopedSettings() {
    // Puts back the whole saved copy, so forced pipeline errors added in this scope go as well.
    Apply(saved_);
}

void ScopedSettings::SetThreadExecutionWidth(NSUInteger width) {
    Update([width](Settings& s) { s.thread_execution_width = width; });
}

void ScopedSettings::SetMaxTotalThreadsPerThreadgroup(NSUInteger threads) {
    Update([threads](Settings& s) { s.max_total_threads_per_threadgroup = threads; });
}

void ScopedSettings::SetMaxBufferLength(NSUInteger length) {
    Update([length](Settings& s) { s.max_buffer_length = length; });
}

void ScopedSettings::SetPipelineBuildError(const std::string& function, const std::string& description) {
    // Capturing by reference is enough, since Update runs the edit before it returns.
    Update([&](Settings& s) { s.pipeline_errors[function] = description; });
}

void ScopedSettings::SetNullPrivateContents(bool null_contents) {
    Update([null_contents](Settings& s) { s.null_private_contents = null_contents; });
}

// Takes no lock, which lets Clear call it while holding the mutex. The three values are loaded one
// by one, not as a single snapshot.
Counts CurrentCounts() {
    HookState& state = State();
    Counts counts;
    counts.pipelines = state.pipelines.load();
    counts.encoders = state.encoders.load();
    counts.commits = state.commits.load();
    return counts;
}

void CountPipeline() {
    ++State().pipelines;
}

void CountEncoder() {
    ++State().encoders;
}

void CountCommit() {
    ++State().commits;
}

ScopedRecorder::ScopedRecorder() : start_(CurrentCounts()) {
    HookState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Remembers whether an outer recorder was on, so that ending this one does not switch the
    // outer one off.
    was_recording_ = state.recording.exchange(true);
    saved_ = std::move(state.dispatches);
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    state.dispatches.clear();
}

ScopedRecorder::~ScopedRecorder() {
    HookState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The outer recorder gets its own list back; dispatches recorded in this scope are not added
    // to it.
    state.dispatches = std::move(saved_);
    state.recording = was_recording_;
}

std::vector<Dispatch> ScopedRecorder::dispatches() const {
    HookState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.dispatches;
}

Counts ScopedRecorder::counts() const {
    const Counts now = CurrentCounts();
    Counts since;
    // The counters run for the whole process, so a scope's share is a difference: 5 at the start
    // and 8 now give 3.
    since.pipelines = now.pipelines - start_.pipelines;
    since.encoders = now.encoders - start_.encoders;
    since.commits = now.commits - start_.commits;
    return since;
}

void ScopedRecorder::Clear() {
    HookState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.dispatches.clear();
    // Moves the baseline as well, so counts() restarts from zero together with the list.
    start_ = CurrentCounts();
}

bool Recording() {
    return State().recording.load(std::memory_order_relaxed);
}

void Record(const Dispatch& dispatch) {
    HookState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Tested again under the lock, because the recorder may have ended since the caller asked
    // Recording().
    if (state.recording) {
        state.dispatches.push_back(dispatch);
    }
}

}  // namespace mtl_standin
