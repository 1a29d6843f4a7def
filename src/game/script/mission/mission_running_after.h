#pragma once
// The activity label the mission script host records with every native call
// goes back to "running" once a step (a delivery, the event pump, a harness
// call) ends, whether it returns or throws.

#include <string>

namespace tovik {

class RunningAfter {
public:
    explicit RunningAfter(std::string& activity) : activity_(activity) {}
    RunningAfter(const RunningAfter&) = delete;
    RunningAfter& operator=(const RunningAfter&) = delete;
    ~RunningAfter() { activity_ = "running"; }

private:
    std::string& activity_;
};

}  // namespace tovik
