/*
 * Runs translated NPC routines against simulated consoles whose engine calls end in shared
 * bookkeeping. A call is answered by a test handler first, then by the fixed addresses in the
 * switch, and last by the routine bound to the address. Bound routines receive the console itself
 * as host, so their own calls come back through the same dispatch and nest on one simulated stack.
 * Engine calls change the ownership map and write straight into the consoles' memories. A
 * console's index must equal its position in the engine's console list, because requests and
 * releases look it up there.
 */
#include "lan_npc_console.h"

#include "lan_net_bindings.h"
#include "lan_net_library.h"
#include "npc_tables.h"
#include "translated_routines.h"

#include "console_address.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tovik::lan::test {

namespace {
constexpr std::uint32_t kAllocate = 0x0036B180;
constexpr std::uint32_t kFree = 0x0036B130;
constexpr std::uint32_t kTableBytes = tovik::lan::kNpcTableBytes;

// Slots lie 0x200 bytes apart, so a table must fit in that space or the copy would run into the
// next handle's data.
void copy_data(NpcConsole& to, NpcConsole& from, std::uint32_t h) {
    for (std::uint32_t b = 0; b < kTableBytes; b += 4)
        to.wr(kNpcObjectData + 0x200 * h + b, from.rd(kNpcObjectData + 0x200 * h + b));
}
}  // namespace

NpcConsole::NpcConsole(NpcEngine& engine, std::uint32_t index) : engine_(engine), index_(index) {
    m.write(0x005721C8, 1, 1);
    m.write(0x005721C0, 1, index == 0 ? 1 : 0);
    m.write(0x00494178, 4, index);
}

// Rewrites the word on each use, so the address is ready to pass as a key pointer: key 3 puts
// 0x0A000003 at 0x0070000C.
std::uint32_t NpcConsole::key(std::uint32_t i) {
    wr(kNpcKeys + 4 * i, 0x0A000000u + i);
    return kNpcKeys + 4 * i;
}

std::uint32_t NpcConsole::entry(std::uint32_t i) {
    return tovik::lan::npc_table_find(m, key(i), 0);
}

std::uint32_t NpcConsole::framed(std::uint32_t size,
                                 const std::function<std::uint32_t(std::uint32_t)>& f) {
    const std::uint32_t top = stack_;
    stack_ -= size;
    // A destructor puts the stack back so that a throwing routine leaves it level too; tests that
    // expect an error can go on using the console.
    struct Restore {
        std::uint32_t& s;
        std::uint32_t v;
        ~Restore() { s = v; }
    } restore{stack_, top};
    return f(top);
}

