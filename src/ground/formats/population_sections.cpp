// Readers of the optional population sections. Each gets the section's
// payload, the header's record count and, where the layout changed between
// file versions, the version; each ends with its cursor at the payload's end.

#include "population.h"
#include "population_fields.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

// Never returns. The default case in read_events relies on this: an unknown type must not go on
// with a value count of zero.
[[noreturn]] void population_sections_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Allocates all pairs before reading the first, so callers first limit count to the bytes left
// divided by 8, the size of one pair.
std::vector<PopulationReference> read_pairs(PopulationCursor& cursor, std::uint64_t count) {
    std::vector<PopulationReference> pairs(count);
    for (auto& pair : pairs) {
        pair.first = read_population_word(cursor);
        pair.second = read_population_word(cursor);
    }
    return pairs;
}

// Allocates before reading as well. read_population_track bounds the count beforehand, and
// read_events asks for at most five values.
std::vector<float> read_floats(PopulationCursor& cursor, std::uint64_t count) {
    std::vector<float> values(count);
    for (float& value : values) {
        value = read_population_float(cursor);
    }
    return values;
}

// The records of a whole payload.
template <typename Record, typename ReadRecord>
std::vector<Record> read_records(std::span<const std::uint8_t> payload, std::uint32_t count,
                                 ReadRecord read_record) {
    // The cursor lives only for this call; read_population_records checks that it ends exactly at
    // the payload's end, so a record lambda that reads one field too many or too few makes the
    // whole section fail.
    PopulationCursor cursor = PopulationCursor::over(payload);
    return read_population_records<Record>(cursor, count, read_record);
}

}  // namespace

std::vector<PopulationCrate> read_inv_section(std::span<const std::uint8_t> payload,
                                              std::uint32_t version, std::uint32_t count) {
    // 57 is 0x39. The test comes first, so even an empty section of an older version is refused.
    if (version < 57) {
        population_sections_fail("INV: records below version 0x39 are unsupported");
    }
    // An id takes 8 bytes and a position 12, which leaves 64 of the 84 for contents and tail. Two
    // records therefore need a payload of exactly 168 bytes.
    population_record_count(payload.size(), count, 84, "INV:");
    return read_records<PopulationCrate>(payload, count, [](PopulationCursor& cursor) {
        PopulationCrate crate;
        crate.id = read_population_id(cursor);
        crate.position = read_population_vec3(cursor);
        for (auto& entry : crate.contents) {
            entry.value_a = read_population_word(cursor);
            entry.value_b = read_population_word(cursor);
            entry.value_c = read_population_word(cursor);
            // Consumes a full word although one byte is kept, so each contents entry occupies 16
            // bytes in the file.
            entry.value_d = read_population_low_byte(cursor);
        }
        for (auto& word : crate.tail) {
            word = read_population_word(cursor);
        }
        return crate;
    });
}

std::vector<PopulationCamera> read_cam_section(std::span<const std::uint8_t> payload,
                                               std::uint32_t count) {
    // 56 is 8 for the id, 12 for the position and 36 for the nine basis floats. Changing the
    // fields read below means changing this size too.
    population_record_count(payload.size(), count, 56, "CAM:");
    return read_records<PopulationCamera>(payload, count, [](PopulationCursor& cursor) {
        PopulationCamera camera;
        camera.id = read_population_id(cursor);
        camera.position = read_population_vec3(cursor);
        camera.basis = read_population_basis(cursor);
        return camera;
    });
}

std::vector<PopulationDirectionalLight> read_dir_section(std::span<const std::uint8_t> payload,
                                                         std::uint32_t /*version*/,
                                                         std::uint32_t count) {
    // 44 is three words (12), two vectors (24), one low-byte word (4) and one float (4). The
    // layout is the same for every version, so the version parameter stays unnamed.
    population_record_count(payload.size(), count, 44, "DIR:");
    return read_records<PopulationDirectionalLight>(payload, count, [](PopulationCursor& cursor) {
        PopulationDirectionalLight light;
        light.value_a = read_population_word(cursor);
        light.value_b = read_population_word(cursor);
        light.value_c = read_population_word(cursor);
        light.vector_a = read_population_vec3(cursor);
        light.vector_b = read_population_vec3(cursor);
        light.byte_a = read_population_low_byte(cursor);
        light.scalar_a = read_population_float(cursor);
        return light;
    });
}

