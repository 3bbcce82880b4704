#ifndef TEMPLATE_FACADE_NIMBO_CAMERA_CONFIG_H_
#define TEMPLATE_FACADE_NIMBO_CAMERA_CONFIG_H_

// Configuration of an engine that renders camera frames: the camera texture
// and the sensor orientation.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <cstdint>
#include <memory>

#include "template/facade/nimbo_config.h"

class NimboCameraConfig : public NimboConfig {
public:
    // Camera texture.
    void setCameraTexture(int32_t texture, int32_t width, int32_t height);
    void setCameraTexture(int32_t texture, int32_t width, int32_t height, int64_t orientation);
    void setCameraTexture(int32_t texture, int32_t width, int32_t height, int64_t orientation, int64_t origin);

    // Sensor and camera.
    void onSensorOrientationChanged(int64_t orientation);
    void onSensorOrientationAngleChanged(double angle);
    void cameraSwitched(int64_t position);
    void setNimboSDKEnvironment(const std::shared_ptr<NSObject>& environment);
};

#endif  // TEMPLATE_FACADE_NIMBO_CAMERA_CONFIG_H_
