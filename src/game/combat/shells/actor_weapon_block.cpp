/*
 * Throws shells from an actor's guns, flies them and tells which ones to draw. track_hand keeps
 * the last two positions of a hand, and eject_shell derives a shell's starting velocity from them.
 * update_shells then moves, ages and frees the shells and sets live_count, which limits the list
 * from shells_to_draw; shell_matrix turns one record into a transform. Age doubles as the slot's
 * state, so a shell in flight must not have age 0.
 */
#include "actor_weapon_block.h"

#include <stdexcept>
#include <string>

#include "aim_arithmetic.h"
#include "camera_rotation.h"
#include "console_matrix.h"

namespace tovik {

namespace {

constexpr float kFrameTime = 0.033333335f;
constexpr float kKeep = 0.95f;
constexpr float kFallStep = 0.02f;
constexpr float kFloorDrop = 4.0f;
constexpr std::uint16_t kMaxAge = 60000;

[[noreturn]] void refuse(const std::string& text) {
    throw std::runtime_error("Shell eject: " + text);
}

// Runs a step; a failure of another area is re-raised under the shell prefix.
template <typename F>
auto guarded(F&& step) {
    try {
        return step();
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        // A message that already starts with the prefix passes through unchanged, so nested calls
        // do not add it twice.
        if (text.rfind("Shell eject: ", 0) == 0) throw;
        refuse(text);
    }
}

Matrix16 rotation_rows(const Float4& q) {
    const auto rows = camera_rotation_matrix(q);
    Matrix16 m{};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 4; ++c) m[4 * r + c] = rows[r][c];
    }
    m[15] = 1.0f;
    return m;
}

// v x m as row 0 of the product of a matrix whose four rows are all v.
Float4 row_times(const Float4& v, const Matrix16& m) {
    Matrix16 rows{};
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) rows[4 * r + c] = v[c];
    }
    const Matrix16 product = multiply_matrices(rows, m);
    return {product[0], product[1], product[2], product[3]};
}

void check_hand(std::uint64_t hand, const char* routine) {
    if (hand > 1) refuse(std::string(routine) + " for a hand other than 0 or 1");
}

}  // namespace

Float4 gun_model_vec4(const GunModel& model, std::size_t offset) {
    if (!gun_record_written(model, offset, 16)) {
        refuse("gun model +" + std::to_string(offset) + " is undefined");
    }
    return {gun_record_float(model, offset), gun_record_float(model, offset + 4),
            gun_record_float(model, offset + 8), gun_record_float(model, offset + 12)};
}

void eject_shell(ActorWeaponBlock& block, const GunModel& model, std::uint64_t hand,
                 const Matrix16& attach, const Matrix16& root,
                 const std::function<std::uint32_t()>& random) {
    check_hand(hand, "00384a70");
    if (!gun_record_written(model, 0x404, 4))
        refuse("gun model +" + std::to_string(0x404) + " is undefined");
    const std::uint32_t data = gun_record_word(model, 0x404);
    if (data == 0) return;  // the gun ejects no shells
    if (!gun_record_written(model, 0x408, 2))
        refuse("gun model +" + std::to_string(0x408) + " is undefined");
    std::size_t slot = 16;
    for (std::size_t i = 0; i < 16 && slot == 16; ++i) {
        if (block.shells[i].age == 0) slot = i;
    }
    // With every slot taken the oldest shell gives way, and on equal ages the lowest index does.
    if (slot == 16) {
        slot = 0;
        for (std::size_t i = 1; i < 16; ++i) {
            if (block.shells[i].age > block.shells[slot].age) slot = i;
        }
    }
    // Filled aside and stored last, because the model reads and matrix steps below can throw.
    ShellRecord shell;
    shell.orientation = guarded([&] {
        return matrix_to_quaternion(
            multiply_matrices(rotation_rows(gun_model_vec4(model, 0x220)), attach));
    });
    const Float4 e = gun_model_vec4(model, 0x170);
    const Float4 h = gun_model_vec4(model, 0x230);
    // The 1 in the fourth place makes the translation row of attach count, so the summed offsets
    // become a position.
    shell.position = row_times({e[0] + h[0], e[1] + h[1], e[2] + h[2], 1.0f}, attach);
    // The low four bits give 0 to 15, so k runs from 0.1 to 0.13. One draw serves both axes of the
    // kick.
    const float k = 0.1f + 0.002f * static_cast<float>(random() & 15u);
    const Float4 kick{0.0f, -k, k, 0.0f};
    for (std::size_t l = 0; l < 4; ++l) {
        shell.velocity[l] =
            0.5f * (block.current_hands[hand][l] - block.previous_hands[hand][l]) + kick[l];
    }
    shell.fall_speed = 0.0f;
    // Fixed at ejection: a root height of 10 gives this shell a floor of 6, even if the actor
    // later climbs or drops.
    shell.floor_height = root[14] - kFloorDrop;
    shell.mesh_data_offset = data;
    shell.mesh_block_count = static_cast<std::uint16_t>(gun_record_word(model, 0x408) & 0xFFFF);
    // live_count is not raised here, so the new shell enters the count only at the next
    // update_shells.
    shell.age = 1;
    block.shells[slot] = shell;
}

