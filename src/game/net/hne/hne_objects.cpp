// The engine's worlds, handles, objects and data streams, its sending and
// relevance, and the replication of objects between clients.

#include "hne_library.h"
#include "hne_memory.h"

#include "level_load_host.h"
#include "level_load_memory.h"
#include "peer_message_rejected.h"
#include "received_number.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::lan {
namespace {

using namespace hne;
using namespace hne_detail;

// A handle indexes two parallel tables: a word holding the object record's address and a state
// byte, where 0 is free, 1 reserved and 2 live. Creation and a received full update fill both, and
// deletion clears the address before it releases the record. Owned objects then send full updates
// or packed changed fields, and the receive handlers check a body before they write it into the
// same records. Each object keeps a shadow copy of its data, which a broadcast or an update brings
// level with what was sent, so later change tests compare against it.
constexpr std::uint32_t kWorlds = 0x0051FED8;
constexpr std::uint32_t kHandleTable = 0x005880B0;
constexpr std::uint32_t kHandleStates = 0x0058C178;
constexpr std::uint32_t kHighWater = 0x0048C464;
constexpr std::uint32_t kStreamPool = 0x0048C4A8;
constexpr std::uint32_t kRelevanceRoutines = 0x00590218;
constexpr std::uint32_t kEngineSend = 0x002DE398;
constexpr std::uint32_t kFieldBuffer = 0x0051F8D8;
constexpr std::uint32_t kFullBuffer = 0x0051FAD8;
constexpr std::uint32_t kFieldUpdateId = 0x005983F0;
constexpr std::uint32_t kFullUpdateId = 0x005983F4;
constexpr std::uint32_t kDeleteId = 0x00598400;
constexpr std::uint32_t kRequestId = 0x00598404;
constexpr std::uint32_t kGrantId = 0x005983E0;
constexpr std::uint32_t kReleaseId = 0x00598408;
constexpr std::uint32_t kHandles = 4096;
constexpr std::uint32_t kStreams = 2048;
// Besides marking an unowned object, this value is the send target when no single client is meant,
// and as the change code -1 it tells a changed routine that the whole object was rewritten.
constexpr std::uint32_t kNoOwner = 0xFFFFFFFF;
constexpr std::uint32_t kMalformed = 0xFFFFFFFF;
constexpr std::uint32_t kSendFlags = 0x50;


// An out-of-range handle reads as no object, so callers may pass a handle straight from a message.
// The state accessors below have no such bound and need a handle already known to be under 4096.
std::uint32_t object_of(LevelLoadMemory& m, std::uint32_t handle) {
    return handle < kHandles ? rd(m, kHandleTable + 4 * handle) : 0;
}
std::uint32_t state_of(LevelLoadMemory& m, std::uint32_t handle) {
    return rd(m, kHandleStates + handle, 1);
}
void set_state(LevelLoadMemory& m, std::uint32_t handle, std::uint32_t state) {
    wr(m, kHandleStates + handle, state, 1);
}
std::uint32_t current_world(LevelLoadMemory& m) {
    return rd(m, kCurrentWorld);
}
// The current world's record, 0 when the index is out of range or it has none.
std::uint32_t world_record(LevelLoadMemory& m) {
    const std::uint32_t w = current_world(m);
    // The index is unsigned, so a negative one held in memory also fails this test.
    return w <= 3 ? rd(m, kWorlds + 4 * w) : 0;
}
std::uint32_t local_client(LevelLoadMemory& m, std::uint32_t world) {
    // The world record opens with 256 client sub-record addresses, which fill bytes 0 to 1023. The
    // local client's index is the word right after them.
    return rd(m, world + 1024);
}
std::uint32_t slot_count(LevelLoadMemory& m, std::uint32_t world) {
    // A client loop never walks past the 256 slots the records have.
    return std::min<std::uint32_t>(rd(m, world + 1092), 256);
}
std::uint32_t client_record(LevelLoadMemory& m, std::uint32_t client) {
    const std::uint32_t table = rd(m, kClientTable);
    return table != 0 && client < 256 ? rd(m, table + 4 * client) : 0;
}

// A view of one 552-byte class record: the data size at +0, the field count at +4, the name at +8,
// 64 descriptor addresses at +40 and 64 field offsets at +296. The arrays end exactly at the
// record's end, since 40 + 256 = 296 and 296 + 256 = 552. Size and field count are read once,
// while descriptors and offsets are read from memory at each call.
struct ClassInfo {
    std::uint32_t record = 0;
    std::uint32_t size = 0;
    std::uint32_t fields = 0;
    std::uint32_t descriptor(LevelLoadMemory& m, std::uint32_t i) const {
        return rd(m, record + 40 + 4 * i);
    }
    std::uint32_t offset(LevelLoadMemory& m, std::uint32_t i) const {
        return rd(m, record + 296 + 4 * i);
    }
};
ClassInfo class_info(LevelLoadMemory& m, std::uint32_t klass) {
    ClassInfo c;
    // The mask keeps the address inside the 16 records, so class 17 would read as class 1. Callers
    // that must refuse such a number compare it with 16 themselves.
    c.record = kClassRecords + kClassRecordSize * (klass & 0x0F);
    c.size = rd(m, c.record);
    // Clamped to 64 because both arrays in the record have 64 entries; a larger count would read
    // past them.
    c.fields = std::min<std::uint32_t>(rd(m, c.record + 4), 64);
    return c;
}
std::uint32_t field_bytes(LevelLoadMemory& m, std::uint32_t descriptor) {
    // Element size times element count, multiplied in 64 bits: 65536 times 65536 would wrap to 0
    // in 32 bits and pass every size check. The answer is capped at 65535, which is still above
    // the 510-byte send limit and the 1536-byte receive limit, so an absurd field is refused
    // instead of truncated into a plausible one.
    const std::uint64_t n = std::uint64_t{rd(m, descriptor + 4)} * rd(m, descriptor + 8);
    return n > 0xFFFF ? 0xFFFF : static_cast<std::uint32_t>(n);
}

// A received field's numbers: a float field (types 6, 12 and 13; 7, 14 and
// 15 in double precision) whose elements are not finite, are subnormal or
// lie beyond where their squares stay finite is the sender's fault, refused
// naming the field before anything of the update is applied. The game's
// routines the value reaches (sight, navigation, placement) take only such
// numbers.
constexpr double kReceivedFieldLimit = 1.0e18;
void check_field_numbers(LevelLoadMemory& m, std::uint32_t descriptor, std::uint32_t at,
                         const std::string& update, std::uint32_t field) {
    const std::uint32_t type = rd(m, descriptor + 12);
    const bool single = type == 6 || type == 12 || type == 13;
    const bool twice = type == 7 || type == 14 || type == 15;
    if (!single && !twice) return;
    const std::uint32_t n = field_bytes(m, descriptor);
    // Only whole elements are tested. A 12-byte float field is read at 0, 4 and 8, and a tail
    // shorter than one element is left alone.
    for (std::uint32_t e = 0; e + (twice ? 8 : 4) <= n; e += twice ? 8 : 4) {
        // A double is two console words with the low half first.
        const std::uint64_t bits =
            twice ? std::uint64_t{rd(m, at + e)} | std::uint64_t{rd(m, at + e + 4)} << 32
                  : rd(m, at + e);
        const bool ok = twice ? received_double_ok(bits, kReceivedFieldLimit)
                              : received_float_ok(static_cast<std::uint32_t>(bits),
                                                  static_cast<float>(kReceivedFieldLimit));
        if (ok) continue;
        throw lan::PeerMessageRejected("HNE: " + update + " with field " + std::to_string(field) +
                                       " out of range (" + received_number_text(bits, twice) + ")");
    }
}

// The float fields the game reads back as a whole number of hit points: a
// mirrored human's health in its player record. The owner writes a whole
// number of 0 or more there; the mirroring console hands it to the health
// routine, and the damage and burning routines refuse hit points past 2^24
// (the whole numbers a float holds exactly), so a larger one would end the
// level at that character's next hit, and one below 0 would leave a
// character counted alive that no damage reaches.
struct RangedField {
    std::string_view class_name;
    std::uint32_t offset;
    float low;
    float high;
};
constexpr RangedField kRangedFields[] = {{"cNetHuman", 56, 0.0f, 16777216.0f}};

std::string class_name(LevelLoadMemory& m, const ClassInfo& k) {
    std::string name;
    // The name area is 32 bytes long, from +8 up to the descriptors at +40. A name that fills it
    // has no terminator, so the loop bound ends it.
    for (std::uint32_t i = 0; i < 32; ++i) {
        const auto c = static_cast<char>(rd(m, k.record + 8 + i, 1));
        if (c == 0) break;
        name.push_back(c);
    }
    return name;
}

// A received field's numbers, and for a field of kRangedFields its value
// within the range its reader takes.
void check_field(LevelLoadMemory& m, const ClassInfo& k, std::uint32_t index, std::uint32_t at,
                 const std::string& update) {
    const std::uint32_t descriptor = k.descriptor(m, index);
    // Runs first, so the range test below sees only finite values.
    check_field_numbers(m, descriptor, at, update, index);
    const std::uint32_t type = rd(m, descriptor + 12);
    // A ranged field is a single four-byte float; an array of floats or another type has had all
    // its checks by now.
    if (type != 6 || field_bytes(m, descriptor) != 4) return;
    const std::uint32_t offset = k.offset(m, index);
    for (const RangedField& r : kRangedFields) {
        // The offset is compared first, which spares building the name string for fields that
        // cannot match.
        if (r.offset != offset || class_name(m, k) != r.class_name) continue;
        const float value = std::bit_cast<float>(rd(m, at));
        if (value >= r.low && value <= r.high) continue;
        throw lan::PeerMessageRejected("HNE: " + update + " with field " + std::to_string(index) +
                                       " (" + std::string(r.class_name) + " +" +
                                       std::to_string(offset) + ") out of range (" +
                                       received_number_text(rd(m, at), false) + ")");
    }
}

// Releases the block at `slot` through the library's release hook.
void release(const HneLibrary& lib, std::uint32_t slot) {
    hne_free(lib, slot);
}

void copy(LevelLoadMemory& m, std::uint32_t dest, std::uint32_t src, std::uint32_t n) {
    hne_copy_bytes(m, dest, src, n);
}

// Makes the four blocks of an object of class `c` in `world`; on any
// failure releases what was made and answers false.
bool make_object_blocks(const HneLibrary& lib, std::uint32_t object, const ClassInfo& c,
                        std::uint32_t world, std::uint32_t sp) {
    LevelLoadMemory& m = lib.memory;
    // The four blocks are the live data at +28, its shadow copy at +32, one send time for each
    // client slot at +56 and one time for each field at +60. All four allocations are attempted
    // before the results are tested, so on failure every slot has been written by this call and
    // can go to the release loop.
    wr(m, object + 28, hne_alloc_reported(lib, c.size, sp));
    wr(m, object + 32, hne_alloc_reported(lib, c.size, sp));
    wr(m, object + 56, hne_alloc_reported(lib, 4 * slot_count(m, world), sp));
    wr(m, object + 60, hne_alloc_reported(lib, 4 * c.fields, sp));
    if (rd(m, object + 28) && rd(m, object + 32) && rd(m, object + 56) && rd(m, object + 60))
        return true;
    for (const std::uint32_t at : {32u, 28u, 56u, 60u}) release(lib, object + at);
    return false;
}

void release_object_blocks(const HneLibrary& lib, std::uint32_t object) {
    for (const std::uint32_t at : {32u, 28u, 56u, 60u}) release(lib, object + at);
}

// Releases an object record whose address sits in a scratch slot.
void release_record(const HneLibrary& lib, std::uint32_t object, std::uint32_t slot) {
    // The release routine takes the address of a slot that holds the pointer, not the pointer
    // itself, so the record's address needs a memory word outside the record.
    wr(lib.memory, slot, object);
    release(lib, slot);
}

}  // namespace

