#include "krn/interpreter/layer_param/layer_param.h"

#include "krn/core/macro.h"

namespace krni {

std::shared_ptr<LayerParam> LayerParam::Copy() { return CopyLayerParam(*this, "LayerParam"); }

void LogCopyCastFailure(const char* class_name) {
    // Reported as the record's Copy, which is where the failure happened.
    LogLine(stderr, 'E', KRN_LOG_TAG, "Copy", __FILE__, __LINE__, "dynamic cast to %s failed\n", class_name);
}

}  // namespace krni
