#ifndef TEMPLATE_FACADE_NIMBO_REPORTER_DELEGATE_H_
#define TEMPLATE_FACADE_NIMBO_REPORTER_DELEGATE_H_

// What a host implements to receive the engine's reports. The engine is
// absent from this library, so no message of it is sent; the protocol has no
// required methods yet.

class NimboReporterDelegate {
public:
    virtual ~NimboReporterDelegate() = default;
};

#endif  // TEMPLATE_FACADE_NIMBO_REPORTER_DELEGATE_H_
