// Loaded banks: heads copied into the image, their samples given sound RAM,
// relocated to absolute addresses and chained in the bank list; and the
// look-ups of a bank or a sound by name.

#include <array>
#include <stdexcept>

#include "bank_engine.h"
#include "bank_engine_addresses.h"

namespace tovik::snd743 {

namespace map = addresses;
namespace bnk = addresses::bank;
namespace snd = addresses::sound;

namespace {

// The longest chain a walk follows: more heads or names than fit in the
// image means damaged links, which must not hang the engine.
constexpr std::uint32_t kLongestChain = map::kImageSize / 8;

}  // namespace

// Loading runs in a fixed order: check the file, copy the head, settle the sample address, then
// relocate. On failure to get sound RAM it returns 0 with the head copied but not in the bank
// list; on success it returns head.
std::uint32_t BankEngine::load_bank(std::span<const std::uint8_t> file, std::uint32_t head) {
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(file[at]) |
               (static_cast<std::uint32_t>(file[at + 1]) << 8) |
               (static_cast<std::uint32_t>(file[at + 2]) << 16) |
               (static_cast<std::uint32_t>(file[at + 3]) << 24);
    };
    // The size must reach 16 before word(12) may be read. The sum is taken in 64 bits because a
    // head size of 0xfffffff0 plus 24 would wrap to 8 in 32 bits and pass.
    if (file.size() < 16 || file.size() < 24 + static_cast<std::uint64_t>(word(12))) {
        throw std::runtime_error("743snd: bank file truncated");
    }
    if (word(0) != 3 || word(4) != 2 || word(8) != 24)
        throw std::runtime_error("743snd: not a bank file");
    const std::uint32_t head_size = word(12);
    if (head < map::kBankHeads || static_cast<std::uint64_t>(head) + head_size > map::kImageSize) {
        throw std::runtime_error("743snd: bank head outside the host area");
    }
    for (std::uint32_t i = 0; i < head_size; ++i) write_u8(head + i, file[24 + i]);
    if (read_u32(head + bnk::kTag) != bnk::kTagSBlk)
        not_hosted("000093ac", "a bank head other than SBlk");

    const std::uint8_t flags = read_u8(head + bnk::kFlags);
    const std::uint32_t sample_bytes = read_u32(head + bnk::kSampleBytes);
    // With this flag the engine chooses where the samples go and records the address in the head.
    // Without it the head already names its address, and that range has to be reserved.
    if (flags & bnk::kAllocatedSamples) {
        const std::uint32_t address = allocate_sound_ram(sample_bytes);
        if (address == 0) {
            append_error(0x1a);
            return 0;
        }
        write_u32(head + bnk::kSampleAddress, address);
    } else if (reserve_sound_ram(read_u32(head + bnk::kSampleAddress), sample_bytes) == 0) {
        append_error(0x1b);
        return 0;
    }
    // The flag keeps the head address from being added twice to these two tables. With head at
    // 0x1000 an offset of 0x40 becomes 0x1040. register_bank reads both words as addresses, so
    // this must come first.
    if (!(flags & bnk::kRelocated)) {
        write_u8(head + bnk::kFlags, flags | bnk::kRelocated);
        write_u32(head + bnk::kSoundTable, read_u32(head + bnk::kSoundTable) + head);
        write_u32(head + bnk::kGrainTable, read_u32(head + bnk::kGrainTable) + head);
    }
    register_bank(head);
    return head;
}