std::vector<PopulationEnvironment> read_env_section(std::span<const std::uint8_t> payload,
                                                    std::uint32_t version, std::uint32_t count) {
    // The size grows by one word at version 55 for scalar_b and by another at 58 for byte_b, so
    // version 56 has 72-byte records. These limits must match the two version tests in the lambda,
    // or the reads drift off the record boundary.
    const std::uint64_t record_size = version < 55 ? 68 : version < 58 ? 72 : 76;
    population_record_count(payload.size(), count, record_size, "ENV:");
    return read_records<PopulationEnvironment>(payload, count, [&](PopulationCursor& cursor) {
        PopulationEnvironment environment;
        environment.value_a = read_population_word(cursor);
        environment.value_b = read_population_word(cursor);
        for (float& scalar : environment.scalars) {
            scalar = read_population_float(cursor);
        }
        for (auto& word : environment.words) {
            word = read_population_word(cursor);
        }
        environment.byte_a = read_population_low_byte(cursor);
        if (version >= 55) {
            environment.scalar_b = read_population_float(cursor);
        }
        if (version >= 58) {
            environment.byte_b = read_population_low_byte(cursor);
        }
        return environment;
    });
}

std::vector<PopulationPointLight> read_pnt_section(std::span<const std::uint8_t> payload,
                                                   std::uint32_t version, std::uint32_t count) {
    // The fields common to all versions add up to 80 bytes; byte_b and byte_c each take a whole
    // word from version 59 on, giving 88.
    population_record_count(payload.size(), count, version < 59 ? 80 : 88, "PNT:");
    return read_records<PopulationPointLight>(payload, count, [&](PopulationCursor& cursor) {
        PopulationPointLight light;
        light.value_a = read_population_word(cursor);
        light.value_b = read_population_word(cursor);
        light.value_c = read_population_word(cursor);
        light.value_d = read_population_word(cursor);
        light.value_e = read_population_word(cursor);
        light.vector_a = read_population_vec3(cursor);
        light.vector_b = read_population_vec3(cursor);
        light.scalar_a = read_population_float(cursor);
        light.scalar_b = read_population_float(cursor);
        light.vector_c = read_population_vec3(cursor);
        light.scalar_c = read_population_float(cursor);
        light.scalar_d = read_population_float(cursor);
        light.byte_a = read_population_low_byte(cursor);
        // The added words sit before scalar_e, not at the record's end, so this test has to stay
        // ahead of the last float read.
        if (version >= 59) {
            light.byte_b = read_population_low_byte(cursor);
            light.byte_c = read_population_low_byte(cursor);
        }
        light.scalar_e = read_population_float(cursor);
        return light;
    });
}

std::vector<PopulationFireZone> read_fir_section(std::span<const std::uint8_t> payload,
                                                 std::uint32_t count) {
    // 40 is the size with no references: id 8, two vectors 24, one float 4 and the reference count
    // 4. A zone with two references takes 56. This check only bounds the count; the exact fit is
    // tested after the last record.
    population_variable_record_count(payload.size(), count, 40, "FIR:");
    return read_records<PopulationFireZone>(payload, count, [](PopulationCursor& cursor) {
        PopulationFireZone zone;
        zone.id = read_population_id(cursor);
        zone.vector_a = read_population_vec3(cursor);
        zone.vector_b = read_population_vec3(cursor);
        zone.scalar_a = read_population_float(cursor);
        zone.references_a = read_population_references(cursor);
        return zone;
    });
}

std::vector<PopulationNamedId> read_bug_section(std::span<const std::uint8_t> payload,
                                                std::uint32_t count) {
    // 12 is the id plus the shortest name, a lone NUL padded to 4 bytes. A two-letter name also
    // takes 4 bytes, while a four-letter name takes 8 because its NUL starts another word.
    population_variable_record_count(payload.size(), count, 12, "BUG:");
    return read_records<PopulationNamedId>(payload, count, [](PopulationCursor& cursor) {
        PopulationNamedId entry;
        entry.id = read_population_id(cursor);
        // False leaves out the asset name rules, so an empty name or one with a slash is accepted.
        entry.name = read_population_name(cursor, false);
        return entry;
    });
}

