#ifndef SDK_FRAMEWORK_SIGMOID_H_
#define SDK_FRAMEWORK_SIGMOID_H_

// 1 / (exp(-x) + 1) in single precision. Exported under its plain C name:
// hosts and detector code call it without the SDK's namespace.
extern "C" float sigmoid(float x);

#endif  // SDK_FRAMEWORK_SIGMOID_H_