// Unlike the two tables that load_bank guards with a flag, the additions here are unconditional,
// so each call needs a freshly copied head whose sample address is already set.
void BankEngine::register_bank(std::uint32_t head) {
    const std::uint32_t tones = read_u32(head + bnk::kToneArea) + head;
    write_u32(head + bnk::kToneArea, tones);
    const std::uint32_t samples = read_u32(head + bnk::kSampleAddress);
    const std::uint32_t grains = read_u32(head + bnk::kGrainTable);
    // The count is signed: 0xffff reads as -1 and the loop does not run.
    const auto grain_count = static_cast<std::int16_t>(read_u16(head + bnk::kGrainCount));
    for (std::int32_t i = 0; i < grain_count; ++i) {
        const std::uint32_t grain = grains + map::grain::kSize * static_cast<std::uint32_t>(i);
        // Only tone grains point into the tone area. The low 24 bits of the grain's first word are
        // the offset, so 0x01000020 would lead to tones + 0x20.
        if (read_u8(grain + map::grain::kType) != map::grain::kTone) continue;
        // A tone that several grains name is moved once for each of them.
        const std::uint32_t tone = tones + (read_u32(grain) & 0xffffff);
        write_u32(tone + map::tone::kSampleStart,
                  read_u32(tone + map::tone::kSampleStart) + samples);
    }
    const std::uint32_t sounds = read_u32(head + bnk::kSoundTable);
    const auto sound_count = static_cast<std::int16_t>(read_u16(head + bnk::kSoundCount));
    // First-grain offsets count from the grain table, not from the head.
    for (std::int32_t n = 0; n < sound_count; ++n) {
        const std::uint32_t sound = sounds + snd::kSize * static_cast<std::uint32_t>(n);
        write_u32(sound + snd::kFirstGrain, read_u32(sound + snd::kFirstGrain) + grains);
        write_u16(sound + snd::kFlags, read_u16(sound + snd::kFlags) & ~snd::kPlayed);
    }
    const std::uint8_t name_flags = read_u8(head + bnk::kNameFlags);
    if (name_flags & bnk::kHasNames) {
        const std::uint32_t block = read_u32(head + bnk::kNameBlock) + head;
        write_u32(head + bnk::kNameBlock, block);
        // The four words at 8, 12, 16 and 20 are offsets from the name block itself, so block is
        // added and not head. The eight bytes before them are the bank name that find_bank_by_name
        // compares.
        for (std::uint32_t field = 8; field <= 20; field += 4) {
            write_u32(block + field, read_u32(block + field) + block);
        }
    }
    if (name_flags & bnk::kHasUserData) {
        write_u32(head + bnk::kUserData, read_u32(head + bnk::kUserData) + head);
    }
    // Append at the end of the list. A head already in the list keeps its
    // place: appending it again would close the list into a ring.
    std::uint32_t link = map::kBankListHead;
    // link is the address of the word that points to the next head, starting with the list head
    // word, so an empty list needs no special case.
    for (std::uint32_t steps = 0; read_u32(link) != 0 && steps < kLongestChain; ++steps) {
        if (read_u32(link) == head) return;
        link = read_u32(link) + bnk::kNextBank;
    }
    // The copied head may hold anything in this word, so it is made the end of the list before the
    // list points to it.
    write_u32(head + bnk::kNextBank, 0);
    write_u32(link, head);
}

bool BankEngine::unload_bank(std::uint32_t head) {
    if (head == 0 || head == 0xffffffffu) {
        append_error(0x14);
        return false;
    }
    if (read_u32(head + bnk::kTag) != bnk::kTagSBlk) {
        not_hosted("00008f2c", "unloading a bank head other than SBlk");
    }
    // link ends on the word that holds head, which makes the removal below a single write. A head
    // that is not in the list gives error 0x16 and changes nothing.
    std::uint32_t link = map::kBankListHead;
    std::uint32_t steps = 0;
    while (read_u32(link) != head) {
        if (read_u32(link) == 0 || ++steps > kLongestChain) {
            append_error(0x16);
            return false;
        }
        link = read_u32(link) + bnk::kNextBank;
    }
    const std::uint32_t sounds = read_u32(head + bnk::kSoundTable);
    const auto sound_count = static_cast<std::int16_t>(read_u16(head + bnk::kSoundCount));
    // Playing instances read their grains through this bank's sound records and play its samples,
    // so they are stopped before the bank leaves the list and its sound RAM is given back. The
    // immediate stop skips any release grains.
    for (std::int32_t n = 0; n < sound_count; ++n) {
        stop_sound_instances(sounds + snd::kSize * static_cast<std::uint32_t>(n), true, false);
    }
    write_u32(link, read_u32(head + bnk::kNextBank));
    const std::uint32_t sample_bytes = read_u32(head + bnk::kSampleBytes);
    if (sample_bytes != 0) free_sound_ram(read_u32(head + bnk::kSampleAddress), sample_bytes);
    return true;
}

