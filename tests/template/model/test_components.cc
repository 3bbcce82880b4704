#include "test_components.h"

ZUF_COMPONENT_DEFINE(ZUFTestTint, ZUFComponent, ZUF_TEST_TINT_PROPERTIES)