std::uint32_t NpcConsole::call(tovik::LevelLoadMemory& memory, std::uint32_t address,
                               std::span<const std::uint32_t> args) {
    std::vector<std::uint32_t> list(args.begin(), args.end());
    // Recorded before dispatch, so calls that a handler serves or that throw are listed too, and
    // an outer call precedes the ones it makes.
    calls.push_back({address, list});
    const auto word = [&](std::size_t i) { return i < args.size() ? args[i] : 0u; };
    if (const auto found = handlers.find(address); found != handlers.end())
        return found->second(list);
    switch (address) {
        case kAllocate: {
            std::uint32_t block = heap_;
            // A recycled block is handed out whatever size is asked for; the test must list blocks
            // that are big enough.
            if (!recycled.empty()) {
                block = recycled.back();
                recycled.pop_back();
            } else {
                // Rounds up to 16 bytes: a request for 20 advances the heap by 32.
                heap_ += (word(1) + 15) & ~15u;
            }
            live_blocks.insert(block);
            return block;
        }
        case kFree:
            // Freeing twice fails here, since the first free removed the block. Freed blocks do
            // not enter the recycled list by themselves.
            if (live_blocks.erase(word(1)) == 0)
                throw std::logic_error("free of a block not allocated: " + tovik::hex8(word(1)));
            return 0;
        case 0x0042B1A0:
            return clock;
        case 0x0040B6D0:  // no network objects unless a handler says so
        case 0x0040C540:
            return 0;
        case 0x00127358:  // the console's print
            return 0;
        case 0x002EAF28:
            // A nonzero status returns before the engine is touched, so no handle is used up and
            // the slot stays unwritten.
            if (create_status != 0) return create_status;
            engine_.create(*this, word(0), word(7));
            return 0;
        case 0x002EB650: {
            const bool known = engine_.owner.count(word(1)) != 0;
            // For handle 3 the slot receives 0x006000C0; an unknown handle gets 0 and status 5.
            memory.write(word(0), 4, known ? kNpcObjects + 0x40 * word(1) : 0);
            return known ? 0 : 5;
        }
        case 0x002EC3C8:
            engine_.request(index_, word(0));
            return 0;
        case 0x002EC460:
            engine_.release(index_, word(0));
            return 0;
        case 0x00434600:  // served by the core beside its log line
            return framed(0x200, [&](std::uint32_t top) {
                tovik::lan::npc_set_owner(memory, *this, word(0), word(1), word(2), top);
                return 0u;
            });
        case 0x00435D80:
            return framed(0x200, [&](std::uint32_t top) {
                tovik::lan::npc_disconnect_owner(memory, *this, word(0), word(1), word(2), top);
                return 0u;
            });
        default:
            break;
    }
    const tovik::lan::LanBinding* b = tovik::lan::find_lan_binding(address);
    if (b == nullptr) throw std::runtime_error("unserved " + tovik::hex8(address));
    const auto routines = tovik::lan::lan_translated_routines();
    const auto found =
        std::find_if(routines.begin(), routines.end(),
                     [&](const tovik::lan::TranslatedRoutine& r) { return r.name == b->routine; });
    // The LAN list takes precedence; the general lookup is asked only when the name is not in it.
    const tovik::lan::TranslatedRoutineRun routine =
        found != routines.end() ? found->run : tovik::lan::find_translated_routine(b->routine);
    if (routine == nullptr) throw std::runtime_error(std::string("not landed ") + b->routine);
    return framed(b->frame, [&](std::uint32_t top) {
        std::vector<std::uint32_t> words;
        // The binding's string sets the routine's argument order: "s10" passes the frame top, then
        // argument 1, then argument 0. Other characters add nothing.
        for (const char* w = b->words; *w != 0; ++w) {
            if (*w == 's')
                words.push_back(top);
            else if (*w >= '0' && *w <= '9')
                words.push_back(word(static_cast<std::size_t>(*w - '0')));
        }
        const std::uint32_t r = routine(memory, *this, words);
        return b->returns_result ? r : 0u;
    });
}

// The table is read from the creator's memory and written to each listed console, but only the
// creator's slot learns the handle. New objects belong to index 0.
void NpcEngine::create(NpcConsole& c, std::uint32_t handle_slot, std::uint32_t data) {
    const std::uint32_t h = next_handle++;
    owner[h] = 0;
    for (NpcConsole* other : consoles) {
        other->wr(kNpcObjects + 0x40 * h + 4, 0);
        other->wr(kNpcObjects + 0x40 * h + 28, kNpcObjectData + 0x200 * h);
        for (std::uint32_t b = 0; b < kTableBytes; b += 4)
            other->wr(kNpcObjectData + 0x200 * h + b, c.rd(data + b));
    }
    c.wr(handle_slot, h);
}

void NpcEngine::set_owner(std::uint32_t h, std::uint32_t index) {
    owner[h] = index;
    for (NpcConsole* c : consoles) c->wr(kNpcObjects + 0x40 * h + 4, index);
}

void NpcEngine::request(std::uint32_t index, std::uint32_t h) {
    ++requests;
    // Counted as a request, yet neither owner nor data changes and no notification runs.
    if (unanswered != 0) {
        --unanswered;
        return;
    }
    // Must come before the owner changes, because the old owner is the source of the data.
    copy_data(*consoles[index], *consoles[owner[h]], h);
    set_owner(h, index);
    // Runs inside the requesting call, so the requester sees the grant before its request returns.
    consoles[index]->run(0x00432230, {index, h, 0xFFFFFFFEu});
}

void NpcEngine::release(std::uint32_t index, std::uint32_t h) {
    ++releases;
    for (NpcConsole* c : consoles)
        if (c != consoles[index]) copy_data(*c, *consoles[index], h);
    set_owner(h, 0);
}

}  // namespace tovik::lan::test
