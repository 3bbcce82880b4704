/*
 * Checks the image record, which describes pixels by pointer, format, size and stride, and the
 * converters that turn it into an OpenCV matrix. The first tests cover defaults, format decoding,
 * the choice of stride, and which record runs the release callback after copies and moves. The
 * converter tests walk a table of five targets: MakeSource encodes a random image in a source
 * format and also returns the BGRA image that should be seen in it, from which the expected output
 * is derived. A record made from a matrix points at that matrix's pixels, so the matrix must
 * outlive it.
 */
#include "sdk/foundation/image_data.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/foundation/image_data_converters.h"
#include "support/mat_compare.h"

namespace vqailib {
namespace {

using nimbo_test::SameBytes;

typedef int (*Converter)(const VQImageData&, cv::Mat*);

// One converter with the OpenCV code that computes its expected output independently. A new
// converter added to the table is covered by both the format test and the unreadable-record test.
struct Target {
    const char* name;
    Converter convert;
    int from_bgra;  // conversion of the canonical BGRA image into this target, -1 for none
};

const Target kTargets[] = {
    {"gray", VQAIImageDataToGrayMat, cv::COLOR_BGRA2GRAY}, {"bgra", VQAIImageDataToBGRAMat, -1},
    {"rgba", VQAIImageDataToRGBAMat, cv::COLOR_BGRA2RGBA}, {"bgr", VQAIImageDataToBGRMat, cv::COLOR_BGRA2BGR},
    {"rgb", VQAIImageDataToRGBMat, cv::COLOR_BGRA2RGB},
};

cv::Mat RandomBGRA(int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC4);
    // The fixed seed gives the same pixels on each run, so a failure can be repeated. Alpha is
    // random too, which exposes a converter that drops or resets it.
    cv::RNG rng(7);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// A source image of `format` and the BGRA image a faithful reader sees in it
// (alpha 255 where the format has none).
void MakeSource(const cv::Mat& bgra, DataFormat format, cv::Mat* source, cv::Mat* canonical) {
    // Alpha is dropped here and comes back as 255 in the final conversion, which is what a
    // three-channel source must yield.
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    switch (format) {
        case VQ_FORMAT_GRAY:
            cv::cvtColor(bgra, *source, cv::COLOR_BGRA2GRAY);
            // Gray has lost the colours, so the canonical image is rebuilt from the gray pixels
            // and not taken from the input.
            cv::cvtColor(*source, *canonical, cv::COLOR_GRAY2BGRA);
            return;
        case VQ_FORMAT_RGB:
            cv::cvtColor(bgr, *source, cv::COLOR_BGR2RGB);
            break;
        case VQ_FORMAT_BGR:
            *source = bgr;
            break;
        case VQ_FORMAT_RGBA:
            cv::cvtColor(bgra, *source, cv::COLOR_BGRA2RGBA);
            *canonical = bgra;
            return;
        default:
            *source = bgra;
            *canonical = bgra;
            return;
    }
    cv::cvtColor(bgr, *canonical, cv::COLOR_BGR2BGRA);
}

TEST(ImageDataTest, DefaultsAndFormatDecoding) {
    const VQImageData r;
    EXPECT_EQ(r.cls_type_, 0x696D6730);
    EXPECT_EQ(r.data, nullptr);
    // 320 is 0x140, one of the four-channel formats in the table below.
    EXPECT_EQ(r.format, 320);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.reserved0, 4);
    EXPECT_EQ(r.stride, 0);
    EXPECT_EQ(r.reserved1, nullptr);
    EXPECT_EQ(r.orientation, 1);
    EXPECT_EQ(r.release_callback, nullptr);
    EXPECT_EQ(r.reserved2, nullptr);
    // In each row the middle hex digit equals the channel count, and the first digit times the
    // middle one equals the bytes per pixel: 0x242 gives 4 channels and 2 * 4 = 8 bytes.
    const struct {
        int format, channels, bytes;
    } cases[] = {{0x110, 1, 1}, {0x130, 3, 3}, {0x131, 3, 3}, {0x140, 4, 4}, {0x141, 4, 4}, {0x242, 4, 8}};
    for (const auto& c : cases) {
        const DataFormat f = static_cast<DataFormat>(c.format);
        EXPECT_EQ(VQGetChanelsFromDataFormat(f), c.channels) << c.format;
        EXPECT_EQ(VQGetBytesPerPixelFromDataFormat(f), c.bytes) << c.format;
    }
}

TEST(ImageDataTest, CreatorsStoreStride) {
    unsigned char pixels[16] = {};
    // A stride of 0 or less is replaced by the packed row size: 640 * 4 = 2560 here, and 10 * 3 =
    // 30 for -5 below. A positive stride such as 64 is kept. The buffer has just 16 bytes, so
    // creating a record must not touch the pixels.
    const VQImageData packed = VQImageDataCreate(pixels, VQ_FORMAT_BGRA, 640, 480, 0);
    EXPECT_EQ(packed.stride, 2560);
    EXPECT_EQ(packed.data, pixels);
    EXPECT_EQ(VQImageDataCreate(static_cast<void*>(pixels), VQ_FORMAT_BGR, 10, 2, -5).stride, 30);
    EXPECT_EQ(VQImageDataCreate(pixels, VQ_FORMAT_GRAY, 10, 2, 64).stride, 64);

    const cv::Mat frame(480, 640, CV_8UC4, cv::Scalar::all(1));
    VQImageData from_mat = VQImageDataCreateFromMat(frame, VQ_FORMAT_BGRA);
    EXPECT_EQ(from_mat.stride, 2560);
    EXPECT_EQ(from_mat.data, frame.data);
    EXPECT_EQ(from_mat.width, 640);
    EXPECT_EQ(from_mat.height, 480);

    // Filling an existing record keeps its other fields.
    from_mat.orientation = VQ_ORIENTATION_180;
    // A cut-out keeps the row distance of its parent: the width is 30, but the next row still
    // starts 2560 bytes on.
    VQImageDataCreateFromMat(&from_mat, frame(cv::Rect(10, 20, 30, 40)), VQ_FORMAT_BGRA);
    EXPECT_EQ(from_mat.orientation, VQ_ORIENTATION_180);
    EXPECT_EQ(from_mat.stride, 2560);
    EXPECT_EQ(from_mat.width, 30);
}

// The callback is a plain function pointer and cannot carry state, so it reports through these
// globals; the test resets the counter first.
int g_released = 0;
const VQImageData* g_released_record = nullptr;
void CountRelease(VQImageData* record) {
    ++g_released;
    g_released_record = record;
}

TEST(ImageDataTest, ReleaseCallbackRunsOnceForTheOwner) {
    g_released = 0;
    const VQImageData* address = nullptr;
    {
        VQImageData owner;
        owner.release_callback = CountRelease;
        address = &owner;
        const VQImageData copy(owner);  // borrows, does not release
        EXPECT_EQ(copy.release_callback, nullptr);
        VQImageData moved_from;
        moved_from.release_callback = CountRelease;
        // A move hands the callback over and clears it in the source; if both kept it, the same
        // pixels would be released twice.
        VQImageData moved(std::move(moved_from));
        EXPECT_EQ(moved_from.release_callback, nullptr);
        moved = copy;  // gives up its own pixels first
        EXPECT_EQ(g_released, 1);
        EXPECT_EQ(g_released_record, &moved);
    }
    // At the end of the block only `owner` still has a callback: `moved` took on the null one of
    // `copy`. The recorded address is compared but must not be dereferenced, as the record is
    // gone.
    EXPECT_EQ(g_released, 2);
    EXPECT_EQ(g_released_record, address);
    { VQImageData plain; }
    EXPECT_EQ(g_released, 2);
}

TEST(ImageDataConverterTest, EveryFormatToEveryTarget) {
    const cv::Mat bgra = RandomBGRA(6, 7);
    for (DataFormat format : {VQ_FORMAT_GRAY, VQ_FORMAT_RGB, VQ_FORMAT_BGR, VQ_FORMAT_RGBA, VQ_FORMAT_BGRA}) {
        cv::Mat source, canonical;
        MakeSource(bgra, format, &source, &canonical);
        const VQImageData record = VQImageDataCreateFromMat(source, format);
        for (const Target& target : kTargets) {
            cv::Mat expected;
            if (target.from_bgra >= 0) {
                cv::cvtColor(canonical, expected, target.from_bgra);
            } else {
                expected = canonical;
            }
            if (format == VQ_FORMAT_GRAY && target.from_bgra == cv::COLOR_BGRA2GRAY) {
                expected = source;  // gray to gray is a copy, not a round trip
            }
            cv::Mat out;
            ASSERT_EQ(target.convert(record, &out), 0) << format << " " << target.name;
            EXPECT_TRUE(SameBytes(out, expected)) << format << " " << target.name;
            // The output has its own buffer even where source and target formats match, so it
            // stays valid after the record's pixels go away.
            EXPECT_NE(out.data, source.data) << format << " " << target.name;
        }
    }
}

TEST(ImageDataConverterTest, OutputNeverSharesAPreviousBuffer) {
    cv::Mat source = RandomBGRA(4, 5);
    const VQImageData record = VQImageDataCreateFromMat(source, VQ_FORMAT_BGRA);
    // The output first views the record's own pixels, then a buffer someone else still reads.
    cv::Mat out = source;
    // Writing into the existing buffer would overwrite the pixels being read, so the converter has
    // to allocate a new one.
    ASSERT_EQ(VQAIImageDataToRGBAMat(record, &out), 0);
    EXPECT_NE(out.data, source.data);
    const cv::Mat before = source.clone();
    EXPECT_TRUE(SameBytes(source, before));
    // `held` shares the buffer of `out`, while the clone keeps its content for comparison. The
    // second conversion must leave that shared buffer alone.
    const cv::Mat held = out;
    const cv::Mat held_copy = held.clone();
    ASSERT_EQ(VQAIImageDataToRGBAMat(record, &out), 0);
    EXPECT_NE(out.data, held.data);
    EXPECT_TRUE(SameBytes(held, held_copy));
}

TEST(ImageDataConverterTest, RowsAreReadAtTheStride) {
    const cv::Mat big = RandomBGRA(20, 30);
    const cv::Mat roi = big(cv::Rect(3, 4, 11, 7));
    const VQImageData record = VQImageDataCreateFromMat(roi, VQ_FORMAT_BGRA);
    // A row of the cut-out holds 11 * 4 = 44 bytes, but rows lie 30 * 4 = 120 bytes apart. A
    // reader that assumed packed rows would go wrong from the second row on.
    ASSERT_EQ(record.stride, 120);
    cv::Mat out;
    ASSERT_EQ(VQAIImageDataToBGRAMat(record, &out), 0);
    EXPECT_TRUE(SameBytes(out, roi));
    ASSERT_EQ(VQAIImageDataToGrayMat(record, &out), 0);
    cv::Mat gray;
    cv::cvtColor(roi, gray, cv::COLOR_BGRA2GRAY);
    EXPECT_TRUE(SameBytes(out, gray));
}

TEST(ImageDataConverterTest, UnreadableRecordsLeaveTheOutputAlone) {
    cv::Mat pixels = RandomBGRA(4, 4);
    const VQImageData good = VQImageDataCreateFromMat(pixels, VQ_FORMAT_BGRA);
    VQImageData bad_format = good, null_data = good, no_width = good, no_height = good, short_rows = good,
                negative_stride = good;
    bad_format.format = static_cast<DataFormat>(0x142);
    null_data.data = nullptr;
    no_width.width = 0;
    no_height.height = -1;
    // Four BGRA pixels need 16 bytes per row, so 15 is the largest stride that is too short.
    short_rows.stride = 15;
    negative_stride.stride = -16;
    // The size differs from the 4 x 4 source, so a converter that allocated its output before
    // checking the record would replace this buffer and change the data pointer.
    const cv::Mat prefilled(2, 2, CV_8UC1, cv::Scalar(9));
    for (const VQImageData* r : {&bad_format, &null_data, &no_width, &no_height, &short_rows, &negative_stride}) {
        for (const Target& target : kTargets) {
            cv::Mat out = prefilled;
            EXPECT_EQ(target.convert(*r, &out), -21) << target.name;
            EXPECT_EQ(out.data, prefilled.data) << target.name;
        }
    }
    // A null output is refused with the same code, even though the record is readable.
    EXPECT_EQ(VQAIImageDataToBGRAMat(good, nullptr), -21);
}

}  // namespace
}  // namespace vqailib
