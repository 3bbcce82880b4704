// The reference's rules of the reduce family: the Reduce kinds, Softmax,
// LogSoftmax, LayerNorm, InstanceNorm, GroupNorm, MatMul and InnerProduct.
#include "support/reference_rules.h"

namespace nimbo_test {

void AddReduceRules(RuleTable* table) { (void)table; }

}  // namespace nimbo_test
