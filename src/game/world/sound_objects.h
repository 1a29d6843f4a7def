#pragma once
// The level's sound emitters (the population's SND records) as world objects.
// The set starts and stops their sounds on the scripts' Trigger and KillSnd,
// on the world messages that reach them and when their terrain zone becomes
// present or absent; the sound itself is the play session's, reached through
// the host. The console's set is 00212ee0.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "population.h"

namespace tovik {

struct SoundGOBJHost {
    // Starts or stops a record's sound; the value is the record's key when it
    // is linked to a zone.
    std::function<void(const PopulationSoundObject& record, std::uint32_t value)> start;
    std::function<void(const PopulationSoundObject& record, std::uint32_t value)> stop;
    // True when an unlinked record is stopped with value 0.
    std::function<bool()> stop_query;
    // Optional: binds a record to its script handler.
    std::function<void(std::uint32_t key, const std::string& script)> script_binder;
};

struct SoundGOBJState {
    bool playing = false;
    bool autostart = false;
    bool linked = false;
    bool enabled = true;
    bool present = false;
    bool operator==(const SoundGOBJState&) const = default;
};

class SoundGOBJ {
public:
    SoundGOBJ(std::vector<PopulationSoundObject> records, SoundGOBJHost host);

    void present(std::uint32_t key);
    void absent(std::uint32_t key);
    void trigger(std::uint32_t key);
    void kill(std::uint32_t key);
    // The message handler: 0 trigger, 1 enable, 2 disable (3 has no receiver).
    bool receive(std::uint32_t key, std::int32_t action);

    bool contains(std::uint32_t key) const { return index_.contains(key); }
    const PopulationSoundObject& record(std::uint32_t key) const;
    const SoundGOBJState& state(std::uint32_t key) const;
    const std::vector<PopulationSoundObject>& records() const { return records_; }

private:
    std::size_t index_of(std::uint32_t key, const char* what) const;
    void start_at(std::size_t i);
    void stop_at(std::size_t i);
    void present_at(std::size_t i);
    void absent_at(std::size_t i);
    void trigger_at(std::size_t i);
    void kill_at(std::size_t i);

    std::vector<PopulationSoundObject> records_;
    std::vector<SoundGOBJState> states_;
    std::unordered_map<std::uint32_t, std::size_t> index_;
    SoundGOBJHost host_;
};

}  // namespace tovik