// ---------------------------------------------------------------- worlds

std::uint32_t hne_world_record(const HneLibrary& lib, std::uint32_t world, std::uint32_t out) {
    if (out == 0) return kBadArgument;
    // Cleared before the range check, so a failing call leaves 0 behind. A valid world without a
    // record also gives 0 but answers success, so a caller has to test the result as well as the
    // status.
    wr(lib.memory, out, 0);
    if (world > 3) return 15;
    wr(lib.memory, out, rd(lib.memory, kWorlds + 4 * world));
    return kOk;
}

std::uint32_t hne_make_world_record(const HneLibrary& lib, std::uint32_t world, std::uint32_t out,
                                    std::uint32_t sp) {
    LevelLoadMemory& m = lib.memory;
    if (out == 0) return kBadArgument;
    wr(m, out, 0);
    if (world >= 4) return kBadArgument;
    // An existing record is reused, so repeated calls give the same address and allocate once.
    if (rd(m, kWorlds + 4 * world) == 0) {
        const std::uint32_t record = hne_alloc_reported(lib, 1104, sp - 32);
        if (record == 0) return kOutOfMemory;
        wr(m, kWorlds + 4 * world, record);
    }
    wr(m, out, rd(m, kWorlds + 4 * world));
    return kOk;
}

std::uint32_t hne_world_client_record(const HneLibrary& lib, std::uint32_t world,
                                      std::uint32_t client, std::uint32_t out, std::uint32_t sp,
                                      bool make) {
    LevelLoadMemory& m = lib.memory;
    wr(m, sp - 48, 0);
    if (out == 0) return kBadArgument;
    wr(m, out, 0);
    if (world > 3 || client > 255) return kBadArgument;
    // The lookup answers through a scratch word on the emulated stack, because its output has to
    // be a console address.
    if (const std::uint32_t s = hne_world_record(lib, world, sp - 48); s != 0) return s;
    const std::uint32_t record = rd(m, sp - 48);
    if (record == 0) return kNotFound;
    std::uint32_t sub = rd(m, record + 4 * client);
    // Without `make`, a client that has no sub-record gives success with 0 in `out`. With it, the
    // 44-byte sub-record is allocated on first use and stored in the world's slot for later calls.
    if (sub == 0 && make) {
        sub = hne_alloc_reported(lib, 44, sp - 64);
        if (sub == 0) return kOutOfMemory;
        wr(m, record + 4 * client, sub);
    }
    wr(m, out, sub);
    return kOk;
}

