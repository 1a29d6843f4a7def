/*
 * Feeds records and messages to a SoundGOBJ and reads back the start and stop calls it makes on
 * its host. A linked, autostarted record plays only while its zone is present and it is enabled;
 * an unlinked one that is not autostarted follows messages alone. Calls provides the host and logs
 * those calls as text, and take empties the log, so a check sees only what happened since the
 * previous one. Construction already validates the host and the records and may send stops, so its
 * calls are taken first.
 */
#include "sound_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace sound_objects_test {

using tovik::PopulationSoundObject;
using tovik::SoundGOBJ;
using tovik::SoundGOBJHost;
using tovik::test::error_of;

// A kind of 0 marks an autostarted record, which is sent one stop when the set is built; a record
// of kind 1 gets none.
PopulationSoundObject snd(std::uint32_t key, std::uint32_t kind, bool linked,
                          std::string script = "") {
    PopulationSoundObject record;
    record.value_a = kind;
    record.id = key;
    record.label = "hum";
    record.label_b = std::move(script);
    record.byte_a = linked ? 1 : 0;
    return record;
}

// Records every start and stop as "+key/value" or "-key/value".
struct Calls {
    std::vector<std::string> log;
    bool query = false;
    // The callbacks hold a pointer to this object, so it has to outlive the set that uses the
    // host. stop_query reads the flag when it is called, so a test can change the answer after the
    // set is built.
    SoundGOBJHost host() {
        SoundGOBJHost h;
        h.start = [this](const PopulationSoundObject& r, std::uint32_t v) {
            log.push_back("+" + std::to_string(r.id) + "/" + std::to_string(v));
        };
        h.stop = [this](const PopulationSoundObject& r, std::uint32_t v) {
            log.push_back("-" + std::to_string(r.id) + "/" + std::to_string(v));
        };
        h.stop_query = [this] { return query; };
        return h;
    }
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

TEST(SoundGOBJ, LinkedAutostartedRecordFollowsItsZoneAndEnable) {
    Calls calls;
    SoundGOBJ set({snd(0x10002, 0, true)}, calls.host());
    // 0x10002 is 65536 + 2 = 65538. This linked record passes its own key as the value.
    EXPECT_EQ(calls.take(), Log{"-65538/65538"});  // starts out stopped
    EXPECT_FALSE(set.state(0x10002).playing);
    set.present(0x10002);
    EXPECT_EQ(calls.take(), Log{"+65538/65538"});
    EXPECT_TRUE(set.receive(0x10002, 2));  // disable while present stops it
    EXPECT_EQ(calls.take(), Log{"-65538/65538"});
    EXPECT_FALSE(set.state(0x10002).enabled);
    set.receive(0x10002, 1);  // enable while present starts it again
    EXPECT_EQ(calls.take(), Log{"+65538/65538"});
    set.receive(0x10002, 1);  // already present and enabled: nothing
    EXPECT_TRUE(calls.take().empty());
    set.absent(0x10002);
    EXPECT_EQ(calls.take(), Log{"-65538/65538"});
    EXPECT_EQ(set.state(0x10002), (tovik::SoundGOBJState{false, true, true, true, false}));
    set.receive(0x10002, 9);  // an unnamed action disables like a linked record
    EXPECT_FALSE(set.state(0x10002).enabled);
}

TEST(SoundGOBJ, UnlinkedRecordIgnoresGating) {
    Calls calls;
    calls.query = true;
    SoundGOBJ set({snd(5, 1, false), snd(6, 0, false)}, calls.host());
    EXPECT_EQ(calls.take(), Log{"-6/0"});  // only the autostarted one is stopped
    set.receive(5, 1);                     // enable starts it, with no zone present
    EXPECT_EQ(calls.take(), Log{"+5/0"});
    set.trigger(5);  // already playing
    EXPECT_TRUE(calls.take().empty());
    set.receive(5, 2);  // disable kills it
    EXPECT_EQ(calls.take(), Log{"-5/0"});
    set.kill(5);  // a stopped record is still stopped again
    // For this unlinked record the query decides the value sent with a stop: 0 while it answers
    // true, and the key, 5, once it answers false.
    calls.query = false;
    set.kill(5);
    EXPECT_EQ(calls.take(), (Log{"-5/0", "-5/5"}));
    set.present(5);  // not autostarted: present starts nothing
    EXPECT_TRUE(calls.take().empty());
    EXPECT_TRUE(set.state(5).present);
}

TEST(SoundGOBJ, LoadAndLookupFailures) {
    Calls calls;
    EXPECT_EQ(error_of([&] {
                  SoundGOBJ set({snd(5, 1, false), snd(5, 0, true)}, calls.host());
              }),
              "SoundGOBJ: duplicate key 5 (0040c9d0)");
    EXPECT_EQ(error_of([&] { SoundGOBJ set({snd(7, 1, false, "hum.scr")}, calls.host()); }),
              "SoundGOBJ 7: the script 'hum.scr' (003d9d30) is not hosted");
    SoundGOBJHost partial = calls.host();
    partial.stop_query = nullptr;
    // There are no records here, so the query is required by construction itself and not only when
    // a sound is stopped.
    EXPECT_EQ(error_of([&] { SoundGOBJ set({}, partial); }),
              "SoundGOBJ: the sound manager 004ffb50 is not hosted (00212ee0's virtual +60(1) "
              "sends to it)");

    std::vector<std::pair<std::uint32_t, std::string>> bound;
    SoundGOBJHost binding = calls.host();
    // With a binder the script name that was refused above is accepted. The binder runs during
    // construction, once for each of the two records and in their order.
    binding.script_binder = [&](std::uint32_t key, const std::string& name) {
        bound.emplace_back(key, name);
    };
    SoundGOBJ set({snd(7, 1, false, "hum.scr"), snd(8, 1, false)}, binding);
    EXPECT_EQ(bound, (std::vector<std::pair<std::uint32_t, std::string>>{{7, "hum.scr"}, {8, ""}}));
    EXPECT_EQ(error_of([&] { set.receive(7, 3); }),
              "SoundGOBJ 7: the default receiver 003cea10 is not hosted");

    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, which is why the set is
        // passed in as an argument.
        void (*call)(SoundGOBJ&);
    };
    const Case cases[] = {
        {"virtual +5c (00212bb0)", [](SoundGOBJ& s) { s.present(9); }},
        {"virtual +60 (00212ae0)", [](SoundGOBJ& s) { s.absent(9); }},
        {"KillSnd (00210890)", [](SoundGOBJ& s) { s.kill(9); }},
        {"Trigger (00210940)", [](SoundGOBJ& s) { s.trigger(9); }},
        {"the message handler 00212c80", [](SoundGOBJ& s) { s.receive(9, 0); }},
        {"the record", [](SoundGOBJ& s) { (void)s.record(9); }},
        {"the state", [](SoundGOBJ& s) { (void)s.state(9); }},
    };
    // No record has key 9. Each call must name itself in the error, so the text shows which entry
    // point received the unknown key.
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { c.call(set); }),
                  std::string("SoundGOBJ: ") + c.what + " on 9, not an SND: record");
    }
}

}  // namespace sound_objects_test
