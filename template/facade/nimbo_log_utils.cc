/*
 * Both calls discard their argument, so no logger is kept.
 */
#include "template/facade/nimbo_log_utils.h"

void NimboLogUtils::initLogger(const std::shared_ptr<NSObject>& /*logger*/) {}

void NimboLogUtils::setMinPriority(uint64_t /*priority*/) {}
