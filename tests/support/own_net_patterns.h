#ifndef NIMBO_TESTS_SUPPORT_OWN_NET_PATTERNS_H_
#define NIMBO_TESTS_SUPPORT_OWN_NET_PATTERNS_H_

#include "support/own_net_generator.h"

// Free of GoogleTest: whole models the generator draws now and then in place
// of its one or two layers.
namespace nimbo_test {

// The patterns, each a few layers around a value known before the forward
// or a blob's source, which one or two generated layers all but never make:
// - a ConstantOfShape of a stored value of each type (float, half, bfloat16,
//   int8, int32, int64) of the data's shape, read by a layer beside the
//   data (the judge reshapes it and back), or of a stored shape of no
//   element concatenated with the data;
// - shape arithmetic on an empty slice of a shape vector (stored, or the
//   data's Shape) concatenated with a stored one, the data reshaped to it;
// - a value a kind reads into its record (TopK k, Clip bounds, a Reshape
//   shape) computed from constants alone: a Size, a Shape, a Gather or an
//   Add of stored constants, or stored as it is;
// - a float or half network input read as indices by a Gather and as data
//   by another layer, made before or after it;
// - a blob name with two sources: a network input and a stored constant, a
//   stored constant and a layer's output, a network input and a layer's
//   output, two layers' outputs;
// - indices to place on an index axis of no element: a ScatterElements or
//   a Gather of a stored constant of no element;
// - a range of the data's dims (OwnNet::least) to no row or one along the
//   axis a Gather, GatherND, ScatterND, ScatterElements, Scatter, slice, pad
//   or reduction works on, with or without a layer the folder computes;
// - a value computed from the data's dims (an index of the last row, a
//   count, a shape), over a range or at the model's dims alone;
// - a Clip bound of several values, stored or a ConstantOfShape of the
//   data's dims;
// - a stored constant named as a network output, read by a folded layer, an
//   unfolded one, both or none;
// - a shape computed from the data's dims whose packed layout grows at
//   smaller dims.
// About one seed in eleven (decided by Choices::Seed, not by the choices)
// draws one, when `choices` is given no first kind and no feed: the other
// seeds keep the models they made before, but for the few (one in 25) that
// the last five patterns took. True and the model in `net` (OwnNet::way
// names the pattern) when the seed draws one.
bool DrawnPattern(Choices& choices, OwnNet* net);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_OWN_NET_PATTERNS_H_
