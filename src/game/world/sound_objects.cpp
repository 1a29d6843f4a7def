/*
 * Keeps a playing, present and enabled state beside each sound record and turns triggers, kills,
 * zone changes and messages into start and stop calls on the host. Public calls look the key up
 * through index_of, which throws for an unknown one, and then work by position, since records_ and
 * states_ share one index that stays fixed after construction. The playing flag holds what was
 * last asked of the host, not whether the sound is still audible.
 */
#include "sound_objects.h"

#include <stdexcept>

#include "host_slot.h"

namespace tovik {
namespace {

constexpr const char* kSoundObjectsBundle = "SoundGOBJHost";
constexpr std::uint32_t kSetRoutine = 0x00212ee0;

[[noreturn]] void sound_objects_fail(const std::string& message) {
    throw std::runtime_error(message);
}

}  // namespace

// states_ is sized from the member records_, not the moved-from parameter, so records_ must stay
// declared before it.
SoundGOBJ::SoundGOBJ(std::vector<PopulationSoundObject> records, SoundGOBJHost host)
    : records_(std::move(records)), states_(records_.size()), host_(std::move(host)) {
    // Checked before the loop because construction itself can already call stop and stop_query
    // through absent_at.
    if (!host_.start || !host_.stop || !host_.stop_query) {
        sound_objects_fail(
            "SoundGOBJ: the sound manager 004ffb50 is not hosted (00212ee0's virtual +60(1) sends "
            "to it)");
    }
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const PopulationSoundObject& record = records_[i];
        if (!index_.emplace(record.id, i).second)
            sound_objects_fail("SoundGOBJ: duplicate key " + std::to_string(record.id) +
                               " (0040c9d0)");
        // The binder is called even for an empty label; without a binder only a non-empty label is
        // an error.
        if (host_.script_binder) {
            host_.script_binder(record.id, record.label_b);
        } else if (!record.label_b.empty()) {
            sound_objects_fail("SoundGOBJ " + std::to_string(record.id) + ": the script '" +
                               record.label_b + "' (003d9d30) is not hosted");
        }
        // Only the value 1 turns autostart off; 0 and any other value leave it on.
        states_[i].autostart = record.value_a != 1;
        states_[i].linked = record.byte_a != 0;
        // An autostarted sound starts out stopped until its zone is present.
        absent_at(i);
        states_[i].playing = false;
    }
}

std::size_t SoundGOBJ::index_of(std::uint32_t key, const char* what) const {
    const auto found = index_.find(key);
    if (found == index_.end()) {
        sound_objects_fail(std::string("SoundGOBJ: ") + what + " on " + std::to_string(key) +
                           ", not an SND: record");
    }
    return found->second;
}

void SoundGOBJ::start_at(std::size_t i) {
    const std::uint32_t value = states_[i].linked ? records_[i].id : 0;
    host_slot(host_.start, kSoundObjectsBundle, "start", kSetRoutine)(records_[i], value);
}

void SoundGOBJ::stop_at(std::size_t i) {
    std::uint32_t value = records_[i].id;
    // The query runs only for unlinked records. A linked record with id 7 sends 7; an unlinked one
    // sends 0 if the query is true, else 7.
    if (!states_[i].linked &&
        host_slot(host_.stop_query, kSoundObjectsBundle, "stop_query", kSetRoutine)())
        value = 0;
    host_slot(host_.stop, kSoundObjectsBundle, "stop", kSetRoutine)(records_[i], value);
}

void SoundGOBJ::present_at(std::size_t i) {
    // A repeated present does not restart a sound that is already marked playing, but still sets
    // present below.
    if (states_[i].autostart && !states_[i].playing) {
        states_[i].playing = true;
        start_at(i);
    }
    states_[i].present = true;
}

void SoundGOBJ::absent_at(std::size_t i) {
    // Without autostart a triggered sound survives the loss of its zone, and only the present flag
    // changes.
    if (states_[i].autostart) {
        stop_at(i);
        states_[i].playing = false;
    }
    states_[i].present = false;
}

void SoundGOBJ::trigger_at(std::size_t i) {
    // Nothing clears playing when a sound ends by itself, so a second trigger does nothing until a
    // kill, or an absence with autostart, resets it.
    if (states_[i].playing) return;
    states_[i].playing = true;
    start_at(i);
}

void SoundGOBJ::kill_at(std::size_t i) {
    // Sent even when playing is false, so the host must accept a stop for a sound it never
    // started.
    stop_at(i);
    states_[i].playing = false;
}

void SoundGOBJ::present(std::uint32_t key) {
    present_at(index_of(key, "virtual +5c (00212bb0)"));
}

void SoundGOBJ::absent(std::uint32_t key) {
    absent_at(index_of(key, "virtual +60 (00212ae0)"));
}

void SoundGOBJ::trigger(std::uint32_t key) {
    trigger_at(index_of(key, "Trigger (00210940)"));
}

void SoundGOBJ::kill(std::uint32_t key) {
    kill_at(index_of(key, "KillSnd (00210890)"));
}

bool SoundGOBJ::receive(std::uint32_t key, std::int32_t action) {
    const std::size_t i = index_of(key, "the message handler 00212c80");
    SoundGOBJState& s = states_[i];
    switch (action) {
        case 0:
            trigger_at(i);
            return true;
        case 1:
            if (!s.linked) {
                trigger_at(i);
                return true;
            }
            // For a linked autostart record that is present and playing, disable stops it and
            // clears enabled, so the next enable starts it again; a further enable finds both
            // flags set and skips this.
            if (!(s.present && s.enabled)) present_at(i);
            s.enabled = true;
            return true;
        case 2:
            if (!s.linked) {
                kill_at(i);
                return true;
            }
            break;
        case 3:
            sound_objects_fail("SoundGOBJ " + std::to_string(key) +
                               ": the default receiver 003cea10 is not hosted");
        default:
            break;
    }
    // Disable, and every action the handler does not name, treats the record
    // as linked.
    if (s.present && s.enabled) absent_at(i);
    s.enabled = false;
    return true;
}

const PopulationSoundObject& SoundGOBJ::record(std::uint32_t key) const {
    return records_[index_of(key, "the record")];
}

const SoundGOBJState& SoundGOBJ::state(std::uint32_t key) const {
    return states_[index_of(key, "the state")];
}

}  // namespace tovik
