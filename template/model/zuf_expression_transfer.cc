/*
 * Defines the expression transfer component over its header's nine property rows.
 */
#include "template/model/zuf_expression_transfer.h"

ZUF_COMPONENT_DEFINE(ZUFExpressionTransfer, ZUFComponent, ZUF_EXPRESSION_TRANSFER_PROPERTIES)