std::uint32_t hne_object_of_handle(const HneLibrary& lib, std::uint32_t out, std::uint32_t handle) {
    if (out == 0) return kBadArgument;
    // An out-of-range handle is an error, while an unused one in range is a success with 0.
    if (handle >= kHandles) {
        wr(lib.memory, out, 0);
        return kTableLimit;
    }
    wr(lib.memory, out, object_of(lib.memory, handle));
    return kOk;
}

std::uint32_t hne_reserve_handles(const HneLibrary& lib, std::span<const std::uint32_t> args) {
    LevelLoadMemory& m = lib.memory;
    const std::uint32_t n = args.empty() ? 0 : args[0];
    if (n > 4095) return 256;
    // Keeps the whole run inside the state table: for n = 4 the last start tried is 4091, whose
    // run ends at 4094. The search is first fit from handle 0.
    const std::uint32_t limit = args.empty() ? kHandles : kHandles - n;
    for (std::uint32_t g = 0; g < limit; ++g) {
        if (state_of(m, g) != 0) continue;
        bool free = true;
        for (std::uint32_t i = 0; i < n && free; ++i) free = state_of(m, g + i) == 0;
        if (!free) continue;
        // Only a run found entirely free is marked, so a failed search changes no state. A request
        // for zero handles answers the first free handle and reserves nothing.
        for (std::uint32_t i = 0; i < n; ++i) set_state(m, g + i, 1);
        return g;
    }
    return 0xFFFFFFFF;
}

std::uint32_t hne_stream_record(const HneLibrary& lib, std::uint32_t id, std::uint32_t out,
                                std::uint32_t sp) {
    LevelLoadMemory& m = lib.memory;
    if (out == 0) return kBadArgument;
    wr(m, out, 0);
    if (id >= kStreams) return kTableLimit;
    // The pool of 2048 records of 68 bytes, 139264 bytes in all, is made at the first valid
    // request. The first byte of each record is its in-use mark and is cleared here, once. Record
    // 3 then lies at pool + 204.
    if (rd(m, kStreamPool) == 0) {
        const std::uint32_t pool = hne_alloc_reported(lib, 68 * kStreams, sp - 48);
        if (pool == 0) return kOutOfMemory;
        wr(m, kStreamPool, pool);
        for (std::uint32_t i = 0; i < kStreams; ++i) wr(m, pool + 68 * i, 0, 1);
    }
    wr(m, out, rd(m, kStreamPool) + 68 * id);
    return kOk;
}

std::uint32_t hne_reserve_client_ranges(const HneLibrary& lib, std::uint32_t a, std::uint32_t sp) {
    LevelLoadMemory& m = lib.memory;
    if (a == 0) return 0;
    // The client record holds its handle range as a first handle at +6 and a count at +8, and its
    // stream range in the same way at +10 and +12, all halfwords. Only free handles become
    // reserved, so a live object inside the range keeps its state of 2.
    const std::uint32_t first = rd(m, a + 6, 2);
    if (first < kHandles)
        for (std::uint32_t h = first; h < first + rd(m, a + 8, 2) && h < kHandles; ++h)
            if (state_of(m, h) == 0) set_state(m, h, 1);
    const std::uint32_t stream = rd(m, a + 10, 2);
    const std::uint32_t count = rd(m, a + 12, 2);
    if (stream < kStreams && count != 0) {
        for (std::uint32_t id = stream; id < stream + count; ++id) {
            if (id >= kStreams) continue;
            if (hne_stream_record(lib, id, sp - 16, sp) != 0) {
                // On failure the scratch slot gives no usable record. For the first stream nothing
                // earlier has filled it either, so the call stops with an error; a later stream is
                // skipped.
                if (id == stream)
                    throw std::runtime_error("002db470: the second handle space could not be allocated (an undefined stack slot)");
                continue;
            }
            wr(m, rd(m, sp - 16), 1, 1);
        }
    }
    return 0;
}

// ---------------------------------------------------------------- objects

std::uint32_t hne_create_object(const HneLibrary& lib, std::uint32_t r, std::uint32_t sp) {
    LevelLoadMemory& m = lib.memory;
    // The create record gives the output address at +0, the ownership choice at +4, a time added
    // to the clock at +12, the relevance byte at +16, the resend interval at +20, optional initial
    // data at +28, the name at +32 and the class at +36. The bytes at +8 and +24 are copied into
    // the object unchanged.
    const std::uint32_t out = rd(m, r);
    // Set before any check, so every later failure leaves an impossible handle. The missing-world
    // case below answers success with this same value, so callers should test the handle too.
    if (out != 0) wr(m, out, 0xFFFFFFFF);
    const std::uint32_t name = rd(m, r + 32);
    const std::uint32_t klass = rd(m, r + 36);
    if (out == 0 || name == 0 || klass >= 16) return kBadArgument;
    if (current_world(m) > 3) return 15;
    const std::uint32_t world = world_record(m);
    if (world == 0) return kOk;
    const std::uint32_t me = local_client(m, world);
    if (sgn(me) < 0 || me >= slot_count(m, world)) return kNoClientTable;
    const std::uint32_t client = client_record(m, me);
    if (client == 0) return kNoClientTable;
    const std::uint32_t first = rd(m, client + 6, 2);
    const std::uint32_t count = rd(m, client + 8, 2);
    if (count == 0) return 19;
    std::uint32_t h = kHandles;
    // Takes the first handle in this client's own range that is not live. With first = 100 and
    // count = 50 it tries 100 to 149; a reserved handle counts as available, because reservation
    // is what sets the range aside for this client.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t candidate = first + i;
        if (candidate < kHandles && state_of(m, candidate) != 2) {
            h = candidate;
            break;
        }
    }
    if (h == kHandles) return 19;
    const std::uint32_t object = hne_alloc_reported(lib, 68, sp - 128);
    // The record's address stays in this slot so the failure path below can release it.
    wr(m, sp - 120, object);
    if (object == 0) return kOutOfMemory;
    // The old state and high-water mark are kept so that a failed block allocation can put back
    // the tables exactly as they were.
    const std::uint32_t old_state = state_of(m, h);
    const std::uint32_t old_high = rd(m, kHighWater);
    wr(m, kHandleTable + 4 * h, object);
    set_state(m, h, 2);
    // The mark is one past the highest handle used, so handle 7 raises it to at least 8. The
    // update pass walks handles below it and would miss an object above it.
    wr(m, kHighWater, std::max(old_high, h + 1));
    // A choice of 2 creates the object unowned; any other value gives it to this client. The
    // master at +8 is this client in both cases.
    wr(m, object + 4, rd(m, r + 4) == 2 ? kNoOwner : me);
    wr(m, object + 2, rd(m, r + 8), 1);
    wr(m, object + 8, me);
    wr(m, object + 3, rd(m, r + 24), 1);
    wr(m, object + 1, rd(m, r + 16), 1);
    wr(m, object + 44, rd(m, kClock) + rd(m, r + 12));
    const ClassInfo c = class_info(m, klass);
    if (!make_object_blocks(lib, object, c, world, sp - 128)) {
        release(lib, sp - 120);
        wr(m, kHighWater, old_high);
        set_state(m, h, old_state);
        wr(m, kHandleTable + 4 * h, 0);
        return kOutOfMemory;
    }
    // Fifteen name bytes go to +12 and the terminator to +27, so a longer name is cut to 15
    // characters and still ends.
    hne_copy_string_bounded(m, object + 12, name, 15);
    wr(m, object + 27, 0, 1);
    wr(m, object, klass, 1);
    // A last full update time of 0 means none was sent yet, which makes the next update pass send
    // the whole object.
    wr(m, object + 52, 0);
    wr(m, object + 48, rd(m, r + 20));
    // Only the live block receives the initial data; the shadow is brought level by the first
    // broadcast full update. Without initial data the block stays as it was allocated.
    if (const std::uint32_t data = rd(m, r + 28); data != 0) copy(m, rd(m, object + 28), data, c.size);
    wr(m, out, h);
    return kOk;
}

