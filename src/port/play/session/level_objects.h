#pragma once
// The objects of a level pass, owned in their order of construction and
// destroyed in reverse: every borrower goes before, or together with, what
// it borrows.

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tovik::play {

// Each object is destroyed in reverse order when the record is released or
// goes, and its name is reported after it is gone.
class LevelObjects {
public:
    using Released = std::function<void(const std::string& name)>;
    explicit LevelObjects(Released released = {}) : released_(std::move(released)) {}
    ~LevelObjects() { release(); }
    LevelObjects(const LevelObjects&) = delete;
    LevelObjects& operator=(const LevelObjects&) = delete;

    template <typename T>
    T& own(std::string name, std::unique_ptr<T> object) {
        T& kept = *object;
        entries_.push_back({std::move(name), std::shared_ptr<void>(std::move(object))});
        return kept;
    }
    void release();
    std::vector<std::string> names() const;

private:
    struct Entry {
        std::string name;
        std::shared_ptr<void> object;
    };
    std::vector<Entry> entries_;
    Released released_;
};

// "Level pass (port-only): <name> released" on `out`.
LevelObjects::Released report_released(std::ostream& out);

}  // namespace tovik::play
