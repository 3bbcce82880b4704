#ifndef NIMBO_TESTS_SUPPORT_POSE_MODEL_FIXTURE_H_
#define NIMBO_TESTS_SUPPORT_POSE_MODEL_FIXTURE_H_

#include <gtest/gtest.h>

#include "support/synthetic_pose_model.h"

namespace nimbo_test {

// Tests on the synthetic pose model with 20 shape coefficients, made the
// process-wide pose model for each test.
class SyntheticPoseModelTest : public testing::Test {
protected:
    SyntheticPoseModelTest() : model_(MakeSyntheticPoseModel(20)) {}
    void SetUp() override { ASSERT_TRUE(model_.Loaded()); }

    ScopedPoseModel model_;
};

}  // namespace nimbo_test

#endif
