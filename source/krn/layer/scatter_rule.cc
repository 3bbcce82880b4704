/*
 * Decides whether the data, indices and updates of a scatter fit together. Each check returns an
 * empty string when it finds nothing to refuse, else the reason, which the scatter layers put into
 * their error. ScatterOperandsRefusal chains the checks, taking the indices from input 1 when
 * there are three inputs and from the stored buffer when there are two. The order matters: shapes
 * are checked before index values, since the value checks look up data dims by axis or tuple
 * position and do not test those positions themselves.
 */
#include "krn/layer/scatter_rule.h"

#include <algorithm>

#include "krn/layer/layer_data_types.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/index_values.h"
#include "krn/utils/string_format.h"

namespace krni {

namespace {

// Known indices as a refusal names them: those stored with the layer, or
// those of a constant input (the model's, or folded from the dims), by name.
std::string IndicesText(const std::string& blob) {
    return blob.empty() ? "the stored indices" : "the indices of blob " + blob;
}
std::string IndexText(int64_t value, const std::string& blob) {
    return blob.empty() ? "stored index " + std::to_string(value)
                        : "index " + std::to_string(value) + " of blob " + blob;
}

}  // namespace

// Checks the shapes for indexing along one axis. With data (3, 4) and axis -1, `normalised` is 1:
// indices (2, 9) pass, since 2 <= 3 and the extent on the axis itself is free, while (4, 1) is
// refused because 4 > 3. Data of rank 0 is refused for every axis.
std::string ScatterRefusal(int axis, const DimsVector& data, const DimsVector& indices, const DimsVector& updates) {
    const int rank = static_cast<int>(data.size());
    if (axis < -rank || axis >= rank) {
        return "axis " + std::to_string(axis) + " names no dim of a rank-" + std::to_string(rank) + " input";
    }
    if (indices != updates) {
        return "indices of dims " + DimsToString(indices) + " and updates of dims " + DimsToString(updates) +
               " differ: each update has its own index";
    }
    const int normalised = axis < 0 ? axis + rank : axis;
    // Unequal ranks leave `fits` false, so the loop does not run and cannot read past the shorter
    // dims.
    bool fits = static_cast<int>(indices.size()) == rank;
    for (int u = 0; fits && u < rank; ++u) {
        fits = indices[u] >= 0 && (u == normalised || indices[u] <= data[u]);
    }
    if (!fits) {
        return "indices of dims " + DimsToString(indices) + " do not fit data of dims " + DimsToString(data) +
               ": they have its rank and no larger extent off axis " + std::to_string(normalised);
    }
    return "";
}

// Checks the shapes for tuple indexing. With data (4, 5, 6) and indices (2, 3, 1), q is 3 and k is
// 1: updates (2, 3, 5, 6) fit, as they start with 2, 3 and the remaining 5 * 6 = 30 elements equal
// the data's count from dim 1. The remainder is compared by element count, not dim by dim.
std::string ScatterNDRefusal(const DimsVector& data, const DimsVector& indices, const DimsVector& updates) {
    if (indices.empty()) {
        return "indices of no dims are not supported: their last dim holds the index tuples";
    }
    const int rank = static_cast<int>(data.size());
    const int q = static_cast<int>(indices.size());
    const int k = indices.back();
    // A tuple length of 0 is allowed: each update then covers the whole data.
    if (k < 0 || k > rank) {
        return "index tuples of " + std::to_string(k) + " entries do not fit data of dims " + DimsToString(data);
    }
    // The rank test comes first so that the remainder count and the loop below stay within the
    // updates' dims.
    bool fits = static_cast<int>(updates.size()) >= q - 1 &&
                DimsVectorUtils::CheckedCount(updates, q - 1) == DimsVectorUtils::CheckedCount(data, k);
    for (int i = 0; fits && i < q - 1; ++i) {
        fits = indices[i] == updates[i];
    }
    if (!fits) {
        return "updates of dims " + DimsToString(updates) + " do not fit indices of dims " + DimsToString(indices) +
               " into data of dims " + DimsToString(data) +
               ": they are the indices' dims but the last, then the data's from dim " + std::to_string(k);
    }
    return "";
}

// Checks that the buffer can be read as int32 before anyone reads its values. Dims (2, 3) need at
// least 6 * 4 = 24 bytes; a longer buffer passes, but one of no bytes is refused even when its
// dims hold no element.
std::string StoredIndicesRefusal(const RawBuffer& indices, const std::string& blob) {
    const int64_t count = DimsVectorUtils::CheckedCount(indices.GetBufferDims());
    // The overflow test stands before the multiplication by 4, which must only see a real count.
    if (indices.GetBytesSize() <= 0 || count < 0 || count >= DimsVectorUtils::kCountOverflow ||
        indices.GetBytesSize() < count * 4) {
        return IndicesText(blob) + " of dims " + DimsToString(indices.GetBufferDims()) + " hold " +
               std::to_string(indices.GetBytesSize()) + " bytes, not an int32 index per element";
    }
    if (indices.GetDataType() != DATA_TYPE_INT32) {
        return IndicesText(blob) + " of dims " + DimsToString(indices.GetBufferDims()) + " are of type " +
               DataTypeText(indices.GetDataType()) + ", not int32";
    }
    return "";
}

// Returns the first index outside -extent .. extent - 1: for an extent of 5, -5 and 4 pass while
// -6 and 5 are refused. The buffer's size is not checked here, so callers must have done that.
std::string StoredIndexValuesRefusal(const RawBuffer& indices, int extent, const std::string& blob) {
    const int64_t count = DimsVectorUtils::CheckedCount(indices.GetBufferDims());
    const DataType type = HoldsIndexValues(indices.GetDataType()) ? indices.GetDataType() : DATA_TYPE_INT32;
    for (int64_t j = 0; j < count; ++j) {
        const int64_t value = IndexValueAt(indices.data<char>(), type, j);
        if (value < -static_cast<int64_t>(extent) || value >= extent) {
            return IndexText(value, blob) + " lies outside an axis of extent " + std::to_string(extent);
        }
    }
    return "";
}

// Entry j belongs to dim j % k of the data. With data (4, 5, 6), k = 2 and values 3, 4, 1, 5, the
// last one is j = 3, so it is held against dim 1 of extent 5 and refused. Negative entries are
// refused here, unlike along an axis. The buffer needs at least one dim, and k must not exceed the
// data's rank.
std::string StoredIndexTuplesRefusal(const RawBuffer& indices, const DimsVector& data, const std::string& blob) {
    const DimsVector& dims = indices.GetBufferDims();
    const int64_t count = DimsVectorUtils::CheckedCount(dims);
    const int k = dims.back();
    const int* values = indices.data<int>();
    // Testing k > 0 in the loop condition keeps tuples of no entries from reaching the modulo.
    for (int64_t j = 0; k > 0 && j < count; ++j) {
        const int dim = data[j % k];
        if (values[j] < 0 || values[j] >= dim) {
            return IndexText(values[j], blob) + " lies outside dim " + std::to_string(j % k) + " of extent " +
                   std::to_string(dim);
        }
    }
    return "";
}

// Refuses indices that point into a dim of extent 0, which can be told from the dims alone,
// without knowing the values. With data (0, 5) and tuple indices (2, 1), two tuples address dim 0,
// so the scatter is refused; indices (0, 1) place nothing and pass.
std::string EmptyIndexedAxisRefusal(ScatterIndexing indexing, const DimsVector& data, const DimsVector& indices,
                                    int axis) {
    const int rank = static_cast<int>(data.size());
    int first = axis < 0 ? axis + rank : axis;
    int last = first + 1;
    int64_t places = DimsVectorUtils::CheckedCount(indices);
    if (indexing == ScatterIndexing::kTuples) {
        // Each tuple addresses the data's first k dims.
        if (indices.empty()) {
            return "";
        }
        // The range becomes dims 0 .. k - 1, and the last dim is left out of `places` because it
        // counts the entries of a tuple, not the tuples.
        first = 0;
        last = std::min(indices.back(), rank);
        places = DimsVectorUtils::CheckedCount(indices, 0, static_cast<int>(indices.size()) - 1);
    }
    if (places <= 0 || first < 0) {
        return "";
    }
    for (int d = first; d < last && d < rank; ++d) {
        if (data[d] == 0) {
            return "indices of dims " + DimsToString(indices) + " place " + std::to_string(places) +
                   (places == 1 ? " index" : " indices") + " along dim " + std::to_string(d) + " of data of dims " +
                   DimsToString(data) + ", which holds no element: no index is valid";
        }
    }
    return "";
}

std::string KnownIndexValuesRefusal(const RawBuffer* known, ScatterIndexing indexing, const DimsVector& data, int axis,
                                    const std::string& blob) {
    // Without a constant the values are not known at this point, so there is nothing to refuse.
    if (!known) {
        return "";
    }
    std::string refusal = StoredIndicesRefusal(*known, blob);
    if (!refusal.empty()) {
        return refusal;
    }
    if (indexing == ScatterIndexing::kTuples) {
        return StoredIndexTuplesRefusal(*known, data, blob);
    }
    const int rank = static_cast<int>(data.size());
    const int normal = axis < 0 ? axis + rank : axis;
    // An axis outside the data's rank yields no reason here; the test only guards the lookup of
    // data[normal]. ScatterRefusal is the check that reports such an axis.
    return normal < 0 || normal >= rank ? "" : StoredIndexValuesRefusal(*known, data[normal], blob);
}

// Like the axis branch of KnownIndexValuesRefusal, but takes the extent directly and accepts any
// type to which IndexValueBytes gives a size, not just int32. A buffer whose dims hold no element
// passes even with no bytes.
std::string KnownIndexValuesByValueRefusal(const RawBuffer* known, int extent, const std::string& blob) {
    if (!known) {
        return "";
    }
    const DataType type = known->GetDataType();
    const int64_t count = DimsVectorUtils::CheckedCount(known->GetBufferDims());
    const int bytes = IndexValueBytes(type);
    if (bytes == 0 || count < 0 || count >= DimsVectorUtils::kCountOverflow || known->GetBytesSize() < count * bytes) {
        return IndicesText(blob) + " of dims " + DimsToString(known->GetBufferDims()) + " hold " +
               std::to_string(known->GetBytesSize()) + " bytes of type " + DataTypeText(type) +
               ", not a whole number per element";
    }
    return StoredIndexValuesRefusal(*known, extent, blob);
}

// Returns the first reason found. With three or more inputs `stored` is not looked at; with two,
// `constant` is not, since input 1 then holds the updates.
std::string ScatterOperandsRefusal(const std::vector<Blob*>& inputs, const RawBuffer* stored, ScatterIndexing indexing,
                                   int axis, const RawBuffer* constant) {
    const bool tuples = indexing == ScatterIndexing::kTuples;
    if (inputs.size() < 2) {
        return "it has no updates: it reads the data, the indices and the updates, or the data and the updates "
               "with stored indices";
    }
    const DimsVector& data = inputs[0]->GetBlobDesc().dims;
    if (inputs.size() >= 3) {
        const DimsVector& indices = inputs[1]->GetBlobDesc().dims;
        const DimsVector& updates = inputs[2]->GetBlobDesc().dims;
        std::string refusal =
            tuples ? ScatterNDRefusal(data, indices, updates) : ScatterRefusal(axis, data, indices, updates);
        if (refusal.empty()) {
            refusal = EmptyIndexedAxisRefusal(indexing, data, indices, axis);
        }
        // The constant's values are read only after shapes and extents have passed.
        return refusal.empty() ? KnownIndexValuesRefusal(constant, indexing, data, axis, inputs[1]->GetBlobDesc().name)
                               : refusal;
    }
    if (!stored) {
        return "it has no indices: with two inputs (the data and the updates) the indices are stored with the layer";
    }
    const DimsVector& updates = inputs[1]->GetBlobDesc().dims;
    std::string refusal = StoredIndicesRefusal(*stored);
    if (refusal.empty()) {
        refusal = tuples ? ScatterNDRefusal(data, stored->GetBufferDims(), updates)
                         : ScatterRefusal(axis, data, stored->GetBufferDims(), updates);
    }
    if (refusal.empty()) {
        refusal = EmptyIndexedAxisRefusal(indexing, data, stored->GetBufferDims(), axis);
    }
    if (refusal.empty()) {
        // ScatterRefusal has already accepted the axis at this point, so the normalised axis is a
        // valid position in the data's dims: axis -1 of rank 3 gives 2.
        const int rank = static_cast<int>(data.size());
        refusal = tuples ? StoredIndexTuplesRefusal(*stored, data)
                         : StoredIndexValuesRefusal(*stored, data[axis < 0 ? axis + rank : axis]);
    }
    return refusal;
}

// With three inputs the indices are a blob and no operand is listed. Otherwise one is listed even
// when nothing is stored, with DATA_TYPE_AUTO as its type.
std::vector<RecordOperand> StoredIndicesOperand(size_t input_count, const RawBuffer* stored) {
    if (input_count >= 3) {
        return {};
    }
    // Indices are never converted: only int32 ones are read.
    return {{1, stored ? stored->GetDataType() : DATA_TYPE_AUTO, "stored indices", nullptr, nullptr}};
}

}  // namespace krni
