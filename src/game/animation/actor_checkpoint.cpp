/*
 * Builds checkpoints from a spawn transform or a node's position and yaw, and runs the timed label
 * that a node checkpoint carries. Setting a node starts the label at 5 seconds; each later step
 * returns it with its opacity until the timer falls below zero.
 */
#include "actor_checkpoint.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "zh_math.h"

namespace tovik {

ActorCheckpoint checkpoint_from_spawn(const Matrix16& transform, std::int32_t health,
                                      std::int32_t value_b) {
    if (std::any_of(transform.begin(), transform.end(),
                    [](float v) { return !std::isfinite(v); })) {
        throw std::runtime_error("Actor checkpoint: nonfinite spawn transform");
    }
    ActorCheckpoint cp;
    cp.transform = transform;
    cp.health = health;
    cp.value_b = value_b;
    cp.value_c = 100;
    return cp;
}

void set_checkpoint_at_node(ActorCheckpoint& cp, const std::array<float, 3>& position, float yaw,
                            std::int32_t health, std::int32_t value_b, std::string&& name) {
    // Both checks come before any write, so a refused node leaves the checkpoint as it was.
    if (!std::isfinite(yaw)) throw std::runtime_error("Actor checkpoint: nonfinite node yaw");
    if (std::any_of(position.begin(), position.end(), [](float v) { return !std::isfinite(v); })) {
        throw std::runtime_error("Actor checkpoint: nonfinite node position");
    }
    const float c = zh_math::cosf(yaw);
    const float s = zh_math::sinf(yaw);
    // Yaw turns about the third axis and the position fills elements 12 to 14; yaw 0 gives an
    // identity rotation.
    cp.transform = {c,    s,    0.0f, 0.0f, -s,          c,           0.0f,        0.0f,
                    0.0f, 0.0f, 1.0f, 0.0f, position[0], position[1], position[2], 1.0f};
    cp.health = health;
    cp.value_b = value_b;
    cp.label_timer = 5.0f;
    cp.label = std::move(name);
}

std::optional<ActorCheckpointLabel> step_checkpoint_label(ActorCheckpoint& cp, float elapsed,
                                                          std::uint8_t style) {
    if (!cp.label) return std::nullopt;
    if (!cp.label_timer) {
        throw std::runtime_error(
            "0022e900: checkpoint label without its +6c timer (0022ea20 sets both)");
    }
    const float t = *cp.label_timer;
    if (!std::isfinite(t) || !std::isfinite(elapsed)) {
        throw std::runtime_error("0022e900: nonfinite checkpoint label timer or dt");
    }
    if (t < 0.0f) return std::nullopt;
    float next = t - elapsed;
    // Flushes a subnormal remainder to zero, keeping its sign.
    if (next != 0.0f && std::fabs(next) < 1.1754944e-38f) next = std::copysign(0.0f, next);
    cp.label_timer = next;
    // Opacity uses the time before this step: at 0.4 with elapsed 0.1 it is 0.4 and 0.3 is stored.
    // Above one second it stays at 1.
    return ActorCheckpointLabel{*cp.label, style, {0.65f, 0.7f, 1.0f, std::min(t, 1.0f)}};
}

std::int32_t label_centre_offset(std::int32_t width) {
    // Division truncates, so width 7 gives -3.
    return -(width / 2);
}

}  // namespace tovik
