#pragma once
// The tank create record the tank body tests and the reference writer
// (tank_bodies_reference.py) share: tank 0x01020304, auto-target off, and
// with its flags the treads 11 / -1 / 12 / 3 and the turret 21 22 23,
// -10 45 -90 90, 1.5 0.25 5 and weapon 7.

#include "script_tanks.h"

namespace tank_body_fixture {

inline tovik::TankCreateMessage reference_tank(bool treads, bool turret) {
    tovik::TankCreateMessage m;
    m.tank = 0x01020304;
    m.both_treads = treads;
    m.turret = turret;
    m.auto_target = false;
    if (treads) {
        m.left_model = 11;
        m.left_wheel = -1;
        m.right_model = 12;
        m.right_wheel = 3;
    }
    if (turret) {
        m.yaw = 21;
        m.pitch = 22;
        m.flash = 23;
        m.pitch_min = -10.0f;
        m.pitch_max = 45.0f;
        m.rotation_min = -90.0f;
        m.rotation_max = 90.0f;
        m.max_speed = 1.5f;
        m.acceleration = 0.25f;
        m.firing_cone = 5.0f;
        m.weapon = 7;
    }
    return m;
}

}  // namespace tank_body_fixture
