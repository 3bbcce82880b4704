/*
 * Checks that the file readers accept regular files up to an inclusive byte limit and refuse
 * pipes, directories and missing paths.
 */
#include "krn/utils/file_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/scratch_dir.h"

namespace krni {
namespace {

TEST(FileUtilsTest, ReadsRegularFilesWithinTheLimitOnly) {
    nimbo_test::ScratchDir dir;
    // The explicit length keeps the bytes after the embedded NUL; a plain literal would stop at
    // "ab" and hide a reader that treats content as a C string.
    const std::string file = dir.Write("model.bin", std::string("ab\0cd", 5));
    const std::string empty = dir.Write("empty.bin", "");
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);

    std::string content = "kept";
    EXPECT_EQ(ReadRegularFile(file, 5, &content), FileReadResult::kOk);
    EXPECT_EQ(content, std::string("ab\0cd", 5));
    EXPECT_EQ(ReadRegularFile(empty, 0, &content), FileReadResult::kOk);
    EXPECT_EQ(content, "");

    content = "kept";
    // A FIFO must be refused without waiting for a writer.
    for (const std::string& path : {dir.File("pipe"), dir.Path(), dir.File("missing"), std::string()}) {
        EXPECT_EQ(ReadRegularFile(path, 1 << 20, &content), FileReadResult::kUnavailable) << path;
        EXPECT_EQ(OpenRegularFileForReading(path), nullptr) << path;
    }
    // Five bytes against a limit of 4 is a refusal, not a truncated read, and the caller's string
    // stays as it was.
    EXPECT_EQ(ReadRegularFile(file, 4, &content), FileReadResult::kUnavailable);
    EXPECT_EQ(content, "kept");
}

}  // namespace
}  // namespace krni
