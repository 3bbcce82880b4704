#ifndef KRN_LAYER_BROADCAST_DIMS_H_
#define KRN_LAYER_BROADCAST_DIMS_H_

#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/common.h"
#include "krn/core/status.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/layer/layer_data_types.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Shape rules of the layers whose operands broadcast against each other:
// dims are aligned at their last dimension, as the device kernels read them.

// Pads the shorter list in place with leading 1s to the rank of the longer.
void EXPAND(std::vector<int>& dims0, std::vector<int>& dims1);

// After EXPAND on copies: every position holds a 1 on either side or equal
// extents.
bool SupportBroadcast(std::vector<int> dims0, std::vector<int> dims1);

// The broadcast code of an operand whose dims already have the output's rank:
// 0 equal dims, 3 equal from dimension 1, 4 from dimension 2, 5 from
// dimension 3 with operand dimension 1 of 1, 8 the same with any other
// dimension 1, 1 a single element, 2 one value per channel, 6 anything else.
// The first rule that holds decides.
void BroadCastTypeFilter(const std::vector<int>& output_dims, const std::vector<int>& operand_dims, int& type);

// BroadCastTypeFilter of `operand` padded with leading 1s to the output's rank.
int OperandBroadcastType(const DimsVector& output_dims, DimsVector operand_dims);

// Whether an operand of `dims`, kept in four-channel blocks by its own dims
// (batch dims[0], channels dims[1], the rest one plane, a missing dim 1: the
// packed and the Metal devices' blobs), holds every value where the same
// values widened with leading 1s to `rank` dims would: a kernel that reads an
// operand by its widened dims reads it right only then. Below the rank this
// holds when both ways keep one channel (each value its own block), as for
// (W) or (H, 1) against four dims, and not for (1, W), (H, W) or (C, H, W),
// whose own dim 1 is not the output's channel axis. True for at most one
// value.
bool PackedAsWidened(const DimsVector& dims, size_t rank);

// `dims` broadcast with `other` in place (EXPAND, then the larger extent per
// position, except that an extent of 0 against 1 stays 0: nothing broadcasts
// from no element); false, with `dims` unchanged, when SupportBroadcast fails.
bool BroadcastInto(DimsVector& dims, DimsVector other);

// Output 0 takes the dims of every input broadcast together, the first
// included; a single input keeps its dims. Extents that differ with neither 1
// give 0x3000 "Error: operands could not be broadcast together with wrong
// shape", logged as a shape-inference error naming `layer_name` unless
// `quiet`; the blob checks of CheckShapeBlobs come first. Output 0 is left
// unchanged on a failure.
Status BroadcastInputsToOutput(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                               const std::string& layer_name, bool quiet);

// The failure of BroadcastInputsToOutput, for a caller that tests compatibility
// itself.
Status RefuseBroadcast(const std::string& layer_name, bool quiet);

// A binary layer whose stored constant is one operand and input 0 the other
// (operand `weight_input_index` is the constant): output 0 takes their dims
// broadcast together and the record the constant's dims (found by its count
// when stored without) and both operands' broadcast codes. 0x1000 naming the
// layer ("<layer_class> <name>: a binary layer with a stored constant reads
// one input, not <n>") for another input count; 0x3000 for operands that
// cannot broadcast, a weight_input_index other than 0 or 1, or a constant
// without dims whose count fits no rule; 0x4000 for a constant whose dims do
// not match its element count.
Status BroadcastWithStoredConstant(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                   MultidirBroadcastLayerParam* param, const RawBuffer& constant,
                                   const char* layer_class, const std::string& layer_name, bool quiet);

// BroadcastWithStoredConstant for a broadcast record with a stored constant
// (an EltwiseLayerResource), else BroadcastInputsToOutput: the comparisons,
// whose record may hold their second operand as the other binary layers'.
Status BroadcastOperandsToOutput(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                 LayerParam* param, LayerResource* resource, const char* layer_class,
                                 const std::string& layer_name, bool quiet);

// The stored constant of a broadcast record (an EltwiseLayerResource) as the
// operand it stands for (`weight_input_index`), of the type its buffer holds,
// handed to the acc by value where the kind computes it in another
// (StoredOperandByValue); none without one.
std::vector<RecordOperand> StoredConstantOperand(const LayerParam* param, const LayerResource* resource);

}  // namespace krni

#endif  // KRN_LAYER_BROADCAST_DIMS_H_