// name is an image address. All eight bytes count, including those after a terminator, so a
// shorter name must be padded as in the bank. The first match in list order wins; 0 means none.
std::uint32_t BankEngine::find_bank_by_name(std::uint32_t name) {
    std::uint32_t head = read_u32(map::kBankListHead);
    for (std::uint32_t steps = 0; head != 0 && steps < kLongestChain; ++steps) {
        if (read_u8(head + bnk::kNameFlags) & bnk::kHasNames) {
            const std::uint32_t block = read_u32(head + bnk::kNameBlock);
            bool same = true;
            for (std::uint32_t i = 0; i < 8 && same; ++i)
                same = read_u8(block + i) == read_u8(name + i);
            if (same) return head;
        }
        head = read_u32(head + bnk::kNextBank);
    }
    return 0;
}

// Returns the index stored with the name, or -1. The word at out is written only on a match, and
// tells a caller that passed head 0 which bank held the sound.
std::int32_t BankEngine::find_sound_by_name(std::uint32_t head, std::uint32_t name,
                                            std::uint32_t out) {
    // The recursion is one level deep, since the heads passed down from the list are not 0.
    if (head == 0) {
        std::uint32_t bank = read_u32(map::kBankListHead);
        for (std::uint32_t steps = 0; bank != 0 && steps < kLongestChain; ++steps) {
            const std::int32_t found = find_sound_by_name(bank, name, out);
            if (found != -1) return found;
            bank = read_u32(bank + bnk::kNextBank);
        }
        return -1;
    }
    if (read_u32(head + bnk::kTag) != bnk::kTagSBlk ||
        !(read_u8(head + bnk::kNameFlags) & bnk::kHasNames)) {
        return -1;
    }
    // The bucket comes from bytes 0, 4, 8 and 12, taken as signed. For "DOOR_OPEN" padded with
    // zeros they are 68, 95, 78 and 0, which sum to 241, and 241 & 31 is bucket 17. The sign is
    // dropped before masking.
    std::int32_t sum = 0;
    for (std::uint32_t i = 0; i < 16; i += 4) sum += static_cast<std::int8_t>(read_u8(name + i));
    const std::uint32_t bucket = static_cast<std::uint32_t>(sum < 0 ? -sum : sum) & 31;
    const std::uint32_t block = read_u32(head + bnk::kNameBlock);
    const auto first = static_cast<std::int16_t>(read_u16(block + bnk::kNameBuckets + 2 * bucket));
    std::uint32_t entry =
        read_u32(block + bnk::kNameEntries) +
        bnk::kNameEntrySize * static_cast<std::uint32_t>(static_cast<std::int32_t>(first));
    // A zero first word ends a run of entries, so an empty bucket is one that points straight at
    // such an entry.
    if (read_u32(entry) == 0) return -1;
    for (std::uint32_t steps = 0;; ++steps) {
        bool same = true;
        for (std::uint32_t i = 0; i < 16 && same; ++i)
            same = read_u8(entry + i) == read_u8(name + i);
        if (same) break;
        entry += bnk::kNameEntrySize;
        if (read_u32(entry) == 0 || steps >= kLongestChain) return -1;
    }
    if (out != 0) write_u32(out, head);
    return static_cast<std::int16_t>(read_u16(entry + bnk::kNameEntryIndex));
}

}  // namespace tovik::snd743
