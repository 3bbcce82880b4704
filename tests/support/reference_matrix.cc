// The reference's rules of the matrix products: MatMul (batched, with batch
// dims broadcast, 1-D operands and a weight stored in the record) and
// InnerProduct (rows of the dims from its axis by a stored weight matrix).
#include <cmath>
#include <cstdint>

#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "support/reference_rules.h"

namespace nimbo_test {

namespace {

// A stored float or half buffer by value (the record's weights); false for
// other types.
bool FloatWeights(const krni::RawBuffer& buffer, RefTensor* tensor) {
    const krni::DataType type = buffer.GetDataType();
    return (type == krni::DATA_TYPE_FLOAT || type == krni::DATA_TYPE_HALF) && TensorOf(buffer, tensor);
}

// How far a product a x b moves where a moves by at most sa and b by sb.
double Moved(double a, double sa, double b, double sb) {
    return Scaled(std::fabs(b), sa) + Scaled(std::fabs(a), sb) + Scaled(sa, sb);
}

// A x B over float operands: A [..., M, K] and B [..., K, N] give [..., M, N],
// the batch dims (all but the last two) broadcast as element-wise operands'
// dims are. A 1-D A [K] is [1, K] and a 1-D B [K] is [K, 1], and the dim they
// add is dropped from the result again (A [K] x B [K] gives no dims).
RuleResult Product(const RefTensor& a_in, const RefTensor& b_in) {
    if (a_in.type != krni::DATA_TYPE_FLOAT || b_in.type != krni::DATA_TYPE_FLOAT) {
        return NoValue("operands of other than float");
    }
    if (a_in.dims.empty() || b_in.dims.empty()) return NoValue("an operand of no dims");
    krni::DimsVector a = a_in.dims, b = b_in.dims;
    const bool a_vector = a.size() == 1, b_vector = b.size() == 1;
    if (a_vector) a.insert(a.begin(), 1);
    if (b_vector) b.push_back(1);
    const int m = a[a.size() - 2], k = a[a.size() - 1], n = b[b.size() - 1];
    if (b[b.size() - 2] != k) {
        return NoValue("inner extents of " + DimsText(a_in.dims) + " and " + DimsText(b_in.dims) + " differ");
    }
    const krni::DimsVector a_batch(a.begin(), a.end() - 2), b_batch(b.begin(), b.end() - 2);
    krni::DimsVector batch;
    if (!BroadcastDims({a_batch, b_batch}, &batch)) {
        return NoValue("batch dims of " + DimsText(a_in.dims) + " and " + DimsText(b_in.dims) + " do not broadcast");
    }
    krni::DimsVector dims = batch;
    if (!a_vector) dims.push_back(m);
    if (!b_vector) dims.push_back(n);
    RefTensor c = Filled(krni::DATA_TYPE_FLOAT, dims);
    c.spread.resize(c.values.size());
    const int64_t batches = CountOf(batch);
    for (int64_t t = 0; t < batches; ++t) {
        const std::vector<int> at = IndexOf(batch, t);
        const int64_t a_base = BroadcastOffset(a_batch, at) * m * k;
        const int64_t b_base = BroadcastOffset(b_batch, at) * k * n;
        for (int64_t i = 0; i < m; ++i) {
            for (int64_t j = 0; j < n; ++j) {
                double sum = 0, magnitudes = 0, carried = 0;
                for (int64_t p = 0; p < k; ++p) {
                    const size_t at_a = static_cast<size_t>(a_base + i * k + p);
                    const size_t at_b = static_cast<size_t>(b_base + p * n + j);
                    const double a = a_in.values[at_a], b = b_in.values[at_b];
                    sum += a * b;
                    carried += Moved(a, SpreadAt(a_in, at_a), b, SpreadAt(b_in, at_b));
                    if (std::isfinite(a * b)) magnitudes += std::fabs(a * b);
                }
                const size_t at_c = static_cast<size_t>((t * m + i) * n + j);
                c.values[at_c] = sum;
                // Its row's and column's spreads alone, and the rounding of
                // its products and their sums.
                c.spread[at_c] = carried + SumRounding(static_cast<size_t>(k) + 1, magnitudes);
            }
        }
    }
    return Gives(c);
}

// MatMul: inputs 0 and 1, or input 0 and the record's weight: first with
// weight_position 0, second with 1.
RuleResult MatMul(const RuleCall& call) {
    const auto* param = ParamOf<krni::MatMulLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.size() == 2) return Product(call.inputs[0], call.inputs[1]);
    if (call.inputs.size() != 1) return NoValue("a product of " + std::to_string(call.inputs.size()) + " inputs");
    const int position = param->weight_position;
    if (position != 0 && position != 1) return NoValue("one input and a weight position " + std::to_string(position));
    const auto* stored = ResourceOf<krni::MatMulLayerResource>(call);
    if (!stored) return NoValue("one input and no weight");
    // The weight's shape is the dims it is stored with: without them it has none.
    if (stored->weight.GetBufferDims().empty()) return NoValue("a weight stored without dims");
    RefTensor weight;
    if (!FloatWeights(stored->weight, &weight)) return Uncovered("a weight of a type not covered");
    return position == 0 ? Product(weight, call.inputs[0]) : Product(call.inputs[0], weight);
}

// InnerProduct: the dims before `axis` kept (none for an axis of 0 or less),
// the rest flattened into rows of K values; output j of a row is the sum over
// k of weight[j][k] x row[k], plus bias[j] with has_bias. The weights hold
// num_output x K values, a bias num_output.
RuleResult InnerProduct(const RuleCall& call) {
    const auto* param = ParamOf<krni::InnerProductLayerParam>(call);
    const auto* stored = ResourceOf<krni::InnerProductLayerResource>(call);
    if (!param || !stored) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    if (x.type != krni::DATA_TYPE_FLOAT) return NoValue("data of other than float");
    const int axis = param->axis > 0 ? param->axis : 0;
    if (static_cast<size_t>(axis) > x.dims.size()) {
        return NoValue("axis " + std::to_string(param->axis) + " past " + DimsText(x.dims));
    }
    const int outputs = param->num_output;
    if (outputs < 1) return NoValue(std::to_string(outputs) + " outputs");
    krni::DimsVector dims(x.dims.begin(), x.dims.begin() + axis);
    const int64_t rows = CountOf(dims);
    const int64_t k = CountOf(krni::DimsVector(x.dims.begin() + axis, x.dims.end()));
    dims.push_back(outputs);
    RefTensor weight, bias;
    if (!FloatWeights(stored->weight_handle, &weight)) return Uncovered("weights of a type not covered");
    if (static_cast<int64_t>(weight.values.size()) != outputs * k) {
        return NoValue(std::to_string(weight.values.size()) + " weights for " + std::to_string(outputs) +
                       " outputs of rows of " + std::to_string(k));
    }
    const bool biased = param->has_bias != 0 && stored->bias_handle.GetDataCount() > 0;
    if (biased) {
        if (!FloatWeights(stored->bias_handle, &bias)) return Uncovered("a bias of a type not covered");
        if (static_cast<int64_t>(bias.values.size()) != outputs) {
            return NoValue(std::to_string(bias.values.size()) + " biases for " + std::to_string(outputs) + " outputs");
        }
    }
    RefTensor y = Filled(krni::DATA_TYPE_FLOAT, dims);
    y.spread.resize(y.values.size());
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t j = 0; j < outputs; ++j) {
            double sum = biased ? bias.values[static_cast<size_t>(j)] : 0.0;
            double magnitudes = std::isfinite(sum) ? std::fabs(sum) : 0.0, carried = 0;
            for (int64_t p = 0; p < k; ++p) {
                const size_t at = static_cast<size_t>(r * k + p);
                const double w = weight.values[static_cast<size_t>(j * k + p)];
                sum += w * x.values[at];
                carried += Scaled(std::fabs(w), SpreadAt(x, at));
                if (std::isfinite(w * x.values[at])) magnitudes += std::fabs(w * x.values[at]);
            }
            const size_t at_y = static_cast<size_t>(r * outputs + j);
            y.values[at_y] = sum;
            y.spread[at_y] = carried + SumRounding(static_cast<size_t>(k) + 2, magnitudes);
        }
    }
    return Gives(y);
}

}  // namespace

void AddMatrixRules(RuleTable* table) {
    (*table)[krni::LAYER_MATMUL] = MatMul;
    (*table)[krni::LAYER_INNER_PRODUCT] = InnerProduct;
}

}  // namespace nimbo_test