std::uint32_t hne_call_created(const HneLibrary& lib, std::uint32_t client, std::uint32_t handle) {
    LevelLoadMemory& m = lib.memory;
    const std::uint32_t object = object_of(m, handle);
    // A client index past the table, a missing object or a class with no routine makes the call do
    // nothing. The answer is 0 either way.
    if (client >= 256 || object == 0) return 0;
    const std::uint32_t routine = rd(m, kCreatedCallbacks + 4 * (rd(m, object, 1) & 0x0F));
    if (routine != 0) call(lib, routine, client, handle);
    return 0;
}

std::uint32_t hne_call_changed(const HneLibrary& lib, std::uint32_t client, std::uint32_t handle,
                               std::uint32_t what) {
    LevelLoadMemory& m = lib.memory;
    const std::uint32_t object = object_of(m, handle);
    // The code is a field index from 0 to 63, -1 for a whole-object update or -2 for a change of
    // owner. The client is not bounded here as in the other two callbacks, because an unowned
    // object passes kNoOwner.
    if (object == 0 || (sgn(what) < -2 || sgn(what) > 63)) return 0;
    const std::uint32_t routine = rd(m, kChangedCallbacks + 4 * (rd(m, object, 1) & 0x0F));
    if (routine != 0) call(lib, routine, client, handle, what);
    return 0;
}

std::uint32_t hne_call_deleted(const HneLibrary& lib, std::uint32_t client, std::uint32_t handle) {
    LevelLoadMemory& m = lib.memory;
    const std::uint32_t object = object_of(m, handle);
    if (client >= 256 || object == 0) return 0;
    const std::uint32_t routine = rd(m, kDeletedCallbacks + 4 * (rd(m, object, 1) & 0x0F));
    if (routine != 0) call(lib, routine, client, handle);
    return 0;
}

std::uint32_t hne_delete_object(const HneLibrary& lib, std::uint32_t handle, std::uint32_t sp) {
    LevelLoadMemory& m = lib.memory;
    wr(m, sp - 44, 0);
    if (handle >= kHandles) return kBadArgument;
    if (current_world(m) >= 4) return kTableLimit;
    std::uint32_t object = object_of(m, handle);
    if (object == 0) return kTableLimit;
    // Read before the callback, which may itself delete the object and release this record.
    const std::uint32_t master = rd(m, object + 8);
    hne_call_deleted(lib, master, handle);
    // The callback ran game code, so the object is looked up again; if it is gone, the work is
    // already done and releasing it here would release it twice.
    object = object_of(m, handle);
    if (object == 0) return kOk;
    // A handle in its master's range goes back to reserved so that client can use it again, and
    // one outside becomes free. For a range of 100 to 149, handle 120 ends as 1 and handle 150 as
    // 0. If the master has no client record, the handle stays reserved.
    set_state(m, handle, 1);
    if (const std::uint32_t record = client_record(m, master); record != 0) {
        const std::uint32_t first = rd(m, record + 6, 2);
        const std::uint32_t count = rd(m, record + 8, 2);
        if (handle < first || handle >= first + count) set_state(m, handle, 0);
    }
    // The blocks go first because their addresses are stored in the record that is released last.
    release_object_blocks(lib, object);
    wr(m, kHandleTable + 4 * handle, 0);
    release_record(lib, object, sp - 44);
    return kOk;
}

std::uint32_t hne_delete_object_everywhere(const HneLibrary& lib, std::uint32_t handle,
                                           std::uint32_t sp) {
    LevelLoadMemory& m = lib.memory;
    if (handle >= kHandles) return kBadArgument;
    if (current_world(m) > 3) return kTableLimit;
    // The local delete comes first and its status is ignored, so the two-byte message naming the
    // handle is sent even when this console had no such object. The body is written only
    // afterwards, into the scratch area.
    hne_delete_object(lib, handle, sp - 48);
    wr(m, sp - 48, handle, 2);
    hne_send(lib, kSendFlags, current_world(m), kNoOwner, rd(m, kDeleteId), 2, sp - 48);
    return kOk;
}

std::uint32_t hne_release_object(const HneLibrary& lib, std::uint32_t handle, std::uint32_t sp) {
    LevelLoadMemory& m = lib.memory;
    if (handle >= kHandles) return kBadArgument;
    const std::uint32_t object = object_of(m, handle);
    if (current_world(m) >= 4 || object == 0) return kTableLimit;
    const std::uint32_t world = world_record(m);
    if (world == 0) return kOk;
    // Only the object's master announces the deletion to the others; any other client drops just
    // its own copy.
    if (local_client(m, world) == rd(m, object + 8)) return hne_delete_object_everywhere(lib, handle, sp - 48);
    return hne_delete_object(lib, handle, sp - 48);
}

// ---------------------------------------------------------------- sending

std::uint32_t hne_send(const HneLibrary& lib, std::uint32_t flags, std::uint32_t world,
                       std::uint32_t target, std::uint32_t type, std::uint32_t length,
                       std::uint32_t data) {
    if (type > 255 || sgn(length) < 1 || data == 0) return kBadArgument;
    // The flag byte is sign-extended to a word for the engine's routine: 0x50 stays 0x50, while
    // 0x80 becomes 0xFFFFFF80.
    const auto f = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(flags & 0xFF)));
    return call(lib, kEngineSend, f, world, target, 0u, type, length, data);
}

std::uint32_t hne_send_masked(const HneLibrary& lib, std::uint32_t flags, std::uint32_t world,
                              std::uint32_t klass, std::uint32_t type, std::uint32_t length,
                              std::uint32_t data, std::uint32_t mask) {
    LevelLoadMemory& m = lib.memory;
    if (klass > 5 || type >= 256 || sgn(length) <= 0 || data == 0 || mask == 0) return kBadArgument;
    if (world > 3) return 15;
    const std::uint32_t record = rd(m, kWorlds + 4 * world);
    if (record == 0) return kOk;
    if (rd(m, record + 1100) == 4) return 15;
    // The mask is a bit array followed by the lowest and highest client to visit, at +36 and +40.
    // A negative high or a reversed range means nobody is selected, which is a success with
    // nothing sent.
    const std::int32_t low = sgn(rd(m, mask + 36));
    const std::int32_t high = sgn(rd(m, mask + 40));
    if (high < 0 || high < low) return kOk;
    const auto f = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(flags & 0xFF)));
    bool failed = false;
    // The range is clamped to the 256 client slots whatever the mask holds.
    for (std::int32_t i = std::max(low, 0); i <= std::min(high, 255); ++i) {
        const auto client = static_cast<std::uint32_t>(i);
        if (client == local_client(m, record) || client_record(m, client) == 0) continue;
        // Client 10 is bit 2 of byte 1.
        if ((rd(m, mask + client / 8, 1) & (1u << (client % 8))) == 0) continue;
        // A failed send does not stop the loop, so the remaining clients still get the message;
        // the failure is reported once at the end as 13.
        if (call(lib, kEngineSend, f, world, client, klass, type, length, data) != 0) failed = true;
    }
    return failed ? 13 : kOk;
}

