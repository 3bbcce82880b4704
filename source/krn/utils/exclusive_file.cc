/*
 * Serialises guards within the process by a mutex held from construction to destruction, and
 * treats a file as done when both it and its "~" marker open. Here shared_mutex_init throws, so
 * the constructor releases the mutex and passes the exception on.
 */
#include "krn/utils/exclusive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

namespace krni {

namespace {

std::mutex& ProcessMutex() {
    static std::mutex mutex;
    return mutex;
}

// A path exists when it opens for reading and writing; nothing is created.
bool PathExists(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

}  // namespace

shared_mutex_struct shared_mutex_init(const char* name) {
    throw std::runtime_error("Shared mutex is not supported on current system");
}

int shared_mutex_close(shared_mutex_struct mutex) {
    return 0;
}

void shared_mutex_lock(shared_mutex_struct* mutex) {}

void shared_mutex_unlock(shared_mutex_struct* mutex) {}

ExclFile::ExclFile(std::string path) : file_path(path), lock_path(path + "~") {
    ProcessMutex().lock();
    try {
        shared_mutex_init(lock_path.c_str());
    } catch (...) {
        // No guard exists: the next one must not block.
        ProcessMutex().unlock();
        throw;
    }
}

ExclFile::~ExclFile() {
    if (create_lock_file) {
        const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT, 0666);
        if (fd >= 0) {
            close(fd);
        }
    }
    ProcessMutex().unlock();
}

bool ExclFile::Ready() {
    if (IsLockFileExists() && IsFileExists()) {
        return true;
    }
    // Either file missing is enough to ask for production again; the flag makes the destructor
    // create the marker.
    create_lock_file = true;
    return false;
}

bool ExclFile::IsLockFileExists() {
    return PathExists(lock_path);
}

bool ExclFile::IsFileExists() {
    return PathExists(file_path);
}

}  // namespace krni