void update_shells(ActorWeaponBlock& block, float elapsed_seconds) {
    const float frames = elapsed_seconds / kFrameTime;
    // Drag and fall speed scale with the step: 1/60 second is half a frame, which gives a keep of
    // 0.975 and a fall_step of 0.01.
    const float keep = 1.0f - (1.0f - kKeep) * frames;
    const float fall_step = kFallStep * frames;
    // The work is done on a copy, since rotation_rows can throw after earlier shells have already
    // moved.
    ActorWeaponBlock next = block;
    std::int32_t count = 0;
    for (ShellRecord& shell : next.shells) {
        if (shell.age == 0) continue;
        const Matrix16 r = guarded([&] { return rotation_rows(shell.orientation); });
        for (float& lane : shell.velocity) lane *= keep;
        const Float4 step = row_times(shell.velocity, r);
        for (std::size_t l = 0; l < 4; ++l) shell.position[l] += step[l];
        // The fall speed is applied before it grows, so steps of one whole frame lower a shell by
        // 0, then 0.02, then 0.04.
        shell.position[2] -= shell.fall_speed;
        ++shell.age;
        shell.fall_speed += fall_step;
        if (shell.age == kMaxAge + 1) {
            shell.age = 0;
        } else {
            ++count;
        }
        if (shell.floor_height > shell.position[2]) {
            shell.age = 0;
            --count;
        }
    }
    next.live_count = static_cast<std::int8_t>(count);
    block = next;
}

void track_hand(ActorWeaponBlock& block, std::uint64_t hand, const Matrix16& matrix) {
    check_hand(hand, "0038a278");
    // The old position must be saved before the next line replaces it. A hand needs two calls
    // before the difference used by eject_shell is a movement.
    block.previous_hands[hand] = block.current_hands[hand];
    block.current_hands[hand] = {matrix[12], matrix[13], matrix[14], matrix[15]};
}

std::vector<std::uint64_t> shells_to_draw(const ActorWeaponBlock& block) {
    std::vector<std::uint64_t> live;
    for (std::uint64_t i = 0; i < 16; ++i) {
        if (block.shells[i].age != 0) live.push_back(i);
    }
    const std::int32_t count = block.live_count;
    if (count <= 0) return {};
    if (live.size() < static_cast<std::size_t>(count)) {
        refuse("00385c00 sends more shells (+2c12) than are live (stale scratchpad entries)");
    }
    // The list is in slot order, so the cut drops the highest indexes: with slots 0, 1 and 2 live
    // and a count of 2, slot 2 is left out.
    live.resize(static_cast<std::size_t>(count));
    return live;
}

Matrix16 shell_matrix(const ShellRecord& shell) {
    Matrix16 m = guarded([&] { return rotation_rows(shell.orientation); });
    for (std::size_t c = 0; c < 4; ++c) m[12 + c] = shell.position[c];
    return m;
}

}  // namespace tovik