void hne_compute_relevance(const HneLibrary& lib, std::uint32_t mask, std::uint32_t handle) {
    LevelLoadMemory& m = lib.memory;
    const std::uint32_t world = world_record(m);
    const std::uint32_t object = object_of(m, handle);
    if (mask == 0 || handle >= kHandles || current_world(m) >= 4 || world == 0 || object == 0) return;
    // High starts at -1 and low at the slot count, the empty range that hne_send_masked treats as
    // nobody. An early return above leaves the mask untouched, so its contents mean something only
    // for a live object in a valid world.
    wr(m, mask + 40, 0xFFFFFFFF);
    wr(m, mask + 36, slot_count(m, world));
    const std::uint32_t r = rd(m, object + 1, 1);
    const std::uint32_t routine = rd(m, kRelevanceRoutines + 4 * r);
    hne_fill_bytes(m, mask, 0, 33);
    for (std::uint32_t i = 0; i < slot_count(m, world); ++i) {
        if (client_record(m, i) == 0 || i == local_client(m, world)) continue;
        // Raised only when there is a client to ask about, so an object with a missing routine
        // passes while this console is alone.
        if (routine == 0) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "002e2dd0: relevance byte %u has no callback (0x00590218): a jump to 0", r);
            throw std::runtime_error(text);
        }
        if (call(lib, routine, i, handle) != 0) hne_mask_add(lib, mask, i);
    }
}

// ---------------------------------------------------------------- replication

std::uint32_t hne_send_full_update(const HneLibrary& lib, std::uint32_t a, std::uint32_t b,
                                   std::uint32_t c) {
    LevelLoadMemory& m = lib.memory;
    if (b >= kHandles) return kBadArgument;
    const std::uint32_t object = object_of(m, b);
    if (object == 0) return kNotFound;
    if (current_world(m) > 3) return 15;
    const std::uint32_t world = world_record(m);
    if (world == 0) return kOk;
    const std::uint32_t r = rd(m, object + 1, 1);
    // The 44-byte mask at c - 144 ends at c - 100, and the 36-byte header at c - 192 ends at c -
    // 156, so the two scratch areas do not overlap.
    const std::uint32_t mask = c - 144;
    // Relevance byte 0 means every client gets the object. Otherwise a broadcast builds a mask,
    // and a single target is put to the relevance routine directly, where a 0 answer ends the call
    // successfully with nothing sent.
    if (r != 0) {
        if (a == kNoOwner)
            hne_compute_relevance(lib, mask, b);
        else if (call(lib, rd(m, kRelevanceRoutines + 4 * r), a, b) == 0)
            return kOk;
    }
    const std::uint32_t owner = rd(m, object + 4);
    const std::uint32_t me = local_client(m, world);
    // A console may send an object it owns or one that nobody owns; another client's object is
    // refused.
    if (owner != kNoOwner && owner != me) return kTableLimit;
    const std::uint32_t h = c - 192;
    hne_fill_bytes(m, h, 0, 36);
    wr(m, h, rd(m, object + 8), 1);
    wr(m, h + 1, rd(m, object, 1), 1);
    wr(m, h + 2, r, 1);
    wr(m, h + 3, rd(m, object + 3, 1), 1);
    wr(m, h + 4, rd(m, object + 2, 1), 1);
    // The owner shrinks to 16 bits, so kNoOwner travels as 0xFFFF and the receiver's sign
    // extension restores it.
    wr(m, h + 6, owner & 0xFFFF, 2);
    wr(m, h + 8, b, 2);
    wr(m, h + 12, rd(m, object + 44));
    wr(m, h + 16, rd(m, object + 48));
    hne_copy_string_bounded(m, h + 20, object + 12, 16);
    copy(m, kFullBuffer, h, 36);
    std::uint32_t length = 36;
    const ClassInfo k = class_info(m, rd(m, object, 1));
    const std::uint32_t data = rd(m, object + 28);
    const std::uint32_t now = rd(m, kClock);
    for (std::uint32_t i = 0; i < k.fields; ++i) {
        const std::uint32_t d = k.descriptor(m, i);
        if (d == 0) return kNotFound;
        const std::uint32_t n = field_bytes(m, d);
        // A message holds at most 510 bytes, and 510 less the 36-byte header gives the 474 for the
        // first field.
        if ((i == 0 && n > 474) || (i > 0 && n > 510 - length)) break;
        copy(m, kFullBuffer + length, data + k.offset(m, i), n);
        wr(m, rd(m, object + 60) + 4 * i, now);
        length += n;
    }
    wr(m, object + 52, now);
    // A broadcast makes the shadow equal to the data, so the fields just sent no longer read as
    // changed. An update for one client leaves the shadow alone, because the other clients have
    // not received these values.
    if (a == kNoOwner) {
        copy(m, rd(m, object + 32), data, k.size);
        for (std::uint32_t j = 0; j < slot_count(m, world); ++j)
            if (client_record(m, j) != 0) wr(m, rd(m, object + 56) + 4 * j, now);
    } else if (a < slot_count(m, world)) {
        wr(m, rd(m, object + 56) + 4 * a, now);
    }
    if (r != 0 && a == kNoOwner)
        hne_send_masked(lib, kSendFlags, current_world(m), 0, rd(m, kFullUpdateId), length,
                        kFullBuffer, mask);
    else
        hne_send(lib, kSendFlags, current_world(m), a, rd(m, kFullUpdateId), length, kFullBuffer);
    return kOk;
}

