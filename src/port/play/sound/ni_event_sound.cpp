/*
 * Turns a sound event record into a play or stop message on the record's own ID and delivers it,
 * throwing if there is still no manager when the event arrives.
 */
#include "ni_event_sound.h"

#include <stdexcept>

#include "game_sound_manager.h"

namespace tovik::play {

std::function<void(const NiSoundRecord&)> ni_event_sound(GameSoundManager* const& manager) {
    // The caller's pointer variable is captured by reference, so it must outlive the returned
    // function.
    return [&manager](const NiSoundRecord& record) {
        if (manager == nullptr) {
            throw std::runtime_error(std::string(record.stop ? "002395a0" : "00239780") +
                                     ": the sound manager 004ffb50 is not hosted");
        }
        const GameSoundRequest request =
            manager->make_request(record.sound_param, record.sound_name, record.id, 0);
        manager->deliver(record.stop ? manager->stop_message(request, record.id)
                                     : manager->play_on_message(request, record.id));
    };
}

}  // namespace tovik::play
