#include "template/facade/nimbo_camera_config.h"

void NimboCameraConfig::setCameraTexture(int32_t /*texture*/, int32_t /*width*/, int32_t /*height*/) {}

void NimboCameraConfig::setCameraTexture(int32_t /*texture*/, int32_t /*width*/, int32_t /*height*/,
                                         int64_t /*orientation*/) {}

void NimboCameraConfig::setCameraTexture(int32_t /*texture*/, int32_t /*width*/, int32_t /*height*/,
                                         int64_t /*orientation*/, int64_t /*origin*/) {}

void NimboCameraConfig::onSensorOrientationChanged(int64_t /*orientation*/) {}

void NimboCameraConfig::onSensorOrientationAngleChanged(double /*angle*/) {}

void NimboCameraConfig::cameraSwitched(int64_t /*position*/) {}

void NimboCameraConfig::setNimboSDKEnvironment(const std::shared_ptr<NSObject>& /*environment*/) {}