std::uint32_t hne_on_full_update(const HneLibrary& lib, std::uint32_t a, std::uint32_t b,
                                 std::uint32_t c, std::uint32_t d) {
    LevelLoadMemory& m = lib.memory;
    const std::uint32_t world = world_record(m);
    if (c == 0 || current_world(m) >= 4 || a >= 4 || b >= 256 || world == 0) return kMalformed;
    const std::uint32_t klass = rd(m, c + 1, 1);
    std::uint32_t u = rd(m, c + 8, 2);
    const std::uint32_t w = rd(m, c, 1);
    // A class the library never defined, or one whose fields do not fit a
    // message body, cannot have been sent by a peer running the same game.
    if (klass >= rd(m, kClassCount) || klass >= 16) return kMalformed;
    const ClassInfo k = class_info(m, klass);
    // Counts the header and then each field of the class. The limit is tested after every
    // addition, so the sum stays far from overflowing even with fields at the 65535 cap.
    std::uint32_t total = 36;
    for (std::uint32_t i = 0; i < k.fields; ++i) {
        const std::uint32_t dsc = k.descriptor(m, i);
        if (dsc == 0) return kMalformed;
        total += field_bytes(m, dsc);
        if (total > 1536) return kMalformed;
    }
    // The handle indexes the 4096-entry tables: one past them would be
    // written outside them.
    if (u >= kHandles) return kMalformed;
    // A peer's full update of an object whose master is this console, which
    // does not have it: the console would find the object by its name
    // (0x2ded20) or pick a new handle (0x2dee30), routines this port never
    // serves, and a peer naming this console the master of an object it
    // never made is out of step with it. Dropped as that peer's message,
    // never the end of this console's level.
    if (w == local_client(m, world) && state_of(m, u) != 2)
        throw lan::PeerMessageRejected(
            "unhosted(0x002ded20): a full update from client " + std::to_string(b) +
            " naming this console the master of object handle " + std::to_string(u) +
            ", which it does not have");
    {
        const std::string update =
            "a full update from client " + std::to_string(b) + " for object handle " + std::to_string(u);
        // This pass only reads. A bad number in the last field therefore refuses the update before
        // an object is made or a byte is written.
        std::uint32_t at = c + 36;
        for (std::uint32_t i = 0; i < k.fields; ++i) {
            check_field(m, k, i, at, update);
            at += field_bytes(m, k.descriptor(m, i));
        }
    }
    bool created = false;
    // A live handle is updated in place. A handle that is free or merely reserved gets a new
    // object, since the peer has chosen its number.
    std::uint32_t object = state_of(m, u) == 2 ? object_of(m, u) : 0;
    if (object == 0) {
        // Kept for the same rollback as in hne_create_object.
        const std::uint32_t old_state = state_of(m, u);
        const std::uint32_t old_high = rd(m, kHighWater);
        object = hne_alloc_reported(lib, 68, d - 96);
        wr(m, d - 92, object);
        // Without memory the handler answers the header's 36 bytes and not the malformed code.
        if (object == 0) return 36;
        set_state(m, u, 2);
        wr(m, kHandleTable + 4 * u, object);
        wr(m, kHighWater, std::max(old_high, u + 1));
        // Master, time and resend interval are taken from the message only when the object is
        // made; a later full update does not alter them.
        wr(m, object + 8, w);
        wr(m, object + 44, rd(m, c + 12));
        wr(m, object + 48, rd(m, c + 16));
        wr(m, object + 52, 0);
        if (!make_object_blocks(lib, object, k, world, d - 96)) {
            release(lib, d - 92);
            wr(m, kHighWater, old_high);
            set_state(m, u, old_state);
            wr(m, kHandleTable + 4 * u, 0);
            return 36;
        }
        created = true;
    } else if (const std::uint32_t own = rd(m, object, 1); own != klass) {
        // The object's data block has its own class's size and fields:
        // another class's would be written past it, and its routines run
        // for an object they never made.
        throw lan::PeerMessageRejected("HNE: a full update from client " + std::to_string(b) +
                                       " naming class " + std::to_string(klass) +
                                       " for object handle " + std::to_string(u) + " of class " +
                                       std::to_string(own));
    }
    // Sign extension turns 0xFFFF back into kNoOwner, while an ordinary index such as 3 stays 3.
    wr(m, object + 4, static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(rd(m, c + 6, 2)))));
    wr(m, object, klass, 1);
    hne_copy_string_bounded(m, object + 12, c + 20, 16);
    wr(m, object + 1, rd(m, c + 2, 1), 1);
    wr(m, object + 2, rd(m, c + 4, 1), 1);
    wr(m, object + 3, rd(m, c + 3, 1), 1);
    const std::uint32_t data = rd(m, object + 28);
    const std::uint32_t now = rd(m, kClock);
    std::uint32_t at = c + 36;
    for (std::uint32_t i = 0; i < k.fields; ++i) {
        const std::uint32_t n = field_bytes(m, k.descriptor(m, i));
        copy(m, data + k.offset(m, i), at, n);
        wr(m, rd(m, object + 60) + 4 * i, now);
        at += n;
    }
    // With the shadow equal to the new data, received values do not read as local changes to be
    // sent back.
    copy(m, rd(m, object + 32), data, k.size);
    wr(m, object + 52, now);
    // The callbacks run last, when data, shadow and times are complete. A new object gets the
    // created routine, an existing one the changed routine with code -1.
    if (created)
        hne_call_created(lib, rd(m, object + 8), u);
    else
        hne_call_changed(lib, rd(m, object + 8), u, kNoOwner);
    return total;
}

std::uint32_t hne_pack_changed_fields(const HneLibrary& lib, std::uint32_t a, std::uint32_t b,
                                      std::uint32_t c, std::uint32_t d, std::uint32_t e,
                                      std::uint32_t f, std::uint32_t g) {
    LevelLoadMemory& m = lib.memory;
    if (e == 0 || f == 0 || a == 0) return 0;
    const std::uint32_t klass = rd(m, a, 1);
    if (klass >= 16) return 0;
    std::uint32_t entries = 0;
    const std::uint32_t now = rd(m, kClock);
    // The class is looked up afresh on each pass. The entry limit keeps the count within the
    // single byte the update's header has for it.
    for (std::uint32_t i = 0; i < class_info(m, klass).fields && entries < 255; ++i) {
        const ClassInfo k = class_info(m, klass);
        if (rd(m, f) >= 511) continue;
        const std::uint32_t dsc = k.descriptor(m, i);
        if (dsc == 0) continue;
        // Fields 32..63 share the second force word bit by bit.
        const bool forced = i < 32 ? ((rd(m, a + 40) >> i) & 1) != 0 : ((rd(m, a + 36) >> (i - 32)) & 1) != 0;
        if (!forced) {
            // A zero here means the field is never sent for having changed; only its force bit
            // sends it.
            if (rd(m, dsc + 20) == 0) continue;
            const std::uint32_t times = rd(m, a + 60);
            // Holds a field back until more than its interval has passed since its last send. With
            // a last time of 1000 and an interval of 100 it waits at clock 1100 and may go at
            // 1101. A nonzero low byte in `c` skips the wait but not the change test after it.
            if ((c & 0xFF) == 0 && rd(m, times + 4 * i) + rd(m, dsc + 16) >= now) continue;
            if (hne_field_changed(lib, a, b, i, g - 96) == 0) continue;
        }
        const std::uint32_t n = field_bytes(m, dsc);
        // An entry is one index byte plus the field. At length 500 a 9-byte field fits exactly to
        // 510 and a 10-byte one does not. The loop goes on, since a smaller field later may still
        // fit; the minimum keeps the subtraction from wrapping.
        if (510 - std::min<std::uint32_t>(rd(m, f), 510) < n + 1) continue;
        const std::uint32_t source = rd(m, a + 28) + k.offset(m, i);
        wr(m, e, i, 1);
        copy(m, e + 1, source, n);
        wr(m, f, rd(m, f) + n + 1);
        // The send flags gather the bits of every field packed, so one field's delivery needs
        // apply to the whole message.
        wr(m, d, rd(m, d, 1) | rd(m, dsc + 28, 1), 1);
        // Only a packed field reaches the shadow, so one skipped for space still differs from it
        // and is found again on a later call.
        copy(m, rd(m, a + 32) + k.offset(m, i), source, n);
        wr(m, rd(m, a + 60) + 4 * i, now);
        e += n + 1;
        ++entries;
    }
    return entries;
}

