// The level's sound HOGs: member tables with the names and mod keys of the
// sectors their members start on, and the LPD loader's files and blocks,
// which are members of those HOGs read at once into host-side buffers.

#include <cstring>
#include <stdexcept>
#include <string>

#include "binary_reader.h"
#include "console_address.h"
#include "game_sound_manager.h"
#include "hog_archive.h"
#include "mod_set.h"
#include "sound_text.h"
#include "sound_trm_host.h"

namespace tovik {

namespace {

constexpr std::uint32_t kSoundHostHogsSectorSize = 2048;
// The one callback this host can serve: load_lpd hands it to the loader and loader_callback
// refuses any other value.
constexpr std::uint32_t kLpdCallback = 0x1c9400;
// The next three are bits of a loader resource's flags. Where both kLoose and kHogMember are set,
// the HOG path is taken.
constexpr std::uint32_t kLoose = 1;
constexpr std::uint32_t kHogMember = 2;
constexpr std::uint32_t kStatusCheck = 4;

}  // namespace

// Reads a HOG's index from the disc and returns a new row, taking only the path from the argument.
// On the way it fills sector_names_ and sector_keys_, which name a member by the sector it starts
// on, and hog_offsets_, which member_size needs later.
GameSoundHog SoundTrmHost::hog_member_table(GameSoundHog hog) {
    const std::vector<std::string> components = split_disc_path(hog.path);
    Extent extent;
    try {
        extent = disc_.file(components);
    } catch (const std::exception& error) {
        throw_sound_host_unhosted("opening '" + hog.path + "' (" + error.what() + ")", "003f96e0");
    }
    // first_sector keeps whole sectors only, and read_member rebuilds byte positions from it. A
    // remainder lost here would shift every member read.
    if (extent.offset % kSoundHostHogsSectorSize != 0)
        throw std::runtime_error("Game sound host: HOG not sector aligned: " + hog.path);
    // The first 20 bytes are just enough to reach the index size at offset 16; the second read
    // then fetches the whole index.
    const std::vector<std::uint8_t> start = disc_.read({extent.offset, 20});
    const std::uint32_t header_size = read_u32_at(start, 16);
    const std::vector<std::uint8_t> header = disc_.read({extent.offset, header_size});

    GameSoundHog result;
    result.path = hog.path;
    result.valid = true;
    result.first_sector = static_cast<std::uint32_t>(extent.offset / kSoundHostHogsSectorSize);
    result.header_size = header_size;
    result.member_names = parse_hog_index(header, extent.size);

    const std::uint32_t table = read_u32_at(header, 8);
    const std::uint64_t count = result.member_names.size();
    const std::string key = mods::join_path_upper(components);
    std::vector<std::uint32_t> offsets;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t offset = read_u32_at(header, table + 4 * i);
        result.member_offsets.push_back(offset);
        offsets.push_back(offset);
        const std::uint64_t data = std::uint64_t{header_size} + offset;
        // Only a member starting on a sector boundary can be named by its sector; the others still
        // have their offsets recorded above. With an index of 4096 bytes and first sector 100,
        // offset 2048 gives 6144 and so sector 103, while offset 100 gives 4196 and is passed
        // over.
        if (data % kSoundHostHogsSectorSize != 0) continue;
        const auto sector =
            static_cast<std::uint32_t>(result.first_sector + data / kSoundHostHogsSectorSize);
        const std::string& name = result.member_names[static_cast<std::size_t>(i)];
        sector_names_[sector] = name;
        sector_keys_[sector] = mods::member_path_upper(key, name);
    }
    // The table holds one entry more than there are members. A table at 32 with 3 members
    // therefore needs an index of at least 48 bytes.
    if (std::uint64_t{table} + 4 * count + 4 > header_size)
        throw std::runtime_error("Game sound host: HOG offset table past its index: " + hog.path);
    // The extra entry is the end of the last member. It goes into hog_offsets_ only, so that list
    // is one longer than member_offsets.
    offsets.push_back(read_u32_at(header, table + 4 * count));
    hog_offsets_[hog.path] = std::move(offsets);
    log("003f96e0 " + hog.path + ": " + std::to_string(count) + " members at sector " +
        std::to_string(result.first_sector));
    preload_mod_streams(hog.path, result);
    return result;
}