std::vector<PopulationGenerator> read_gen_section(std::span<const std::uint8_t> payload,
                                                  std::uint32_t version, std::uint32_t count) {
    // 100 bytes is a record before version 62 with two empty names and no spawn nodes. From 62 on,
    // byte_a adds a word; the minimum stays valid as a lower bound for both layouts.
    population_variable_record_count(payload.size(), count, 100, "GEN:");
    return read_records<PopulationGenerator>(payload, count, [&](PopulationCursor& cursor) {
        PopulationGenerator generator;
        generator.id = read_population_id(cursor);
        generator.label = read_population_name(cursor, false);
        generator.value_a = read_population_word(cursor);
        generator.position = read_population_vec3(cursor);
        generator.basis = read_population_basis(cursor);
        generator.value_b = read_population_word(cursor);
        generator.value_c = read_population_word(cursor);
        const std::uint32_t words = read_population_word(cursor);
        // The stored number counts words, not nodes, and an id takes two: 6 means three nodes. Odd
        // counts are refused, and the comparison with the remaining words comes before the resize
        // so that a corrupt count can't cause a huge allocation.
        if (words % 2 != 0 || words > cursor.left() / 4) {
            population_sections_fail("GEN: invalid spawn node word count");
        }
        generator.spawn_nodes.resize(words / 2);
        for (auto& node : generator.spawn_nodes) {
            node = read_population_id(cursor);
        }
        generator.value_d = read_population_word(cursor);
        generator.value_e = read_population_word(cursor);
        generator.scalar_a = read_population_float(cursor);
        if (version >= 62) {
            generator.byte_a = read_population_low_byte(cursor);
        }
        generator.byte_b = read_population_low_byte(cursor);
        generator.value_f = read_population_word(cursor);
        generator.label_b = read_population_name(cursor, false);
        return generator;
    });
}

// Shared by the NIL and NIE readers, which pass 2, 4 or 10 floats per key. floats_per_key must not
// be zero, since it is a divisor in the extent check.
PopulationTrack read_population_track(PopulationCursor& cursor, std::uint64_t floats_per_key) {
    PopulationTrack track;
    track.floats_per_key = floats_per_key;
    const std::uint32_t keys = read_population_word(cursor);
    // An empty track is just its count word: no lead value follows, and reading one would swallow
    // the next field.
    if (keys == 0) {
        return track;
    }
    const std::uint64_t left = cursor.left();
    // One remaining word is set aside for the lead value. With 84 bytes left and 10 floats per
    // key, 21 words less 1 gives room for 2 keys, so 3 is refused. Testing left < 4 first keeps
    // the unsigned subtraction from wrapping, and dividing avoids a large product.
    if (left < 4 || (left / 4 - 1) / floats_per_key < keys) {
        population_sections_fail("Population track key count exceeds extent");
    }
    track.lead_value = read_population_float(cursor);
    track.values = read_floats(cursor, keys * floats_per_key);
    return track;
}

std::vector<PopulationEventLight> read_nil_section(std::span<const std::uint8_t> payload,
                                                   std::uint32_t version, std::uint32_t count) {
    // 70 is 0x46; as in the INV reader, the version is refused before the count is looked at.
    if (version < 70) {
        population_sections_fail("NIL: records below version 0x46 are unsupported");
    }
    // The minimum counts each of the four tracks, and the reference list, as a single zero count
    // word. Tracks with keys make the record longer, which the cursor follows as it reads.
    population_variable_record_count(payload.size(), count, 68, "NIL:");
    return read_records<PopulationEventLight>(payload, count, [](PopulationCursor& cursor) {
        PopulationEventLight light;
        light.id = read_population_id(cursor);
        light.rotation_track_a = read_population_track(cursor, 4);
        light.rotation_track_b = read_population_track(cursor, 4);
        light.vector_a = read_population_vec3(cursor);
        light.byte_a = read_population_low_byte(cursor);
        light.byte_b = read_population_low_byte(cursor);
        for (float& scalar : light.scalars) {
            scalar = read_population_float(cursor);
        }
        light.position_track = read_population_track(cursor, 10);
        light.switch_track = read_population_track(cursor, 2);
        light.references_a = read_population_references(cursor);
        return light;
    });
}

