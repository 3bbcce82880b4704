#ifndef KRN_DEVICE_CPU_ACC_CPU_EINSUM_OPERAND_UTILS_H_
#define KRN_DEVICE_CPU_ACC_CPU_EINSUM_OPERAND_UTILS_H_

#include <memory>

#include "krn/core/blob.h"

namespace krni {

// Steps on dense float host blobs with which an Einsum equation is evaluated.
// Results are new blobs that own their memory, described like their source
// with new dims. Callers pass dims and indices that fit the blobs.

// dims[i] = source dims[order[i]], the data moved accordingly.
std::shared_ptr<Blob> Permute(Blob* blob, const DimsVector& order);
// Drops dims[dim] from the blob's own descriptor; the data stays.
void Squeeze(Blob* blob, int dim);
// The sum over dim (float, in index order along the dim).
std::shared_ptr<Blob> Sum(Blob* blob, int dim);
// Element-wise product of two blobs of one rank, extents of 1 broadcasting;
// dims are the larger extent per position.
std::shared_ptr<Blob> Mul(Blob* a, Blob* b);
// The dims become the single dim of the element count.
void Flatten(Blob* blob);
// {1}: the float sum over i < a dims[0] of a[i] * b[i].
std::shared_ptr<Blob> Dot(Blob* a, Blob* b);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_EINSUM_OPERAND_UTILS_H_
