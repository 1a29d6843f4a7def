/*
 * Builds and copies a record in console memory, addressed by fixed offsets. Construction prepares
 * the sub-records and sets one word to -1. Full assignment walks the record group by group and
 * hands the vector, iterator and slot parts to their own routines, while head assignment stops
 * after the word at 228. The gaps between groups, such as 152 to 159, are not copied, so the
 * destination keeps its old bytes there.
 */
#include "npc_copy_record.h"

#include "character_creation.h"
#include "console_words.h"
#include "level_load_host.h"
#include "level_load_memory.h"

#include <array>

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kIteratorCopy = 0x2C5A70;
// Four slots 64 bytes apart: the last starts at 672 and ends with the record at 736.
constexpr std::uint32_t kSubRecords[] = {480, 544, 608, 672};

// Words first..last (inclusive), in order.
void copy_words(LevelLoadMemory& m, std::uint32_t d, std::uint32_t s, std::uint32_t first,
                std::uint32_t last) {
    for (std::uint32_t o = first; o <= last; o += 4) wr(m, d + o, rd(m, s + o));
}
void copy_bytes(LevelLoadMemory& m, std::uint32_t d, std::uint32_t s, std::uint32_t first,
                std::uint32_t last) {
    for (std::uint32_t o = first; o <= last; ++o) wr(m, d + o, rd(m, s + o, 1), 1);
}
// Four words, all read before any is written (the two may overlap).
void copy_four(LevelLoadMemory& m, std::uint32_t d, std::uint32_t s) {
    std::array<std::uint32_t, 4> words{};
    for (std::uint32_t i = 0; i < 4; ++i) words[i] = rd(m, s + 4 * i);
    for (std::uint32_t i = 0; i < 4; ++i) wr(m, d + 4 * i, words[i]);
}

}  // namespace

std::uint32_t copy_record_construct(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t r) {
    // Of the head, only the nine words at 92 to 127 are cleared; the plain words at 0 to 88 hold
    // nothing defined until an assignment fills them.
    copy_record_clear_head(m, r);
    init_copy_subrecord(m, h, r + 240);
    wr(m, r + 464, 0xFFFFFFFFu);
    for (const std::uint32_t sub : kSubRecords) init_copy_slot(m, r + sub);
    return r;
}

std::uint32_t copy_record_assign(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t d,
                                 std::uint32_t s) {
    copy_words(m, d, s, 0, 88);
    copy_nine_words(m, d + 92, s + 92);
    copy_words(m, d, s, 128, 148);
    copy_vector4(m, d + 160, s + 160);
    // This word goes through the console's own copy routine, whereas copy_record_assign_head moves
    // the same offset as a plain word within 176 to 216.
    host_call(h, m, kIteratorCopy, d + 176, s + 176);
    copy_words(m, d, s, 180, 216);
    copy_bytes(m, d, s, 220, 225);
    copy_words(m, d, s, 228, 228);
    copy_words(m, d, s, 240, 248);
    copy_bytes(m, d, s, 252, 252);
    copy_words(m, d, s, 256, 256);
    copy_four(m, d + 272, s + 272);
    copy_words(m, d, s, 288, 300);
    copy_bytes(m, d, s, 304, 305);
    for (const std::uint32_t group : {320u, 336u, 352u, 368u})
        copy_vector4(m, d + group, s + group);
    copy_words(m, d, s, 384, 412);
    copy_bytes(m, d, s, 416, 416);
    copy_four(m, d + 432, s + 432);
    copy_words(m, d, s, 448, 456);
    copy_words(m, d, s, 464, 464);
    for (const std::uint32_t sub : kSubRecords) copy_slot_subrecord(m, d + sub, s + sub);
    return d;
}

std::uint32_t copy_record_assign_head(LevelLoadMemory& m, std::uint32_t d, std::uint32_t s) {
    copy_words(m, d, s, 0, 148);
    copy_four(m, d + 160, s + 160);
    copy_words(m, d, s, 176, 216);
    copy_bytes(m, d, s, 220, 225);
    copy_words(m, d, s, 228, 228);
    return d;
}

std::uint32_t copy_record_clear_head(LevelLoadMemory& m, std::uint32_t r) {
    for (std::uint32_t o = 92; o <= 124; o += 4) wr(m, r + o, 0);
    return r;
}

}  // namespace tovik::lan
