/*
 * Bundles what is known of a touch: its type, two collections of points, the size of the surface
 * and a timestamp. The setters are independent, so an event is complete only once its creator has
 * called each one it needs.
 */
#ifndef TEMPLATE_FACADE_NIMBO_TOUCH_EVENT_H_
#define TEMPLATE_FACADE_NIMBO_TOUCH_EVENT_H_

// A touch on a rendering surface.

#include <cstdint>
#include <utility>

#include "platform/foundation/ns_object.h"
#include "platform/uikit/cg_geometry.h"
#include "template/facade/nimbo_facade_types.h"

class NimboTouchEvent : public NSObject {
public:
    uint64_t type() const { return type_; }
    void setType(uint64_t type) { type_ = type; }
    // Sets: the order carries no meaning.
    const NimboArray& currentTouchPoints() const { return currentTouchPoints_; }
    // Takes the array by value and moves it in, so a caller that is done with its own can pass it
    // with std::move.
    void setCurrentTouchPoints(NimboArray currentTouchPoints) { currentTouchPoints_ = std::move(currentTouchPoints); }
    const NimboArray& allTouchPoints() const { return allTouchPoints_; }
    // Not merged with the current points: setting one collection leaves the other unchanged.
    void setAllTouchPoints(NimboArray allTouchPoints) { allTouchPoints_ = std::move(allTouchPoints); }
    CGSize surfaceSize() const { return surfaceSize_; }
    void setSurfaceSize(CGSize surfaceSize) { surfaceSize_ = surfaceSize; }
    double timestamp() const { return timestamp_; }
    void setTimestamp(double timestamp) { timestamp_ = timestamp; }

private:
    uint64_t type_ = 0;
    NimboArray currentTouchPoints_;
    NimboArray allTouchPoints_;
    CGSize surfaceSize_;
    double timestamp_ = 0.0;
};

#endif  // TEMPLATE_FACADE_NIMBO_TOUCH_EVENT_H_
