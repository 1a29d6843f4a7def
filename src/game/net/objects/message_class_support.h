#pragma once
// What the message classes' routines share: the busy mark of a receive, the
// session test, the heap copy of the common header and the packer frame.

#include "console_net.h"
#include "console_words.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "runtime_addresses.h"

#include <cstdint>

namespace tovik::lan {

// The library is busy while a receive routine runs: set on entry when
// clear, cleared on every way out.
class Busy {
public:
    explicit Busy(LevelLoadMemory& m) : m_(m) {
        if (m.read(net::kBusyByte, 1) == 0) m.write(net::kBusyByte, 1, 1);
    }
    ~Busy() { m_.write(net::kBusyByte, 1, 0); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    LevelLoadMemory& m_;
};

inline bool session_running(LevelLoadMemory& m) {
    return m.read(net::kSessionLive, 1) != 0;
}

inline std::uint32_t virtual_of(LevelLoadMemory& m, std::uint32_t object, std::uint32_t offset) {
    return m.read(m.read(object, 4) + offset, 4);
}

// A heap copy of the common part: base class, the seven words +4..+28 and
// the delivery flags; 0 when the heap gave nothing.
inline std::uint32_t clone_header(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                  std::uint32_t size, std::uint32_t tag, std::uint32_t line) {
    std::uint32_t copy = 0;
    {
        const NetInterruptLock lock(m, h);
        copy = host_call(h, m, console::kAllocate, 0, size, tag, line);
    }
    if (copy == 0) return 0;
    m.write(copy, 4, net::kBaseMessageClass);
    for (std::uint32_t offset = 4; offset <= 28; offset += 4)
        m.write(copy + offset, 4, m.read(message + offset, 4));
    m.write(copy + 32, 1, m.read(message + 32, 1));
    return copy;
}

inline void copy_words(LevelLoadMemory& m, std::uint32_t to, std::uint32_t from,
                       std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t offset = first; offset <= last; offset += 4)
        m.write(to + offset, 4, m.read(from + offset, 4));
}

// Checks the buffer, writes the header and reports the type: the common
// frame of the class packers. `body` writes the class fields.
template <class Body>
std::uint32_t pack(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message, std::uint32_t key,
                   std::uint32_t type_slot, std::uint32_t size, std::uint32_t buffer,
                   std::uint32_t total, std::uint32_t type_global, Body body) {
    if (size < total || buffer == 0) return 0xFFFFFFFFu;
    write_message_header(m, h, message, key, size, buffer);
    body();
    if (type_slot == 0) return 0xFFFFFFFFu;
    m.write(type_slot, 4, m.read(type_global, 4));
    return total;
}

}  // namespace tovik::lan
