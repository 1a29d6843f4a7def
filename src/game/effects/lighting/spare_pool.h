#pragma once
// Lists a frame used, kept for the next frame. The game thread rebuilds the
// shadows every frame; handing the previous frame's lists out again means a
// frame like the last one allocates nothing.

#include <cstddef>
#include <utility>
#include <vector>

namespace tovik {

template <class T>
struct SparePool {
    std::vector<std::vector<T>> lists;

    // An empty list, with the storage of the next kept one when there is one.
    std::vector<T> take() {
        if (lists.empty()) return {};
        std::vector<T> v = std::move(lists.back());
        lists.pop_back();
        v.clear();
        return v;
    }

    // Keeps the `member` list of each owner, last first, so take() hands
    // them back in the order the frame used them and each owner of a frame
    // like the last gets the list it had before.
    template <class Owners, class Member>
    void give_all(Owners& owners, Member member) {
        keep_room(owners.size());
        for (auto o = owners.rbegin(); o != owners.rend(); ++o) lists.push_back(std::move((*o).*member));
    }

    // Room for `count` more lists, taken while a frame is built so that the
    // next frame's give_all does not grow the pool.
    void keep_room(std::size_t count) { lists.reserve(lists.size() + count); }
};

}  // namespace tovik
