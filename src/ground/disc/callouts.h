#pragma once
// HUD callouts set by mission scripts and network messages: at most one per
// (object, slot), kept in the order they were first set.

#include <cstdint>
#include <string>
#include <vector>

namespace tovik {

struct Callout {
    std::int32_t object = 0;  // ID of the object the callout points at
    float number = 0.0f;      // the script native passes an integer converted to float
    std::int32_t slot = 0;    // 0 for callouts set by the script native
    std::string text;
    bool flag = false;
};

class CalloutList {
public:
    // Adds a callout, or replaces the text and number of the one already set
    // for (object, slot), keeping its flag and its place. True when added.
    bool set(std::int32_t object, std::int32_t slot, std::string text, float number, bool flag);

    // Removes the callout of (object, slot); true when there was one.
    bool clear(std::int32_t object, std::int32_t slot);

    const std::vector<Callout>& callouts() const { return callouts_; }

private:
    std::vector<Callout>::iterator find(std::int32_t object, std::int32_t slot);

    std::vector<Callout> callouts_;
};

}  // namespace tovik
