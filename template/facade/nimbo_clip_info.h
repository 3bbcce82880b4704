#ifndef TEMPLATE_FACADE_NIMBO_CLIP_INFO_H_
#define TEMPLATE_FACADE_NIMBO_CLIP_INFO_H_

// Where a clip's source time range lands on the time line. Both ranges
// are all zero (invalid) until set.

#include <string>
#include <utility>

#include "platform/coremedia/cm_time.h"
#include "platform/foundation/ns_object.h"

class NimboClipInfo : public NSObject {
public:
    CMTimeRange sourceTimeRange() const { return sourceTimeRange_; }
    void setSourceTimeRange(CMTimeRange sourceTimeRange) { sourceTimeRange_ = sourceTimeRange; }
    CMTimeRange targetTimeRange() const { return targetTimeRange_; }
    void setTargetTimeRange(CMTimeRange targetTimeRange) { targetTimeRange_ = targetTimeRange; }
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }

private:
    CMTimeRange sourceTimeRange_;
    CMTimeRange targetTimeRange_;
    std::string path_;
};

#endif  // TEMPLATE_FACADE_NIMBO_CLIP_INFO_H_
