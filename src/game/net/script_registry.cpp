/*
 * Records script types, their fields, member functions and global functions as blocks in console
 * memory, reached through vectors whose addresses sit in fixed globals. A type has to be
 * registered before its fields and member functions, because those look it up by the id that
 * register_script_type returns. registry_mark saves the table sizes and registry_rollback pops
 * what was added after it, so the two bracket a set of registrations. Blocks are allocated under a
 * NetInterruptLock, and words that a routine takes by address are placed in slots below the `sp`
 * argument.
 */
#include "script_registry.h"

#include "console_map.h"
#include "console_net.h"
#include "console_vector.h"
#include "console_words.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "message_list.h"
#include "runtime_addresses.h"

#include <array>
#include <stdexcept>
#include <vector>

namespace tovik::lan {
namespace {

using namespace script_registry;
using console::kAllocate;
using console::kOperatorDelete;

constexpr std::uint32_t kTag = 0x4BD3B0;
constexpr std::uint32_t kOwnedVectorTag = 0x4BD3F8;
constexpr std::uint32_t kSeparator = 0x4BD3D8;
constexpr std::uint32_t kFunctionNameFormat = 0x4BD3C8;
constexpr std::uint32_t kCharacterClasses = 0x499C71;
constexpr std::uint32_t kFormat = 0x128BD0;
// A console string has at most this many bytes before its terminator here;
// a longer run is not a name the registry was handed.
constexpr std::uint32_t kMaxName = 0x10000;

using console_words::rd;
using console_words::wr;

// The lock lives until the return, so it covers the whole host call. A result of 0 means the
// allocation failed, and callers test for it before they write to the block.
std::uint32_t script_registry_locked_allocate(LevelLoadMemory& m, LevelLoadHost& h,
                                              std::uint32_t size, std::uint32_t line) {
    const NetInterruptLock lock(m, h);
    return host_call(h, m, kAllocate, 0, size, kTag, line);
}

void locked_release(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t block, std::uint32_t line) {
    const NetInterruptLock lock(m, h);
    host_call(h, m, console::kFree, 0, block, kTag, line);
}

// The console's character-class table: bit 0 marks an upper-case letter.
bool is_upper(LevelLoadMemory& m, std::uint32_t c) {
    // The byte is sign-extended before it indexes the table, so bytes from 0x80 up read below the
    // table's base: 0xE9 becomes -23 and reads 0x499C5A.
    const auto signed_c = static_cast<std::int8_t>(c & 0xFF);
    return (rd(m, kCharacterClasses + static_cast<std::uint32_t>(std::int32_t{signed_c}), 1) & 1) != 0;
}

// Skips a one-letter prefix followed by an upper-case letter.
std::uint32_t skip_prefix(LevelLoadMemory& m, std::uint32_t text, char prefix) {
    // "cPlayer" with prefix 'c' gives the address of "Player", while "camera" stays whole because
    // 'a' is not upper-case. The result points into the same string; nothing is copied. An empty
    // string fails the first test, so the byte behind its terminator is not read.
    return rd(m, text, 1) == static_cast<std::uint8_t>(prefix) && is_upper(m, rd(m, text + 1, 1))
               ? text + 1
               : text;
}

// find_last_byte gives 0 when there is no colon, and the text is then returned unchanged. A text
// that ends in a colon gives the address of its terminator, an empty name.
std::uint32_t after_last_colon(LevelLoadMemory& m, std::uint32_t text) {
    const std::uint32_t colon = find_last_byte(m, text, ':');
    return colon != 0 ? colon + 1 : text;
}

std::uint32_t string_length(LevelLoadMemory& m, std::uint32_t text) {
    std::uint32_t n = 0;
    while (rd(m, text + n, 1) != 0) {
        if (++n >= kMaxName) throw std::runtime_error("a script name without a terminator");
    }
    return n;
}

// `dest` must already hold a terminated string, because its terminator marks where the copy
// starts. The loop runs to `i <= n` so that the terminator of `src` is copied too.
void append_string(LevelLoadMemory& m, std::uint32_t dest, std::uint32_t src) {
    const std::uint32_t end = dest + string_length(m, dest);
    const std::uint32_t n = string_length(m, src);
    for (std::uint32_t i = 0; i <= n; ++i) wr(m, end + i, rd(m, src + i, 1), 1);
}

// A table that was not created counts as empty. registry_mark relies on this and stores cutoffs of
// 0 when it runs before registry_prepare.
std::uint32_t script_registry_size_of(LevelLoadMemory& m, std::uint32_t table) {
    return table == 0 ? 0 : rd(m, table + 4);
}

// The record of type id `type_id`, refusing an id the type table does not hold.
std::uint32_t type_record(LevelLoadMemory& m, std::uint32_t type_id) {
    const std::uint32_t table = rd(m, kTypes);
    // An id below 100 wraps to a huge index (99 gives 0xFFFFFFFF), so the single upper bound check
    // refuses it as well. The record returned can still be 0, when its allocation failed, and
    // callers test for that.
    const std::uint32_t index = type_id - kFirstTypeId;
    if (table == 0 || index >= script_registry_size_of(m, table) || rd(m, table + 8) == 0)
        throw std::runtime_error("a script type id the registry does not hold");
    return rd(m, rd(m, table + 8) + 4 * index);
}

// Copies `count` argument words from 8-byte slots starting at `first`
// into a word array.
void gather_arguments(LevelLoadMemory& m, std::uint32_t first, std::uint32_t count,
                      std::uint32_t array) {
    for (std::uint32_t i = 0; i < count; ++i) wr(m, array + 4 * i, rd(m, first + 8 * i));
}

// The argument count of a registration: a negative or huge count cannot
// come from the game's tables and would walk far outside the frame.
std::uint32_t checked_count(std::uint32_t count) {
    if (count > 256) throw std::runtime_error("a script function with more than 256 arguments");
    return count;
}

void fill_vector(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t vector, std::uint32_t count,
                 std::uint32_t array, std::uint32_t zero_slot) {
    // The fill value for the new elements is passed by address, hence the slot. The block address
    // is read only after this call, so that a block replaced by growing is the one that gets the
    // words.
    wr(m, zero_slot, 0);
    host_call(h, m, 0x1BAC40, vector, count, zero_slot);
    const std::uint32_t block = rd(m, vector + 8);
    for (std::uint32_t i = 0; i < count; ++i) wr(m, block + 4 * i, rd(m, array + 4 * i));
}

}  // namespace

void registry_prepare(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    // The ready byte is set before the allocations, so the tables are created at most once. If one
    // allocation gives 0, its global holds 0 and later calls do not try again.
    if (rd(m, kReady, 1) != 0) return;
    wr(m, kReady, 1, 1);
    struct Table {
        std::uint32_t global, reserve, slot;
    };
    const std::array<Table, 4> tables{{{kTypes, 256, sp - 4},
                                       {kSecond, 128, sp - 8},
                                       {kFunctions, 2048, sp - 12},
                                       {kFourth, 1024, sp - 16}}};
    for (std::uint32_t i = 0; i < tables.size(); ++i) {
        const Table& t = tables[i];
        const std::uint32_t d = script_registry_locked_allocate(m, h, 16, 222 + i);
        if (d != 0) {
            wr(m, t.slot, t.reserve);
            vector_construct(m, d);
            word_vector_reserve_entry(m, h, d, rd(m, t.slot));
            // Byte 12 of the vector header is 0 for these four tables, while owned_vector_init
            // sets it to 1.
            wr(m, d + 12, 0, 1);
        }
        wr(m, t.global, d);
    }
}

// Saves sizes, not addresses. With 12 types marked and 3 added later, the rollback pops ids 114,
// 113 and 112, and the next type registered gets id 112 again. Ids handed out after a mark are
// therefore void once the rollback has run.
void registry_mark(LevelLoadMemory& m) {
    wr(m, kTypesCutoff, script_registry_size_of(m, rd(m, kTypes)));
    wr(m, kSecondCutoff, script_registry_size_of(m, rd(m, kSecond)));
    wr(m, kFunctionsCutoff, script_registry_size_of(m, rd(m, kFunctions)));
    wr(m, kFourthCutoff, script_registry_size_of(m, rd(m, kFourth)));
}

std::uint32_t registry_rollback(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    // Pops the last element of a table while its size is above the cutoff.
    const auto pop_each = [&](std::uint32_t global, std::uint32_t cutoff, auto release) {
        const std::uint32_t table = rd(m, global);
        if (table == 0) return;
        // The comparison is signed, and a table already at or below its cutoff is left as it is.
        while (static_cast<std::int32_t>(script_registry_size_of(m, table)) >
               static_cast<std::int32_t>(rd(m, cutoff))) {
            const std::uint32_t size = script_registry_size_of(m, table);
            const std::uint32_t element = rd(m, rd(m, table + 8) + 4 * (size - 1));
            // The size drops before the release runs, so the table no longer counts an element
            // whose block is being freed.
            wr(m, table + 4, size - 1);
            release(element);
        }
    };
    pop_each(kSecond, kSecondCutoff, [&](std::uint32_t e) {
        // The lock is held for the whole release of one element. Routines called under it can take
        // it again, as script_type_destroy does through locked_release for each field, so the lock
        // has to nest.
        const NetInterruptLock lock(m, h);
        if (e != 0) {
            free_registry_block(m, h, rd(m, e), 472, sp);
            owned_vector_destroy(m, h, e + 4, 0);
        }
        host_call(h, m, console::kFree, 0, e, kTag, 242);
    });
    pop_each(kFunctions, kFunctionsCutoff, [&](std::uint32_t e) {
        const NetInterruptLock lock(m, h);
        // The destructor releases only what the record owns; the record's own block is freed by
        // the next call.
        function_record_destroy(m, h, e, 0xFFFFFFFF, sp - 24);
        host_call(h, m, console::kFree, 0, e, kTag, 248);
    });
    pop_each(kFourth, kFourthCutoff, [&](std::uint32_t e) {
        const NetInterruptLock lock(m, h);
        if (e != 0) {
            free_registry_block(m, h, rd(m, e), 505, sp);
            // The word at +20 is optional and is freed only when it is set.
            if (const std::uint32_t w = rd(m, e + 20); w != 0) free_registry_block(m, h, w, 508, sp);
        }
        host_call(h, m, console::kFree, 0, e, kTag, 254);
    });
    pop_each(kTypes, kTypesCutoff, [&](std::uint32_t e) {
        const NetInterruptLock lock(m, h);
        // The flags must be a value that makes script_type_destroy skip its own delete, because
        // the record's block is freed right after it.
        script_type_destroy(m, h, e, 0xFFFFFFFF, sp - 28);
        host_call(h, m, console::kFree, 0, e, kTag, 260);
    });
    return rd(m, kTypesCutoff);
}

std::uint32_t register_script_type(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t name,
                                   std::uint32_t a1, std::uint32_t a2, std::uint32_t a3,
                                   std::uint32_t sp) {
    registry_prepare(m, h, sp - 112);
    // "Game::cPlayer" is stored as "Player": first the text after the last colon, then without the
    // 'c'. The record keeps this address inside the caller's string, so the string has to outlive
    // the record.
    const std::uint32_t short_name = skip_prefix(m, after_last_colon(m, name), 'c');
    const std::uint32_t l = script_registry_locked_allocate(m, h, 80, 121);
    if (l != 0) {
        // The vectors at +4 and +20 take the fields and the member functions, with room for 5
        // each. The reserve count goes by address, hence the stack slots.
        wr(m, sp - 12, 5);
        owned_vector_init_reserved(m, h, l + 4, sp - 12, 1);
        wr(m, sp - 16, 5);
        owned_vector_init_reserved(m, h, l + 20, sp - 16, 1);
        owned_vector_init(m, l + 36);
        wr(m, l, short_name);
        wr(m, l + 52, a1);
        wr(m, l + 60, 0, 1);
        wr(m, l + 64, 0xFFFFFFFF);
        wr(m, l + 68, 0, 1);
        wr(m, l + 69, a2 & 0xFF, 1);
        wr(m, l + 72, 0);
        wr(m, l + 76, a3 & 0xFF, 1);
    }
    wr(m, sp - 4, l);
    const std::uint32_t table = rd(m, kTypes);
    // The id is taken before the push, so it equals 100 plus the index the record is about to get,
    // which is what type_record subtracts again. A failed allocation still pushes a 0 entry, and
    // the ids of later types stay in step with their indexes.
    const std::uint32_t id = script_registry_size_of(m, table) + kFirstTypeId;
    // A failed allocation has no record to stamp; the console wrote
    // through address 0 here.
    if (l != 0) {
        wr(m, l + 56, id);
        wr(m, l + 68, 1, 1);
    }
    word_vector_push_back(m, h, table, sp - 4);
    return l != 0 ? rd(m, l + 56) : id;
}

void register_script_field(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t type_id,
                           std::uint32_t name, std::uint32_t w1, std::uint32_t w2,
                           std::uint32_t sp) {
    // Only the prefix is dropped here ("mHealth" becomes "Health"); a qualified name is not cut at
    // its colon. As with types, the stored name points into the caller's string.
    const std::uint32_t field_name = skip_prefix(m, name, 'm');
    const std::uint32_t type = type_record(m, type_id);
    if (type == 0) throw std::runtime_error("a script field for a type without a record");
    const std::uint32_t f = script_registry_locked_allocate(m, h, 12, 150);
    if (f != 0) {
        wr(m, f + 4, w1);
        wr(m, f + 8, w2);
        wr(m, f, field_name);
    }
    // After a failed allocation a 0 is pushed, and script_type_destroy skips such entries.
    wr(m, sp - 4, f);
    word_vector_push_back(m, h, type + 4, sp - 4);
}

std::uint32_t register_member_function(LevelLoadMemory& m, LevelLoadHost& h,
                                       std::span<const std::uint32_t> words, std::uint32_t sp) {
    // Words the caller did not supply read as 0. Word 0 is the type id, words 1 and 2 go into the
    // records unchanged, and word 3 is the name.
    const auto word = [&](std::size_t i) { return i < words.size() ? words[i] : 0u; };
    // The fifth to eighth words are the count and the first argument slots.
    wr(m, sp - 40, word(4));
    // The slots lie 8 bytes apart and end at `sp`, so gather_arguments starting at sp - 24 takes
    // words 5, 6 and 7 as arguments 0 to 2 and then finds argument 3 at `sp`, in the caller's
    // frame.
    wr(m, sp - 24, word(5));
    wr(m, sp - 16, word(6));
    wr(m, sp - 8, word(7));
    const std::uint32_t count = checked_count(rd(m, sp - 40));
    const std::uint32_t array = sp - 208;
    // From the array at sp - 208 up to the count slot at sp - 40 there are 168 bytes, which is 42
    // words.
    if (count > (208 - 40) / 4) throw std::runtime_error("a script function with more than 42 arguments");
    gather_arguments(m, sp - 24, count, array);
    const std::uint32_t type = type_record(m, word(0));
    if (type == 0) throw std::runtime_error("a member function for a type without a record");
    std::uint32_t record = script_registry_locked_allocate(m, h, 28, 202);
    if (record != 0)
        record = member_function_init(m, h, record, word(3), word(1), word(2), count, array, sp - 208);
    wr(m, sp - 116, record);
    word_vector_push_back(m, h, type + 20, sp - 116);
    // A member function is entered twice: in its type's vector and, with kind 1, in the global
    // function table. The first record keeps the name's address, the second one copies the name.
    add_function_record(m, h, word(3), word(1), word(2), count, array, 1, sp - 208);
    return 0;
}

std::uint32_t register_script_function(LevelLoadMemory& m, LevelLoadHost& h,
                                       std::span<const std::uint32_t> words, std::uint32_t sp) {
    const auto word = [&](std::size_t i) { return i < words.size() ? words[i] : 0u; };
    registry_prepare(m, h, sp - 512);
    // The count and the first argument slots from the call's words; the
    // rest of the slots lie in the caller's frame.
    wr(m, sp - 32, word(4));
    // Here the count is word 3, so four arguments come from the call's words: gathering starts at
    // sp - 32 with word 4, and argument 4 is the first one read from `sp` on.
    wr(m, sp - 24, word(5));
    wr(m, sp - 16, word(6));
    wr(m, sp - 8, word(7));
    const std::uint32_t count = checked_count(word(3));
    if (count > 64) throw std::runtime_error("a script function with more than 64 arguments");
    // The name is cut at its last colon first, so join_script_name finds none and puts only the
    // method part into its buffer: "nGame::eStart" gives "Start". The buffer is formatted into
    // this frame at once, because the next join overwrites it.
    const std::uint32_t joined = join_script_name(m, h, after_last_colon(m, word(2)), sp - 512);
    host_call(h, m, kFormat, sp - 432, kFunctionNameFormat, joined);
    gather_arguments(m, sp - 32, count, sp - 176);
    add_function_record(m, h, sp - 432, word(0), word(1), count, sp - 176, 0, sp - 512);
    return 0;
}

void add_function_record(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t name,
                         std::uint32_t w1, std::uint32_t w2, std::uint32_t count,
                         std::uint32_t array, std::uint32_t kind, std::uint32_t sp) {
    const std::uint32_t e = script_registry_locked_allocate(m, h, 68, 281);
    wr(m, sp - 4, e);
    if (e == 0) return;  // nothing to fill; the console wrote through 0 here
    // The init has to come first, as it clears the argument vector at +8 and the word at +56 that
    // the following lines fill. `kind` is 1 for member functions and 0 for global ones.
    function_record_init(m, h, e, name, w1, kind, sp - 144);
    wr(m, e + 4, w2);
    wr(m, e + 56, 1);
    fill_vector(m, h, e + 8, checked_count(count), array, sp - 8);
    word_vector_push_back(m, h, rd(m, kFunctions), sp - 4);
}

std::uint32_t function_record_init(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t r,
                                   std::uint32_t name, std::uint32_t word, std::uint32_t kind,
                                   std::uint32_t) {
    wr(m, r + 8, 0);
    wr(m, r + 12, 0);
    wr(m, r + 16, 0);
    // The three words before this are an empty vector header at +8, and this is that header's byte
    // 12, set to 1 as in owned_vector_init.
    wr(m, r + 20, 1, 1);
    std::uint32_t copy = 0;
    if (name != 0) {
        // Rounds up to a multiple of 32 with room for the terminator: lengths 0 to 31 give 32
        // bytes and length 32 gives 64. The copy takes the whole rounded size, so up to 31 bytes
        // behind the terminator must be readable too.
        const std::uint32_t size = (string_length(m, name) + 32) / 32 * 32;
        copy = script_registry_locked_allocate(m, h, size, 304);
        for (std::uint32_t i = 0; copy != 0 && i < size; ++i) wr(m, copy + i, rd(m, name + i, 1), 1);
    }
    wr(m, r, copy);
    wr(m, r + 24, 0);
    wr(m, r + 28, word);
    wr(m, r + 32, 0);
    wr(m, r + 52, 1, 1);
    wr(m, r + 40, 0xFFFFFFFF);
    wr(m, r + 44, 0);
    wr(m, r + 36, 0);
    wr(m, r + 48, 0);
    wr(m, r + 53, kind & 0xFF, 1);
    wr(m, r + 56, 0);
    wr(m, r + 64, 0, 1);
    wr(m, r + 65, 0, 1);
    return r;
}

std::uint32_t member_function_init(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t r,
                                   std::uint32_t name, std::uint32_t w1, std::uint32_t w2,
                                   std::uint32_t count, std::uint32_t array, std::uint32_t sp) {
    vector_construct(m, r + 8);
    wr(m, r + 20, 1, 1);
    // Stored by address, unlike in function_record_init, so the name has to stay in place as long
    // as this record is in use.
    wr(m, r, name);
    wr(m, r + 4, w1);
    wr(m, r + 24, w2);
    fill_vector(m, h, r + 8, checked_count(count), array, sp - 4);
    return r;
}

std::uint32_t join_script_name(LevelLoadMemory& m, LevelLoadHost&, std::uint32_t q, std::uint32_t) {
    const std::uint32_t c = find_last_byte(m, q, ':');
    std::uint32_t method = q;
    // append_string writes at the terminator, so the shared buffer must be emptied before each
    // join.
    wr(m, kJoinBuffer, 0, 1);
    if (c != 0) {
        std::uint32_t start = q;
        // Starts at the colon before `c` and steps back before testing, so the first colon of the
        // final "::" is not taken for the start of the segment. For "Game::cPlayer::eJump" it
        // stops at the colon before "cPlayer"; the result is "Player", the separator and "Jump".
        // With no earlier colon the segment starts at `q`.
        for (std::uint32_t at = c - 1; at > q;) {
            --at;
            if (rd(m, at, 1) == ':') {
                start = at + 1;
                break;
            }
        }
        const std::uint8_t first = static_cast<std::uint8_t>(rd(m, start, 1));
        if ((first == 'c' || first == 'n') && is_upper(m, rd(m, start + 1, 1))) ++start;
        // The segment ends before the "::" (or the single ':') ahead of the method.
        const std::uint32_t length = c > start ? c - start - 1 : 0;
        for (std::uint32_t i = 0; i < length; ++i) wr(m, kJoinBuffer + i, rd(m, start + i, 1), 1);
        wr(m, kJoinBuffer + length, 0, 1);
        append_string(m, kJoinBuffer, kSeparator);
        method = c + 1;
    }
    method = skip_prefix(m, method, 'e');
    append_string(m, kJoinBuffer, method);
    return kJoinBuffer;
}

// Releases the copied name, if there is one, and the argument vector. The flags are ignored and
// the record's block is left to the caller.
std::uint32_t function_record_destroy(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t r,
                                      std::uint32_t, std::uint32_t sp) {
    if (r == 0) return 0;
    if (const std::uint32_t copy = rd(m, r); copy != 0) free_registry_block(m, h, copy, 546, sp);
    word_vector_destroy(m, h, r + 8, 0xFFFFFFFF);
    return r;
}

std::uint32_t script_type_destroy(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t a,
                                  std::uint32_t flags, std::uint32_t) {
    if (a == 0) return 0;
    // The type's and its fields' names are addresses inside the strings the
    // registering code passed (the type name after its last ':'), never
    // copies the registry made: they are not released here, so a rollback
    // never hands the game heap a block it did not give out.
    const std::uint32_t fields = script_registry_size_of(m, a + 4);
    // The field records are separate blocks, so they are released before the vector that lists
    // them is destroyed.
    for (std::uint32_t i = 0; i < fields; ++i) {
        const std::uint32_t f = rd(m, word_vector_at(m, a + 4, i));
        if (f != 0) locked_release(m, h, f, 371);
    }
    word_vector_destroy(m, h, a + 36, 0xFFFFFFFF);
    word_vector_destroy(m, h, a + 20, 0xFFFFFFFF);
    word_vector_destroy(m, h, a + 4, 0xFFFFFFFF);
    if (delete_flags_release(flags)) host_call(h, m, kOperatorDelete, a);
    return a;
}

std::uint32_t owned_vector_init(LevelLoadMemory& m, std::uint32_t vector) {
    vector_construct(m, vector);
    wr(m, vector + 12, 1, 1);
    return vector;
}

// `count_address` is the address of the reserve count, not the count itself. Only the low byte of
// `ownership` is stored.
std::uint32_t owned_vector_init_reserved(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t vector,
                                         std::uint32_t count_address, std::uint32_t ownership) {
    vector_construct(m, vector);
    word_vector_reserve_entry(m, h, vector, rd(m, count_address));
    wr(m, vector + 12, ownership & 0xFF, 1);
    return vector;
}

// The rollback uses this on a vector embedded at +4 of an element and passes flags 0, since that
// header is part of a block the rollback frees itself.
std::uint32_t owned_vector_destroy(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t vector,
                                   std::uint32_t flags) {
    if (vector == 0) return 0;
    vector_clear(m, vector);
    if (const std::uint32_t block = rd(m, vector + 8); block != 0)
        locked_free(m, h, block, kOwnedVectorTag, 100);
    if (delete_flags_release(flags)) host_call(h, m, kOperatorDelete, vector);
    return vector;
}

// Gives the address of the element's slot, not its value. The index is not checked, so callers
// keep it below the vector's size.
std::uint32_t word_vector_at(LevelLoadMemory& m, std::uint32_t vector, std::uint32_t index) {
    return rd(m, vector + 8) + 4 * index;
}

}  // namespace tovik::lan