// Finds the HOG and member index behind a loader resource, or throws with the console address
// given by the caller. The result points into the manager's HOG list rather than copying the row,
// so it must not be kept across a change to that list.
SoundTrmHost::ResolvedMember SoundTrmHost::resolve_member(const snd743::FstreamResource& resource,
                                                          std::string_view address) const {
    if ((resource.flags & kHogMember) == 0)
        throw_sound_host_unhosted("a loader resource that is not a HOG member (flags " +
                                      std::to_string(resource.flags) + ")",
                                  address);
    // HOG rows count from 1: row 1 is hogs()[0], and row 0 is refused.
    if (manager_ == nullptr || resource.hog_row < 1 ||
        static_cast<std::size_t>(resource.hog_row) > manager_->hogs().size())
        throw_sound_host_unhosted("a loader resource on an unknown HOG", address);
    const std::int32_t index = manager_->find_member(resource.hog_row, resource.name);
    if (index == -1)
        throw_sound_host_unhosted("the member index -1 of '" + resource.name + "'", address);
    return {&manager_->hogs()[static_cast<std::size_t>(resource.hog_row - 1)], index};
}

// A member's size is the distance to the next offset: with offsets 0, 5000 and 12000, member 1 has
// 7000 bytes. The HOG must have gone through hog_member_table first, or at() throws.
std::uint32_t SoundTrmHost::member_size(const ResolvedMember& member) const {
    const std::vector<std::uint32_t>& offsets = hog_offsets_.at(member.hog->path);
    const auto index = static_cast<std::size_t>(member.index);
    // An index of -1 would wrap to 0 in this sum and pass the test, so resolve_member has to
    // refuse it beforehand.
    if (index + 1 >= offsets.size())
        throw_sound_host_unhosted("the offset after the last member", "0036d380");
    // A damaged offset table must not turn into a block of up to 4 GiB.
    if (offsets[index + 1] < offsets[index])
        throw_sound_host_unhosted("a member whose end offset lies before its start", "0036d380");
    return offsets[index + 1] - offsets[index];
}

SoundTrmHost::LoaderBlock& SoundTrmHost::check_block(std::uint32_t address,
                                                     std::string_view console_address) {
    // Only the exact address returned by allocate_block matches; an address inside a block is
    // refused as well.
    const auto found = blocks_.find(address);
    if (found == blocks_.end())
        throw_sound_host_unhosted(
            "a loader block at " + hex_text(address) + " that this host did not allocate",
            console_address);
    return found->second;
}

// Copies the start of a member into the start of a block, and the data is there when the call
// returns. Both the asynchronous and the plain read of LpdHost end here.
void SoundTrmHost::read_member(snd743::FstreamResource& resource, std::uint32_t address,
                               std::uint32_t size, std::string_view console_address) {
    const ResolvedMember member = resolve_member(resource, console_address);
    LoaderBlock& block = check_block(address, console_address);
    if (size > block.bytes.size())
        throw_sound_host_unhosted("a read larger than its block", console_address);
    // Offsets count from the end of the index, hence the header size in the sum. First sector 100,
    // offset 5000 and an index of 4096 bytes give 204800 + 5000 + 4096 = 213896.
    const std::uint64_t position =
        std::uint64_t{member.hog->first_sector} * kSoundHostHogsSectorSize +
        member.hog->member_offsets.at(static_cast<std::size_t>(member.index)) +
        member.hog->header_size;
    const std::vector<std::uint8_t> bytes = disc_.read({position, size});
    std::memcpy(block.bytes.data(), bytes.data(), bytes.size());
    block.filled = size;
    log(std::string(console_address) + " " + resource.name + ": " + std::to_string(size) +
        " bytes");
}

// Uses manager_ without testing it, so callers check it first. The reference is to the record
// inside the slot, so the loader works on the slot's own state.
snd743::FstreamResource& SoundTrmHost::lpd_record(std::int32_t slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= GameSoundManager::kSlotCount)
        throw std::out_of_range("LPD slot " + std::to_string(slot) + " outside the 50 slots");
    return manager_->slot(static_cast<std::size_t>(slot)).sound.lip_sync;
}

void SoundTrmHost::load_lpd(std::int32_t slot) {
    if (manager_ == nullptr)
        throw_sound_host_unhosted("the LPD load without the manager", "003eae60");
    snd743::FstreamResource& record = lpd_record(slot);
    // The slot travels as slot + 1, which keeps 0 free to mean no slot; slot 0 is sent as 1 and
    // loader_callback takes the 1 off again.
    loader_.request_load(record, kLpdCallback, static_cast<std::uint32_t>(slot) + 1, false, false,
                         true);
    log("003eae60 " + record.name + " (slot " + std::to_string(slot) + ")");
}

