/*
 * Extends the AI payload base with three array handles, each stored and read on its own. Nothing
 * checks that the arrays agree with one another or with the inherited features.
 */
#ifndef TEMPLATE_FACADE_NIMBO_3DMM_DATA_H_
#define TEMPLATE_FACADE_NIMBO_3DMM_DATA_H_

// 3D morphable-model payload: expression weights, points and the back end's
// original result.

#include <utility>

#include "template/facade/nimbo_ai_base_data.h"
#include "template/facade/nimbo_facade_types.h"

// The inherited isEmpty() looks only at features(), so a payload holding just these three arrays
// still reports empty.
class Nimbo3DMMData : public NimboAIBaseData {
public:
    const NimboArray& result_expression() const { return result_expression_; }
    void setResult_expression(NimboArray result_expression) { result_expression_ = std::move(result_expression); }
    const NimboArray& result_points() const { return result_points_; }
    void setResult_points(NimboArray result_points) { result_points_ = std::move(result_points); }
    const NimboArray& origin_result() const { return origin_result_; }
    void setOrigin_result(NimboArray origin_result) { origin_result_ = std::move(origin_result); }

private:
    // Nil until set, like the base class's features, so test the handle before reading elements.
    NimboArray result_expression_;
    NimboArray result_points_;
    NimboArray origin_result_;
};

#endif  // TEMPLATE_FACADE_NIMBO_3DMM_DATA_H_