namespace {

// A count stored as a float: 0 to 1000000, truncated toward zero.
std::uint32_t read_float_count(PopulationCursor& cursor, const char* what) {
    const float value = read_population_float(cursor);
    // The range check must precede the cast, because converting a negative or too large float to
    // an unsigned integer is undefined. Thus 2.9 becomes 2, while -0.5 is refused rather than
    // truncated to 0.
    if (value < 0.0f || value > 1000000.0f) {
        population_sections_fail(std::string(what) + " invalid float count");
    }
    return static_cast<std::uint32_t>(value);
}

std::vector<PopulationEvent> read_events(PopulationCursor& cursor) {
    const std::uint32_t count = read_float_count(cursor, "NIE: event");
    // Each event holds at least its type, a 4-byte float, so the bytes left divided by 4 limit the
    // count before the vector is allocated.
    if (count > cursor.left() / 4) {
        population_sections_fail("NIE: event count exceeds extent");
    }
    std::vector<PopulationEvent> events(count);
    for (auto& event : events) {
        const std::uint32_t type = read_float_count(cursor, "NIE: event type");
        std::uint64_t values = 0;
        // The type alone decides how many floats follow; the file stores no length. A type 1 event
        // is 6 floats long including its type, 24 bytes, so a wrong number here would shift all
        // later reads in the section.
        switch (type) {
            case 0:
            case 3:
                values = 1;
                break;
            case 1:
                values = 5;
                break;
            case 2:
            case 4:
                values = 3;
                break;
            default:
                population_sections_fail("NIE: unsupported event type");
        }
        event.type = static_cast<std::int32_t>(type);
        event.values = read_floats(cursor, values);
    }
    return events;
}

}  // namespace

std::vector<PopulationEventObject> read_nie_section(std::span<const std::uint8_t> payload,
                                                    std::uint32_t version, std::uint32_t count) {
    // 40 is a lower bound for all versions. The name, event count and byte_a word that newer
    // versions add are not included, so truncation inside such a record is left for the cursor to
    // detect.
    population_variable_record_count(payload.size(), count, 40, "NIE:");
    return read_records<PopulationEventObject>(payload, count, [&](PopulationCursor& cursor) {
        PopulationEventObject object;
        // Each version test stands at its field's place in the file. A version 60 object, for
        // example, has events but neither the leading name nor byte_a.
        if (version >= 63) {
            object.name = read_population_name(cursor, false);
        }
        object.id = read_population_id(cursor);
        object.kind = read_population_word(cursor);
        if (object.kind > 6) {
            population_sections_fail("NIE: unsupported object kind");
        }
        // Kind 0 stores no second name, not even an empty one, so label_b keeps its initial value
        // and the position track follows at once.
        if (object.kind != 0) {
            object.label_b = read_population_name(cursor, false);
        }
        object.position_track = read_population_track(cursor, 10);
        for (auto& track : object.rotation_tracks) {
            track = read_population_track(cursor, 4);
        }
        object.switch_track = read_population_track(cursor, 2);
        if (version >= 56) {
            object.events = read_events(cursor);
        }
        object.references_a = read_population_references(cursor);
        object.references_b = read_population_references(cursor);
        if (version >= 68) {
            object.byte_a = read_population_low_byte(cursor);
        }
        return object;
    });
}

// Fills names and words in step, one entry of each per record, and tallies the words equal to the
// first one.
PopulationNisList read_nis_section(std::span<const std::uint8_t> payload, std::uint32_t version,
                                   std::uint32_t count) {
    const bool has_words = version >= 67;
    // An empty name takes 4 bytes, and from version 67 on each name is followed by a word.
    population_variable_record_count(payload.size(), count, has_words ? 8 : 4, "NIS:");
    PopulationCursor cursor = PopulationCursor::over(payload);
    PopulationNisList list;
    for (std::uint32_t i = 0; i < count; ++i) {
        list.names.push_back(read_population_name(cursor, false));
        if (!has_words) {
            // The zero keeps words as long as names, so an index is valid in both. Skipping the
            // rest leaves first_word and first_word_count untouched for these versions.
            list.words.push_back(0);
            continue;
        }
        const std::uint32_t word = read_population_word(cursor);
        list.words.push_back(word);
        // -1 marks first_word as not yet set. With it still unset, the words 7, 9, 7 make
        // first_word 7 and raise first_word_count by 2.
        if (list.first_word == -1) {
            list.first_word = static_cast<std::int32_t>(word);
            list.first_word_count += 1;
        } else if (static_cast<std::int32_t>(word) == list.first_word) {
            list.first_word_count += 1;
        }
    }
    // This reader runs its own loop instead of read_population_records, so it has to make the end
    // check itself.
    expect_section_consumed(cursor);
    return list;
}

