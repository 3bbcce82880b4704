/*
 * Helpers for element widths and counts, copies that mind shared memory, index inputs and strides.
 * Several report failure through the value itself: width 0, count -1 or an empty vector. Callers
 * have to test for these before they multiply or loop.
 */
#include "krn/device/cpu/acc/cpu_tensor_utils.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "krn/core/macro.h"
#include "krn/layer/layer_constant_utils.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

Status RefuseParam(const char* message) {
    LOGE("%s\n", message);
    return Status(KRNERR_PARAM_ERR, message);
}

int ElementBytes(Blob* blob) {
    const DataType type = blob->GetBlobDesc().data_type;
    // GetBytesSize logs unknown types; a model may carry any value here.
    if (type < DATA_TYPE_FLOAT || type > static_cast<DataType>(6)) {
        return 0;
    }
    return DataTypeUtils::GetBytesSize(type);
}

int64_t ElementCount(Blob* blob) {
    const int64_t count = DimsVectorUtils::CheckedCount(blob->GetBlobDesc().dims);
    // Capped at INT_MAX so that a valid count also fits an int; a negative result of CheckedCount
    // is passed on.
    return count > INT_MAX ? -1 : count;
}

bool SharesData(Blob* a, Blob* b) {
    return BlobData<char>(a) == BlobData<char>(b);
}

void CopyUnlessShared(Blob* input, Blob* output, int64_t bytes) {
    if (bytes > 0 && !SharesData(input, output)) {
        // memmove also copes with ranges that overlap from different start addresses, which
        // SharesData does not report.
        std::memmove(BlobData<char>(output), BlobData<char>(input), static_cast<size_t>(bytes));
    }
}

const char* StagedInput(Blob* input, Blob* output, std::vector<char>* staged) {
    const char* data = BlobData<char>(input);
    if (!SharesData(input, output)) {
        return data;
    }
    // An invalid count of -1 is raised to 0, as the copy below would otherwise get an end before
    // its beginning.
    const int64_t bytes = std::max<int64_t>(ElementCount(input), 0) * ElementBytes(input);
    // The returned pointer refers to this vector, so the caller must keep it alive and unchanged
    // while reading.
    staged->assign(data, data + bytes);
    return staged->data();
}

Status CheckSameCount(const char* name, Blob* input, Blob* output) {
    const int64_t count = ElementCount(input);
    // Two invalid blobs would both count -1 and compare equal, hence the separate test for a
    // negative count.
    if (count < 0 || count != ElementCount(output)) {
        LOGE("Error: %s input and output hold different element counts\n", name);
        return Status(KRNERR_PARAM_ERR, std::string(name) + " input and output hold different element counts");
    }
    return Status();
}

std::vector<int> ReadIndexValues(Blob* blob) {
    const int64_t count = ElementCount(blob);
    std::vector<int> values;
    if (count <= 0 || !HoldsValues(blob)) {
        return values;
    }
    ReadInts(blob->GetBlobDesc().data_type, BlobData<char>(blob), count, values);
    return values;
}

std::vector<int64_t> Strides64(const DimsVector& dims) {
    std::vector<int64_t> strides(dims.size(), 1);
    for (int i = static_cast<int>(dims.size()) - 2; i >= 0; --i) {
        // Filled from the right: dims {2, 3, 4} give 1, then 4, then 12, so {12, 4, 1}. Rank 0
        // gives an empty vector and rank 1 gives {1}, both without entering the loop.
        strides[i] = strides[i + 1] * dims[i + 1];
    }
    return strides;
}

}  // namespace krni