std::uint32_t hne_send_field_update(const HneLibrary& lib, std::uint32_t a, std::uint32_t b,
                                    std::uint32_t c, std::uint32_t d) {
    LevelLoadMemory& m = lib.memory;
    wr(m, d - 60, 0);
    wr(m, d - 56, 0);
    wr(m, d - 64, 0, 1);
    if (a >= kHandles) return kBadArgument;
    const std::uint32_t object = object_of(m, a);
    if (object == 0) return kOk;
    const std::uint32_t r = rd(m, object + 1, 1);
    if (r != 0) hne_compute_relevance(lib, d - 112, a);
    const std::uint32_t h = d - 128;
    wr(m, h, 0);
    wr(m, h + 2, a, 2);
    wr(m, h, rd(m, object, 1), 1);
    // The length starts at the four header bytes, and the packer adds to it while writing entries
    // from offset 4 of the buffer.
    wr(m, d - 56, 4);
    const std::uint32_t n = hne_pack_changed_fields(lib, object, a, c, d - 64, kFieldBuffer + 4, d - 56, h);
    // The header is completed and copied only now, because the entry count is known after packing.
    wr(m, h + 1, n, 1);
    copy(m, kFieldBuffer, h, 4);
    // Force bits last for one call and are cleared even when nothing was packed.
    wr(m, object + 40, 0);
    wr(m, object + 36, 0);
    wr(m, d - 64, rd(m, d - 64, 1) | (b & 0xFF), 1);
    if (n == 0) return kOk;
    const std::uint32_t flags = rd(m, d - 64, 1);
    if (r != 0)
        hne_send_masked(lib, flags, current_world(m), 0, rd(m, kFieldUpdateId), rd(m, d - 56),
                        kFieldBuffer, d - 112);
    else
        hne_send(lib, flags, current_world(m), kNoOwner, rd(m, kFieldUpdateId), rd(m, d - 56),
                 kFieldBuffer);
    return kOk;
}

std::uint32_t hne_field_update_length(LevelLoadMemory& m, std::uint32_t c) {
    if (c == 0) return kMalformed;
    const std::uint32_t u = rd(m, c + 2, 2);
    if (u >= kHandles) return kMalformed;
    const std::uint32_t object = state_of(m, u) == 2 ? object_of(m, u) : 0;
    // A live object's own class measures the entries; for an unknown handle the class named in the
    // body does, so the receiver can still step over the update.
    const std::uint32_t klass = object != 0 ? rd(m, object, 1) : rd(m, c, 1);
    if (klass >= 16) return kMalformed;
    const ClassInfo k = class_info(m, klass);
    const std::uint32_t entries = rd(m, c + 1, 1);
    // Measure and check every entry before applying any: a body that runs
    // past the 1536-byte receive buffer or names a field the class lacks
    // is refused whole.
    std::uint32_t length = 4;
    for (std::uint32_t e = 0; e < entries; ++e) {
        // Each entry is an index byte followed by the field's bytes, so it must be identified
        // before the next can be found. Two entries of 4 and 12 bytes give 4 + 5 + 13 = 22.
        const std::uint32_t index = rd(m, c + length, 1);
        if (index >= k.fields || k.descriptor(m, index) == 0) return kMalformed;
        length += field_bytes(m, k.descriptor(m, index)) + 1;
        if (length > 1536) return kMalformed;
    }
    return length;
}

namespace {

// Keyed by the changed routine's address and not by class number, so the class can be identified
// whatever number it was given.
struct FieldMergeRow {
    std::uint32_t changed_routine = 0;
    HneFieldMerge merge = nullptr;
};
// A handful of classes at most; named once while the program sets up, read
// by every console's receive after that.
std::mutex field_merge_lock;
std::vector<FieldMergeRow> field_merges;

// The function pointer is copied out under the lock and called after it is released, so a merge
// does not hold up other receivers.
HneFieldMerge field_merge_of(std::uint32_t changed_routine) {
    const std::lock_guard<std::mutex> hold(field_merge_lock);
    for (const FieldMergeRow& row : field_merges)
        if (row.changed_routine == changed_routine) return row.merge;
    return nullptr;
}

}  // namespace

void hne_set_field_merge(std::uint32_t changed_routine, HneFieldMerge merge) {
    const std::lock_guard<std::mutex> hold(field_merge_lock);
    // Removing the old row first keeps at most one row for a routine; with a null merge, removal
    // is all that happens.
    std::erase_if(field_merges, [&](const FieldMergeRow& row) { return row.changed_routine == changed_routine; });
    if (merge != nullptr) field_merges.push_back({changed_routine, merge});
}

std::uint32_t hne_on_field_update(const HneLibrary& lib, std::uint32_t b, std::uint32_t c) {
    LevelLoadMemory& m = lib.memory;
    if (c == 0 || b >= 256) return kMalformed;
    const std::uint32_t length = hne_field_update_length(m, c);
    if (length == kMalformed) return kMalformed;
    const std::uint32_t u = rd(m, c + 2, 2);
    const std::uint32_t object = state_of(m, u) == 2 ? object_of(m, u) : 0;
    // An update for an object this console does not have is stepped over by its length, with
    // nothing applied.
    if (object == 0) return length;
    const std::uint32_t klass = rd(m, object, 1);
    const std::string update =
        "a field update from client " + std::to_string(b) + " for object handle " + std::to_string(u);
    // Its entries were measured with the class the update names: another
    // class's field indices and widths are not the object's.
    if (rd(m, c, 1) != klass)
        throw lan::PeerMessageRejected("HNE: " + update + " of class " + std::to_string(klass) +
                                       " naming class " + std::to_string(rd(m, c, 1)));
    const ClassInfo k = class_info(m, klass);
    const std::uint32_t entries = rd(m, c + 1, 1);
    const std::uint32_t now = rd(m, kClock);
    std::uint32_t at = c + 4;
    // First of two passes over the entries: all of them are checked here before the second pass
    // writes any, so a bad third entry cannot leave the first two applied.
    for (std::uint32_t e = 0; e < entries; ++e) {
        const std::uint32_t index = rd(m, at, 1);
        check_field(m, k, index, at + 1, update);
        at += field_bytes(m, k.descriptor(m, index)) + 1;
    }
    at = c + 4;
    const HneFieldMerge merge = klass < 16 ? field_merge_of(rd(m, kChangedCallbacks + 4 * klass)) : nullptr;
    for (std::uint32_t e = 0; e < entries; ++e) {
        const std::uint32_t index = rd(m, at, 1);
        const std::uint32_t n = field_bytes(m, k.descriptor(m, index));
        const std::uint32_t current = rd(m, object + 28) + k.offset(m, index);
        if (merge != nullptr)
            merge(m, b, rd(m, object + 8), local_client(m, world_record(m)), index, current, at + 1, n);
        else
            copy(m, current, at + 1, n);
        // The shadow takes the bytes from the message, not from `current`, so a merge that kept
        // local bytes leaves a difference for hne_field_changed to find.
        copy(m, rd(m, object + 32) + k.offset(m, index), at + 1, n);
        wr(m, rd(m, object + 60) + 4 * index, now);
        // Runs once for each entry, after that field is written but before the later ones are, so
        // the routine can still see old values in fields further on in the message.
        hne_call_changed(lib, rd(m, object + 4), u, index);
        at += n + 1;
    }
    return length;
}

namespace {

// The object of `handle` in the current world, with the status a caller
// answers when there is none to act on.
struct Target {
    std::uint32_t status = kOk;
    std::uint32_t world = 0;
    std::uint32_t object = 0;
};
Target ownership_target(LevelLoadMemory& m, std::uint32_t handle) {
    if (handle >= kHandles) return {kBadArgument};
    if (current_world(m) >= 4) return {kTableLimit};
    const std::uint32_t world = world_record(m);
    if (world == 0) return {kOk};
    const std::uint32_t object = object_of(m, handle);
    if (object == 0) return {kTableLimit};
    return {kOk, world, object};
}

}  // namespace

