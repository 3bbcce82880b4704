/*
 * Makes a uniquely named folder with mkdtemp, writes raw bytes into files there and deletes the
 * tree on destruction.
 */
#include "support/scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace nimbo_test {

ScratchDir::ScratchDir() {
    std::string pattern = ::testing::TempDir() + "/nimbo_scratch_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern is the real path once it succeeds; on
    // failure path_ stays empty and the destructor removes nothing.
    if (mkdtemp(&pattern[0])) {
        path_ = pattern;
    } else {
        ADD_FAILURE() << "cannot make a scratch folder";
    }
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) {
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string ScratchDir::Write(const std::string& name, const std::string& bytes) const {
    const std::string path = File(name);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace nimbo_test
