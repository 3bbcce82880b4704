/*
 * Ties a type and an event name to an entity id, and carries both a range and a single time. The
 * two are stored apart: setting one neither fills in nor limits the other.
 */
#ifndef TEMPLATE_FACADE_NIMBO_TIME_LINE_H_
#define TEMPLATE_FACADE_NIMBO_TIME_LINE_H_

// An event of an entity on the time line. Times are all zero (invalid)
// until set.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/coremedia/cm_time.h"
#include "platform/foundation/ns_object.h"

class NimboTimeLine : public NSObject {
public:
    const std::string& type() const { return type_; }
    void setType(std::string type) { type_ = std::move(type); }
    const std::string& event() const { return event_; }
    void setEvent(std::string event) { event_ = std::move(event); }
    int32_t entityId() const { return entityId_; }
    void setEntityId(int32_t entityId) { entityId_ = entityId; }
    CMTimeRange timeRange() const { return timeRange_; }
    void setTimeRange(CMTimeRange timeRange) { timeRange_ = timeRange; }
    // May lie outside timeRange(), as setTime() does not compare them. Test the time's validity
    // before doing arithmetic with it.
    CMTime time() const { return time_; }
    void setTime(CMTime time) { time_ = time; }

private:
    std::string type_;
    std::string event_;
    int32_t entityId_ = 0;
    CMTimeRange timeRange_;
    CMTime time_;
};

#endif  // TEMPLATE_FACADE_NIMBO_TIME_LINE_H_
