#ifndef NIMBO_TESTS_SUPPORT_SCRATCH_DIR_H_
#define NIMBO_TESTS_SUPPORT_SCRATCH_DIR_H_

#include <string>

namespace nimbo_test {

// A fresh folder under the test temp dir, removed with everything in it when
// the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The folder, without a trailing '/'.
    const std::string& Path() const { return path_; }
    // Path of name inside the folder.
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Writes bytes to name inside the folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

}  // namespace nimbo_test

#endif
