/*
 * Dumps small blobs to text files in the temporary directory and checks the path, the contents and
 * the returned status. The output path is the prefix, a dash, the blob description and .txt, so
 * each test rebuilds that name to read the file or to show it was not created. Blobs are built
 * over local vectors through a raw pointer, which therefore have to outlive the dump.
 */
#include "krn/utils/blob_dump_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "krn/core/blob_int8.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"

namespace krni {
namespace {

// Binary mode keeps line ends as written. A file that cannot be opened reads as an empty string,
// so a comparison with expected text still fails.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

class BlobDumpTest : public ::testing::Test {
protected:
    // The files are not removed afterwards, so a new test needs a prefix of its own, above all
    // when it checks that no file exists.
    std::string Prefix(const std::string& name) { return ::testing::TempDir() + "/" + name; }
};

TEST_F(BlobDumpTest, DescriptionIsFileNameSafe) {
    BlobDesc desc;
    desc.name = "data/in:0";
    desc.dims = {1, 3, 8, 8};
    // Slash and colon both become underscores; a slash left in place would be taken as a directory
    // in the dump path.
    EXPECT_EQ(BlobDescToString(desc), "data_in_0-dims-1-3-8-8");

    desc.name = std::string(1200, 'a');
    // The name alone exceeds the limit, so the description is cut to 999 characters.
    EXPECT_EQ(BlobDescToString(desc).size(), 999u);
}

TEST_F(BlobDumpTest, HostFloatBlobIsWrittenOneValuePerLine) {
    std::vector<float> values = {0.5f, -1.0f};
    BlobDesc desc;
    desc.name = "name";
    desc.dims = {1, 2, 1, 1};
    // The first handle field is the host data pointer and the second is a byte offset of 0.
    Blob blob(desc, BlobHandle{values.data(), 0});
    ASSERT_EQ(DumpDeviceBlob(&blob, nullptr, Prefix("prefix")), KRN_OK);
    EXPECT_EQ(ReadFile(Prefix("prefix") + "-name-dims-1-2-1-1.txt"), "0.500000000\n-1.000000000\n");

    std::vector<int32_t> ints = {7, -3};
    desc.data_type = DATA_TYPE_INT32;
    Blob int_blob(desc, BlobHandle{ints.data(), 0});
    ASSERT_EQ(DumpDeviceBlob(&int_blob, nullptr, Prefix("ints")), KRN_OK);
    EXPECT_EQ(ReadFile(Prefix("ints") + "-name-dims-1-2-1-1.txt"), "7\n-3\n");
}

TEST_F(BlobDumpTest, Int8BlobIsWrittenAsFloats) {
    std::vector<int8_t> values = {4, -2};
    BlobDesc desc;
    desc.name = "q";
    desc.dims = {1, 2, 1, 1};
    BlobInt8 blob(desc, BlobHandle{values.data(), 0});
    IntScaleResource resource;
    float scale = 0.5f;
    // Four bytes hold one float, a single scale used for both channels: 4 x 0.5 = 2 and -2 x 0.5 =
    // -1. It has to be attached before the dump, which needs it to convert.
    resource.scale_handle = RawBuffer(4, reinterpret_cast<char*>(&scale));
    blob.SetIntResource(&resource);
    ASSERT_EQ(DumpDeviceBlob(&blob, nullptr, Prefix("int8")), KRN_OK);
    EXPECT_EQ(ReadFile(Prefix("int8") + "-q-dims-1-2-1-1.txt"), "2.000000000\n-1.000000000\n");
}

TEST_F(BlobDumpTest, UnsupportedTypesFailBeforeAFileIsCreated) {
    BlobDesc desc;
    desc.name = "h";
    desc.dims = {1, 2};
    for (DataType type : {DATA_TYPE_HALF, DATA_TYPE_BFP16, DATA_TYPE_INT64}) {
        desc.data_type = type;
        // Two 64-bit slots are large enough for two elements of each type in the loop.
        std::vector<int64_t> storage(2);
        Blob blob(desc, BlobHandle{storage.data(), 0});
        Status status = DumpDeviceBlob(&blob, nullptr, Prefix("unsupported"));
        EXPECT_EQ(status, KRNERR_NOT_IMPLEMENTED) << type;
        EXPECT_EQ(status.message(), "unsupport data type to dump") << type;
    }
    // The name does not contain the data type, so this one check after the loop covers all three
    // attempts.
    EXPECT_FALSE(Exists(Prefix("unsupported") + "-h-dims-1-2.txt"));
}

TEST_F(BlobDumpTest, UnopenableFileAndMissingDataAreReported) {
    std::vector<float> values = {1.0f};
    BlobDesc desc;
    desc.name = "x";
    desc.dims = {1};
    Blob blob(desc, BlobHandle{values.data(), 0});
    // The dump does not create missing directories, so opening the file fails.
    Status status = DumpDeviceBlob(&blob, nullptr, Prefix("no/such/dir/p"));
    EXPECT_EQ(status, KRNERR_OPEN_FILE);
    EXPECT_EQ(status.message(), "open file error");

    // A blob without a data pointer counts as nothing to dump: the call succeeds but writes no
    // file, so KRN_OK alone does not prove that one exists.
    Blob empty(desc);
    EXPECT_EQ(DumpDeviceBlob(&empty, nullptr, Prefix("empty")), KRN_OK);
    EXPECT_FALSE(Exists(Prefix("empty") + "-x-dims-1.txt"));

    // Another device's blob goes through its converter; without one the status comes back.
    desc.device_type = DEVICE_OPENCL;
    Blob opencl(desc, BlobHandle{values.data(), 0});
    EXPECT_EQ(DumpDeviceBlob(&opencl, nullptr, Prefix("opencl")), KRNERR_NO_CONVERTER);
    EXPECT_FALSE(Exists(Prefix("opencl") + "-x-dims-1.txt"));
}

}  // namespace
}  // namespace krni