std::vector<PopulationHotbox> read_box_section(std::span<const std::uint8_t> payload,
                                               std::uint32_t version, std::uint32_t count) {
    // The count is taken as signed: 0 and values with the top bit set, such as 0xffffffff (-1),
    // mean no hotboxes, and then the payload must be empty.
    if (static_cast<std::int32_t>(count) <= 0) {
        if (!payload.empty()) {
            population_sections_fail("Hotbox section has bytes after an empty record count");
        }
        return {};
    }
    // 48 is the smallest record: type, two id words, association count, value_a, two vectors and
    // link word count. A 100-byte payload can hold at most 2. Dividing keeps the test free of
    // overflow.
    if (payload.size() / 48 < count) {
        population_sections_fail("Hotbox record count exceeds the section");
    }
    return read_records<PopulationHotbox>(payload, count, [&](PopulationCursor& cursor) {
        PopulationHotbox box;
        // The type word leads the record from version 54 on; earlier it follows the associations.
        // Exactly one of the two tests reads it.
        if (version >= 54) {
            box.type = read_population_word(cursor);
        }
        box.id_high = read_population_word(cursor);
        box.id_low = read_population_word(cursor);
        // Packs both halves into one word: high 2 and low 5 give 0x00020005.
        box.id = (box.id_high << 16) | box.id_low;
        const std::uint32_t associations = read_population_word(cursor);
        if (associations > 256) {
            population_sections_fail(
                "Hotbox association count exceeds the reader's 256-entry buffers");
        }
        // The fixed limit of 256 alone doesn't show that the pairs are there; this test does so
        // before read_pairs allocates.
        if (associations > cursor.left() / 8) {
            population_sections_fail("Hotbox association count exceeds the section");
        }
        box.associations = read_pairs(cursor, associations);
        if (version < 54) {
            box.type = read_population_word(cursor);
        }
        box.value_a = read_population_word(cursor);
        box.bounds_a = read_population_vec3(cursor);
        box.bounds_b = read_population_vec3(cursor);
        if (version >= 61) {
            for (float& value : box.transform) {
                value = read_population_float(cursor);
            }
            // Only the first nine values are compared with the identity, whose ones lie at indices
            // 0, 4 and 8. The comparison is exact, so 0.999 on the diagonal sets oriented, while
            // -0.0 elsewhere counts as zero. The remaining transform values have no say.
            for (int i = 0; i < 9; ++i) {
                const float identity = (i % 4 == 0) ? 1.0f : 0.0f;
                if (box.transform[i] != identity) {
                    box.oriented = true;
                }
            }
        }
        // Counts words, unlike the association count, which counts pairs: 6 means three links and
        // needs 24 bytes. The odd test comes first because the halving would silently drop a word.
        const std::uint32_t link_words = read_population_word(cursor);
        if (link_words % 2 != 0) {
            population_sections_fail("Hotbox link word count is odd");
        }
        if (link_words / 2 > cursor.left() / 8) {
            population_sections_fail("Hotbox link count exceeds the section");
        }
        box.links = read_pairs(cursor, link_words / 2);
        return box;
    });
}

std::vector<PopulationSoundObject> read_snd_section(std::span<const std::uint8_t> payload,
                                                    std::uint32_t version, std::uint32_t count) {
    // 76 is the layout before version 53 with two empty names and no associations; value_b adds 4
    // bytes from 53 on.
    population_variable_record_count(payload.size(), count, 76, "SND:");
    return read_records<PopulationSoundObject>(payload, count, [&](PopulationCursor& cursor) {
        PopulationSoundObject sound;
        sound.value_a = read_population_word(cursor);
        sound.id = read_population_id(cursor);
        sound.label = read_population_name(cursor, false);
        sound.label_b = read_population_name(cursor, false);
        sound.position = read_population_vec3(cursor);
        sound.basis = read_population_basis(cursor);
        // Read as signed: a negative count means no associations, just as zero does, and the
        // record goes on with byte_a.
        const auto associations = static_cast<std::int32_t>(read_population_word(cursor));
        if (associations > 256) {
            population_sections_fail(
                "SND: more than 256 association pairs overflow 00212ee0's stack arrays");
        }
        if (associations > 0) {
            // The cast to unsigned is sound only because the count is known to be positive here; a
            // negative one would turn into a huge value.
            if (static_cast<std::uint64_t>(associations) > cursor.left() / 8) {
                population_sections_fail("SND: association count exceeds extent");
            }
            sound.associations = read_pairs(cursor, static_cast<std::uint64_t>(associations));
        }
        sound.byte_a = read_population_low_byte(cursor);
        if (version >= 53) {
            sound.value_b = read_population_word(cursor);
        }
        return sound;
    });
}

}  // namespace tovik
