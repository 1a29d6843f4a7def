#include "lan_test_wait.h"

#include <chrono>
#include <thread>

namespace tovik::lan::test {

std::optional<std::size_t> receive_within(LanSocket& socket, LanAddress& from,
                                          std::span<unsigned char> buffer, int polls) {
    for (int poll = 0; poll < polls; ++poll) {
        if (auto got = socket.receive_from(from, buffer)) {
            return got;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

}  // namespace tovik::lan::test