void SoundTrmHost::release_lpd(std::int32_t slot) {
    if (manager_ == nullptr)
        throw_sound_host_unhosted("the LPD release without the manager", "003eaa60");
    snd743::FstreamResource& record = lpd_record(slot);
    const std::int32_t released = loader_.release(record, 0, 0, true);
    log("003eaa60 " + record.name + " (slot " + std::to_string(slot) +
        ") = " + std::to_string(released));
}

std::uint32_t SoundTrmHost::LpdHost::open_resource(snd743::FstreamResource& resource) {
    if ((resource.flags & kHogMember) != 0) {
        // Called only for its checks: a member that cannot be found throws here, at the open,
        // rather than at a later read.
        host_.resolve_member(resource, "0036d680");
        return 1;
    }
    if ((resource.flags & kLoose) != 0)
        throw_sound_host_unhosted("the open of a non-HOG loader resource (flags bit 1)",
                                  "0036d680");
    // With neither bit set, the flags come back unchanged, so flags 0 returns 0 and flags 4
    // returns 4.
    return resource.flags;
}

std::uint32_t SoundTrmHost::LpdHost::resource_size(snd743::FstreamResource& resource) {
    if ((resource.flags & kHogMember) != 0)
        return host_.member_size(host_.resolve_member(resource, "0036de8c"));
    if ((resource.flags & kLoose) != 0)
        throw_sound_host_unhosted("the size of a non-HOG loader resource (flags bit 1)",
                                  "0036de8c");
    return 0;
}

// Hands out an address that serves as a key into blocks_, not as a real pointer. The size is
// rounded up to 128 and another 128 is added: 300 bytes advance next_block_ by 384 + 128 = 512.
// Even a block of 0 bytes thus gets an address of its own.
std::uint32_t SoundTrmHost::LpdHost::allocate_block(std::uint32_t bytes) {
    const std::uint32_t address = host_.next_block_;
    const std::uint64_t next =
        std::uint64_t{address} + (std::uint64_t{bytes} + 127) / 128 * 128 + 128;
    // Made-up addresses must not wrap into the library's memory.
    if (next > 0xffffffffu) return 0;
    host_.next_block_ = static_cast<std::uint32_t>(next);
    // The buffer has the requested size, not the rounded one, so read_member's limit is exactly
    // what the loader asked for.
    host_.blocks_[address] = LoaderBlock{std::vector<std::uint8_t>(bytes, 0), 0};
    return address;
}

void SoundTrmHost::LpdHost::free_block(std::uint32_t address) {
    // erase alone would ignore an unknown address; the check makes a second free of the same block
    // throw. The address is not handed back to next_block_.
    host_.check_block(address, "0036b130");
    host_.blocks_.erase(address);
}

void SoundTrmHost::LpdHost::read_async(snd743::FstreamResource& resource, std::uint32_t address,
                                       std::uint32_t size) {
    // A resource that is not a HOG member is passed over silently here, whereas read lets
    // resolve_member throw for it.
    if ((resource.flags & kHogMember) != 0) host_.read_member(resource, address, size, "0036d950");
}

void SoundTrmHost::LpdHost::read(snd743::FstreamResource& resource, std::uint32_t address,
                                 std::uint32_t size) {
    host_.read_member(resource, address, size, "0036d990");
}

// Reads finish inside their own call, so the only status ever returned is 1. With kStatusCheck set
// the resource must still resolve: flags 6 returns 1 for a known member, while flags 5 and flags 4
// both throw.
std::int32_t SoundTrmHost::LpdHost::cd_status(snd743::FstreamResource& resource) {
    if ((resource.flags & kStatusCheck) == 0) return 1;
    if ((resource.flags & kHogMember) == 0 && (resource.flags & kLoose) != 0)
        throw_sound_host_unhosted("the CD status of a non-HOG loader resource (flags bit 1)",
                                  "0036d8e0");
    host_.resolve_member(resource, "0036d8e0");
    return 1;
}

std::int32_t SoundTrmHost::LpdHost::loader_callback(std::uint32_t argument_1,
                                                    snd743::FstreamResource&,
                                                    std::uint32_t argument_2, std::int32_t) {
    if (argument_1 != kLpdCallback)
        throw_sound_host_unhosted(
            "a loader callback other than 001c9400 (" + hex_text(argument_1) + ")", "003eb2b0");
    // Zero is refused before the subtraction below, which would turn it into slot 0xffffffff.
    if (argument_2 == 0 || host_.manager_ == nullptr)
        throw_sound_host_unhosted("the LPD callback without its slot record", "001c9400");
    return static_cast<std::int32_t>(host_.manager_->lpd_loaded(argument_2 - 1));
}

std::uint32_t SoundTrmHost::LpdHost::step_count() {
    return host_.loader_steps_;
}

}  // namespace tovik
