#ifndef KRN_UTILS_EXCLUSIVE_FILE_H_
#define KRN_UTILS_EXCLUSIVE_FILE_H_

#include <string>

namespace krni {

// Handle of an interprocess shared mutex.
struct shared_mutex_struct {
    void* handle = nullptr;
};

// Not supported on this system: throws std::runtime_error
// "Shared mutex is not supported on current system".
shared_mutex_struct shared_mutex_init(const char* name);
int shared_mutex_close(shared_mutex_struct mutex);
void shared_mutex_lock(shared_mutex_struct* mutex);
void shared_mutex_unlock(shared_mutex_struct* mutex);

// Guard for producing a file once: construct, Ready(), produce the file when
// not ready, destroy (which creates the "<path>~" marker of completion). One
// guard exists per process at a time. It relies on the interprocess shared
// mutex, so construction throws on this system.
class ExclFile {
public:
    explicit ExclFile(std::string path);
    ~ExclFile();

    ExclFile(const ExclFile&) = delete;
    ExclFile& operator=(const ExclFile&) = delete;

    // True when both the file and its marker exist; otherwise the caller is to
    // produce the file now.
    bool Ready();
    bool IsLockFileExists();
    bool IsFileExists();

private:
    std::string file_path;
    std::string lock_path;
    bool create_lock_file = false;
};

}  // namespace krni

#endif  // KRN_UTILS_EXCLUSIVE_FILE_H_
