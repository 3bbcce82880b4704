/*
 * Defines the test component from the property list in its header.
 */
#include "test_components.h"

#include <gtest/gtest.h>

#include "platform/jsonmodel/json_model_mapper.h"

ZUF_COMPONENT_DEFINE(ZUFTestTint, ZUFComponent, ZUF_TEST_TINT_PROPERTIES)