std::uint32_t hne_request_ownership(const HneLibrary& lib, std::uint32_t a, std::uint32_t b) {
    LevelLoadMemory& m = lib.memory;
    const Target t = ownership_target(m, a);
    if (t.object == 0) return t.status;
    const std::uint32_t me = local_client(m, t.world);
    // Any present owner blocks the request, including this client itself.
    if (rd(m, t.object + 4) != kNoOwner) return 11;
    // The master decides ownership. If it is this client, it takes the object at once and
    // announces the grant; otherwise it only sends the master a two-byte request. Success in that
    // case means the request went out, and the owner changes when a grant arrives.
    if (me == rd(m, t.object + 8)) {
        wr(m, t.object + 4, me);
        hne_call_changed(lib, me, a, 0xFFFFFFFE);
        // A grant is four bytes: the new owner at 0 and the handle as a halfword at 2.
        // hne_on_grant_ownership reads the same layout.
        wr(m, b - 64, me, 1);
        wr(m, b - 62, a, 2);
        hne_send(lib, kSendFlags, current_world(m), kNoOwner, rd(m, kGrantId), 4, b - 64);
    } else {
        wr(m, b - 40, a, 2);
        hne_send(lib, kSendFlags, current_world(m), rd(m, t.object + 8), rd(m, kRequestId), 2, b - 40);
    }
    return kOk;
}

std::uint32_t hne_release_ownership(const HneLibrary& lib, std::uint32_t a, std::uint32_t b) {
    LevelLoadMemory& m = lib.memory;
    const Target t = ownership_target(m, a);
    if (t.object == 0) return t.status;
    // Only the current owner can give an object up.
    if (rd(m, t.object + 4) != local_client(m, t.world)) return kTableLimit;
    // The owner is cleared before the callback, so the changed routine already finds the object
    // unowned.
    wr(m, t.object + 4, kNoOwner);
    hne_call_changed(lib, kNoOwner, a, 0xFFFFFFFE);
    wr(m, b - 40, a, 2);
    call(lib, 0x002E31D0, a, kSendFlags, 1u);
    hne_send(lib, kSendFlags, current_world(m), kNoOwner, rd(m, kReleaseId), 2, b - 40);
    return kOk;
}

std::uint32_t hne_on_request_ownership(const HneLibrary& lib, std::uint32_t a, std::uint32_t b,
                                       std::uint32_t c, std::uint32_t d) {
    LevelLoadMemory& m = lib.memory;
    if (c == 0 || current_world(m) >= 4) return kMalformed;
    const std::uint32_t handle = rd(m, c, 2);
    const std::uint32_t object = object_of(m, handle);
    const std::uint32_t world = world_record(m);
    if (object == 0 || world == 0) return kMalformed;
    // Only the master answers, and only while the object is unowned, so the first of two competing
    // requests wins. The other gets no reply but still counts as two bytes consumed. The sender
    // must be below 256 because the grant carries it in one byte.
    if (local_client(m, world) == rd(m, object + 8) && rd(m, object + 4) == kNoOwner && b < 256) {
        wr(m, object + 4, b);
        hne_call_changed(lib, b, handle, 0xFFFFFFFE);
        wr(m, d - 80, b, 1);
        wr(m, d - 78, handle, 2);
        hne_send(lib, kSendFlags, a, kNoOwner, rd(m, kGrantId), 4, d - 80);
    }
    return 2;
}

std::uint32_t hne_on_grant_ownership(const HneLibrary& lib, std::span<const std::uint32_t> args) {
    LevelLoadMemory& m = lib.memory;
    if (args.size() < 4 || args[3] == 0) return 255;
    const std::uint32_t handle = rd(m, args[3] + 2, 2);
    // A grant for an object this console lacks is ignored, yet its four bytes count as consumed so
    // the reader can go on to what follows.
    if (const std::uint32_t object = object_of(m, handle); object != 0) {
        const std::uint32_t owner = rd(m, args[3], 1);
        wr(m, object + 4, owner);
        hne_call_changed(lib, owner, handle, 0xFFFFFFFE);
    }
    return 4;
}

std::uint32_t hne_on_release_ownership(const HneLibrary& lib, std::span<const std::uint32_t> args) {
    LevelLoadMemory& m = lib.memory;
    if (args.size() < 4 || args[3] == 0) return 255;
    const std::uint32_t handle = rd(m, args[3], 2);
    if (const std::uint32_t object = object_of(m, handle); object != 0) {
        wr(m, object + 4, kNoOwner);
        hne_call_changed(lib, kNoOwner, handle, 0xFFFFFFFE);
    }
    return 2;
}

std::uint32_t hne_on_delete_object(const HneLibrary& lib, std::span<const std::uint32_t> args,
                                   std::uint32_t sp) {
    if (args.size() < 4 || args[3] == 0) return 255;
    // The status is dropped: deleting an object already gone is no error, and the body is two
    // bytes either way.
    hne_delete_object(lib, rd(lib.memory, args[3], 2), sp - 16);
    return 2;
}

std::uint32_t hne_update_objects(const HneLibrary& lib, std::uint32_t a) {
    LevelLoadMemory& m = lib.memory;
    const std::uint32_t world = world_record(m);
    if (current_world(m) > 3 || world == 0) return 0;
    const std::uint32_t me = local_client(m, world);
    if (me > 255) return 0;
    // True for another client whose sub-record has byte +41 set to 1, the mark that it still needs
    // the existing objects.
    const auto joining = [&](std::uint32_t j) {
        const std::uint32_t sub = rd(m, world + 4 * j);
        return sub != 0 && j != me && rd(m, sub + 41, 1) == 1;
    };
    // The mark is read again on each pass because the routines called below can change the tables.
    // The minimum keeps the state lookup inside its 4096 bytes.
    for (std::uint32_t i = 0; i < std::min(rd(m, kHighWater), kHandles); ++i) {
        const std::uint32_t object = object_of(m, i);
        if (state_of(m, i) != 2 || object == 0) continue;
        const std::uint32_t owner = rd(m, object + 4);
        // Just one client is responsible for an object: its owner, or its master while it is
        // unowned.
        if (!(owner == me || (owner == kNoOwner && rd(m, object + 8) == me))) continue;
        const std::uint32_t last = rd(m, object + 52);
        const std::uint32_t interval = rd(m, object + 48);
        // The object goes to everyone if it was never sent or its resend interval has passed; an
        // interval of 0 turns off the periodic resend. With a last time of 1000 and an interval of
        // 500 it is due at clock 1501. The pass then skips the joining clients and changed fields
        // for this object.
        if (last == 0 || (interval != 0 && last + interval < rd(m, kClock))) {
            call(lib, 0x002E3340, kNoOwner, i);
            continue;
        }
        for (std::uint32_t j = 0; j < slot_count(m, world); ++j)
            if (client_record(m, j) != 0 && joining(j)) call(lib, 0x002E3340, j, i);
        call(lib, 0x002E31D0, i, 0u);
    }
    // The marks are cleared only after the whole object pass; clearing them inside it would leave
    // a joining client without the objects that come later.
    for (std::uint32_t j = 0; j < slot_count(m, world); ++j)
        if (joining(j)) wr(m, rd(m, world + 4 * j) + 41, 0, 1);
    (void)a;
    return 0;
}

}  // namespace tovik::lan
