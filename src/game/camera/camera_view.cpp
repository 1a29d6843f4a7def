/*
 * Converts camera orientations between row matrices, angle triples and quaternions, and works out
 * where the camera should look. In the view triple the slots are pitch about x, roll about y and
 * yaw about z, and row 1 of a matrix is the viewing direction. pick_look_at joins the pieces: it
 * gets the wanted angles from look_at_angles, reads the current ones from the previous rows with
 * player_camera_view, and turns the corrected triple into a quaternion. The functions hold no
 * state; the two hold flags belong to the caller and carry over from one call to the next.
 */
#include "camera_view.h"

#include <cmath>
#include <stdexcept>

#include "camera_arith.h"
#include "camera_rotation.h"
#include "host_slot.h"
#include "zh_math.h"

namespace tovik {

namespace {

constexpr const char* kCameraViewFinite = "Player camera requires finite arithmetic";
constexpr const char* kDivision = "Player camera division by zero";
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr std::uint32_t kLookAtRoutine = 0x00280070;

// Both policies report the same message. The look-at differences, rotate_camera_rows and
// node_look_point calculate through the second one, the rest through the first, so moving a step
// from one to the other may alter its result.
const camera_arith::Checked camera_view_c{kCameraViewFinite};
const camera_arith::Flushed camera_view_f{kCameraViewFinite};

// The console_ helpers check both argument and result and take their values from zh_math, whereas
// platform_sqrt uses the standard library. The two families need not agree in the last bit, so
// they are not interchangeable.
float console_cos(float x) {
    return camera_view_c.ok(zh_math::cosf(camera_view_c.ok(x)));
}
float console_sin(float x) {
    return camera_view_c.ok(zh_math::sinf(camera_view_c.ok(x)));
}
float console_atan2(float y, float x) {
    return camera_view_c.ok(zh_math::atan2f(camera_view_c.ok(y), camera_view_c.ok(x)));
}
float platform_sqrt(float x) {
    return camera_view_c.ok(std::sqrt(camera_view_c.ok(x)));
}

// The fourth component of a row is not checked here, because the conversions that call this don't
// use it for their angles or quaternions.
void check_rows(const CameraRows3& rows) {
    for (const Float4& row : rows)
        for (int i = 0; i < 3; ++i) camera_view_c.ok(row[i]);
}

// A zero sum or difference becomes +0 when asked.
float positive(float v, bool positive_zeros) {
    // Minus zero compares equal to zero, so the test catches both signs and returns plus zero.
    return positive_zeros && v == 0.0f ? 0.0f : v;
}

// Builds the product yaw(z) * pitch(x) * roll(y) from half angles, with a as pitch, b as roll and
// cz as yaw: a vector is rolled first, pitched next and yawed last. Sine and cosine come in as
// parameters so that the console and platform versions share one formula.
template <class Sin, class Cos>
Float4 view_quaternion_with(float a, float b, float cz, const Sin& sin, const Cos& cos) {
    const float ha = camera_view_c.mul(a, 0.5f), hb = camera_view_c.mul(b, 0.5f),
                hc = camera_view_c.mul(cz, 0.5f);
    const float sa = sin(ha), ca = cos(ha);
    const float sb = sin(hb), cb = cos(hb);
    const float sc = sin(hc), cc = cos(hc);
    return {
        camera_view_c.sub(camera_view_c.mul(camera_view_c.mul(cc, cb), sa),
                          camera_view_c.mul(camera_view_c.mul(sc, sb), ca)),
        camera_view_c.add(camera_view_c.mul(camera_view_c.mul(sc, cb), sa),
                          camera_view_c.mul(camera_view_c.mul(sb, cc), ca)),
        camera_view_c.add(camera_view_c.mul(camera_view_c.mul(sb, cc), sa),
                          camera_view_c.mul(camera_view_c.mul(sc, cb), ca)),
        camera_view_c.sub(camera_view_c.mul(camera_view_c.mul(cc, cb), ca),
                          camera_view_c.mul(camera_view_c.mul(sc, sb), sa)),
    };
}

}  // namespace

CameraLookAt look_at_angles(std::uint64_t object, std::int32_t id, std::int32_t selector,
                            const std::optional<Float4>& reference,
                            const PlayerCameraLookAtHost* host) {
    CameraLookAt out;
    // This test comes before the host check, so a call without an object works with a null host.
    if (object == 0) return out;
    if (host == nullptr || !host->object_id || !host->resolve || !host->root || !host->point)
        camera_arith::raise(
            "Player camera: 00280070 needs the locked object's +c, +50, root bytes and virtual "
            "+c0 (look-at host not supplied)");
    constexpr const char* kBundle = "PlayerCameraLookAtHost";
    // The cheap tests run in order and each can end the call with established unset. The point is
    // asked for only after the id matches, the object resolves, and the root bytes are nonzero,
    // nonzero and zero.
    if (host_slot(host->object_id, kBundle, "object_id", kLookAtRoutine)(object) != id) return out;
    if (!host_slot(host->resolve, kBundle, "resolve", kLookAtRoutine)(object)) return out;
    const auto bytes = host_slot(host->root, kBundle, "root", kLookAtRoutine)(object);
    if (bytes[0] == 0 || bytes[1] == 0 || bytes[2] != 0) return out;
    const Float4 p = host_slot(host->point, kBundle, "point", kLookAtRoutine)(object, selector);
    camera_view_c.ok4(p);
    if (!reference)
        camera_arith::raise(
            "Player camera: 00280070 reads the +50 transform's translation before the camera's "
            "first update (not modelled)");
    camera_view_c.ok4(*reference);
    const float dx = camera_view_f.sub(p[0], (*reference)[0]);
    const float dy = camera_view_f.sub(p[1], (*reference)[1]);
    const float dz = camera_view_f.sub(p[2], (*reference)[2]);
    const float sum = camera_view_f.add(camera_view_f.add(camera_view_f.mul(1.0f, camera_view_f.mul(dx, dx)), camera_view_f.mul(dy, dy)), 0.0f);
    // h is the horizontal distance, so the pitch is the climb over the ground distance and not
    // over the full one.
    const float h = camera_view_f.add(0.0f, camera_view_c.ok(std::sqrt(std::fabs(sum))));
    out.pitch = console_atan2(dz, h);
    // Yaw 0 faces +y and a positive yaw turns toward -x. A point at (-5, 5, 0) from the reference
    // gives yaw atan2(5, 5) = 0.785 and pitch 0.
    out.yaw = console_atan2(-dx, dy);
    out.established = true;
    return out;
}

Float4 pick_look_at(const Float4& rotation, bool& pitch_hold, bool& yaw_hold, std::uint64_t object,
                    std::int32_t id, std::int32_t selector, const std::optional<Float4>& reference,
                    const CameraRows4& previous_rows, const PlayerCameraLookAtHost* host) {
    camera_view_c.ok4(rotation);
    const CameraLookAt r = look_at_angles(object, id, selector, reference, host);
    // Without an established target the caller's rotation comes back unchanged and both hold flags
    // keep their earlier values.
    if (!r.established) return rotation;
    bool any = false;
    // A matrix whose three axis rows are all zero has no orientation to measure from, so it is
    // refused before the angles are read.
    for (int i = 0; i < 3; ++i)
        for (float v : previous_rows[i]) any = any || v != 0.0f;
    if (!any)
        camera_arith::raise(
            "Player camera: 0027fa40 reads the +50 transform before the camera's first update "
            "(not modelled)");
    const Float4 view = player_camera_view({previous_rows[0], previous_rows[1], previous_rows[2]});
    // The differences are wrapped so that the view turns the short way: from a yaw of 3.0 to -3.0
    // the raw -6.0 becomes 0.283. The roll difference aims at zero, which levels the view.
    float dp = wrap_angle(camera_view_c.sub(r.pitch, view[0]));
    const float dr = wrap_angle(camera_view_c.sub(0.0f, view[1]));
    float dy = wrap_angle(camera_view_c.sub(r.yaw, view[2]));
    // The flag from the previous call picks the band. Without a hold, a pitch difference between
    // -10 and 30 degrees starts one; with a hold, only 0 to 20 degrees keeps it. Yaw starts within
    // 60 degrees and continues within 30, so a difference of 0.8 starts a hold but does not
    // continue one.
    pitch_hold =
        pitch_hold ? (0.0f < dp && dp < 0.34906584f) : (-0.17453292f < dp && dp < 0.5235988f);
    yaw_hold = yaw_hold ? std::fabs(dy) < 0.5235988f : std::fabs(dy) < 1.0471976f;
    // A held axis drops its correction and keeps the previous view's angle. This must follow the
    // band tests, which need the real difference.
    if (pitch_hold) dp = 0.0f;
    if (yaw_hold) dy = 0.0f;
    return view_quaternion(camera_view_c.add(view[0], dp), camera_view_c.add(view[1], dr),
                           camera_view_c.add(view[2], dy));
}

Float4 player_camera_view(const CameraRows3& m) {
    check_rows(m);
    // The view row alone fixes yaw and pitch, since rolling about the view axis leaves it in
    // place.
    const float yaw = console_atan2(-m[1][0], m[1][1]);
    const float pitch = console_atan2(
        m[1][2], platform_sqrt(camera_view_c.add(camera_view_c.mul(m[1][0], m[1][0]),
                                                 camera_view_c.mul(m[1][1], m[1][1]))));
    const float cz = console_cos(-yaw), sz = console_sin(-yaw);
    const float cx = console_cos(-pitch), sx = console_sin(-pitch);
    const CameraRows3 z = {{{cz, sz, 0, 0}, {-sz, cz, 0, 0}, {0, 0, 1, 0}}};
    const CameraRows3 x = {{{1, 0, 0, 0}, {0, cx, sx, 0}, {0, -sx, cx, 0}}};
    // Multiplying by the opposite yaw and then the opposite pitch strips both from m. Only the
    // roll about y remains, and row 0 of the product, (cos, 0, -sin), yields it. The order
    // matters: pitch was applied before yaw, so yaw has to come off first.
    const CameraRows3 p = multiply_rows(m, multiply_rows(z, x));
    const float roll = console_atan2(-p[0][2], p[0][0]);
    return {pitch, roll, yaw, 0.0f};
}

// Splits m into turns about x, then y, then z, in the order that euler_zyx_quaternion puts them
// together, so its result can be passed there slot by slot.
Float4 euler_zyx_angles(const CameraRows3& m) {
    check_rows(m);
    const float alpha = console_atan2(-m[0][1], m[0][0]);
    const float beta = console_atan2(
        m[0][2], platform_sqrt(camera_view_c.add(camera_view_c.mul(m[0][1], m[0][1]),
                                                 camera_view_c.mul(m[0][0], m[0][0]))));
    const float ca = console_cos(alpha), sa = console_sin(alpha);
    const float cb = console_cos(beta), sb = console_sin(beta);
    const CameraRows3 z = {{{ca, sa, 0, 0}, {-sa, ca, 0, 0}, {0, 0, 1, 0}}};
    const CameraRows3 y = {{{cb, 0, -sb, 0}, {0, 1, 0, 0}, {sb, 0, cb, 0}}};
    const CameraRows3 p = multiply_rows(m, multiply_rows(z, y));
    const float gamma = console_atan2(-p[1][2], p[1][1]);
    // alpha, beta and gamma are the turns that undo the matrix, hence the minus signs. For a
    // quarter turn about z, row 0 is (0, 1, 0), alpha is -1.571 and the returned z angle is
    // +1.571.
    return {-gamma, -beta, -alpha, 0.0f};
}

Float4 euler_zyx_quaternion(float a, float b, float cz) {
    const float ca = console_cos(a), sa = console_sin(a);
    const float cb = console_cos(b), sb = console_sin(b);
    const float cc = console_cos(cz), sc = console_sin(cz);
    const CameraRows3 rows = {{
        {camera_view_c.mul(cc, cb), camera_view_c.mul(sc, cb), -sb, 0.0f},
        {camera_view_c.sub(camera_view_c.mul(camera_view_c.mul(cc, sa), sb),
                           camera_view_c.mul(sc, ca)),
         camera_view_c.add(camera_view_c.mul(camera_view_c.mul(sc, sa), sb),
                           camera_view_c.mul(cc, ca)),
         camera_view_c.mul(cb, sa), 0.0f},
        {camera_view_c.add(camera_view_c.mul(camera_view_c.mul(cc, ca), sb),
                           camera_view_c.mul(sc, sa)),
         camera_view_c.sub(camera_view_c.mul(camera_view_c.mul(sc, ca), sb),
                           camera_view_c.mul(cc, sa)),
         camera_view_c.mul(cb, ca), 0.0f},
    }};
    // Going through the rows instead of multiplying half-angle quaternions lets the row conversion
    // choose the sign of the result; true turns zero differences into plus zero.
    return quaternion_from_rows(rows, true);
}

Float4 view_quaternion(float pitch, float roll, float yaw) {
    return view_quaternion_with(pitch, roll, yaw, console_sin, console_cos);
}

Float4 view_quaternion_platform(float pitch, float roll, float yaw) {
    return view_quaternion_with(
        pitch, roll, yaw, [](float x) { return camera_view_c.ok(std::sin(x)); },
        [](float x) { return camera_view_c.ok(std::cos(x)); });
}

Float4 pitch_quaternion(float angle) {
    const float h = camera_view_c.mul(angle, 0.5f);
    const float s = console_sin(h);
    // The y and z parts are zeros that carry the sign of s, so a negative angle gives minus zero
    // there.
    return {s, camera_view_c.mul(s, 0.0f), camera_view_c.mul(s, 0.0f), console_cos(h)};
}

// The axis is used at the length given, so a unit quaternion needs a unit axis. Sine and cosine
// are the platform's, unlike in pitch_quaternion.
Float4 axis_angle_quaternion(const Float4& axis, float angle) {
    camera_view_c.ok4(axis);
    const float h = camera_view_c.mul(angle, 0.5f);
    const float s = camera_view_c.ok(std::sin(h)), co = camera_view_c.ok(std::cos(h));
    return {camera_view_c.mul(axis[0], s), camera_view_c.mul(axis[1], s),
            camera_view_c.mul(axis[2], s), co};
}

Float4 quaternion_from_rows(const CameraRows3& m, bool pz) {
    check_rows(m);
    auto pos = [pz](float v) { return positive(v, pz); };
    auto half = [](float v) { return camera_view_c.mul(v, 0.5f); };
    const float t = camera_view_c.add(m[2][2], camera_view_c.add(m[1][1], m[0][0]));
    // A positive trace means w is large enough to divide by: r is 2w, and the other parts come
    // from differences of mirrored elements. The identity has t = 3, r = 2 and w = 1.
    if (t > 0.0f) {
        const float r = platform_sqrt(camera_view_c.add(t, 1.0f));
        const float k = camera_view_c.div(1.0f, r, kDivision);
        return {camera_view_c.mul(half(pos(camera_view_c.sub(m[1][2], m[2][1]))), k),
                camera_view_c.mul(half(pos(camera_view_c.sub(m[2][0], m[0][2]))), k),
                camera_view_c.mul(half(pos(camera_view_c.sub(m[0][1], m[1][0]))), k),
                camera_view_c.mul(r, 0.5f)};
    }
    // Otherwise the largest diagonal element picks the component to solve for first, which keeps r
    // well above zero for a rotation matrix. A half turn about z has the diagonal (-1, -1, 1):
    // axis 2 is chosen, r is 2, z is 1 and w is 0. When the first and last elements tie for
    // largest, axis 2 wins.
    int axis = 0;
    if (camera_view_c.sub(m[0][0], m[1][1]) < 0.0f) {
        axis = camera_view_c.sub(m[1][1], m[2][2]) < 0.0f ? 2 : 1;
    } else {
        axis = camera_view_c.sub(m[2][2], m[0][0]) < 0.0f ? 0 : 2;
    }
    if (axis == 0) {
        const float r = platform_sqrt(camera_view_c.add(
            camera_view_c.sub(camera_view_c.sub(m[0][0], m[1][1]), m[2][2]), 1.0f));
        const float k = camera_view_c.div(1.0f, r, kDivision);
        return {camera_view_c.mul(r, 0.5f),
                camera_view_c.mul(half(pos(camera_view_c.add(m[0][1], m[1][0]))), k),
                camera_view_c.mul(half(pos(camera_view_c.add(m[2][0], m[0][2]))), k),
                camera_view_c.mul(half(camera_view_c.sub(m[1][2], m[2][1])), k)};
    }
    if (axis == 1) {
        const float r = platform_sqrt(camera_view_c.add(
            camera_view_c.sub(camera_view_c.sub(m[1][1], m[2][2]), m[0][0]), 1.0f));
        const float k = camera_view_c.div(1.0f, r, kDivision);
        return {camera_view_c.mul(half(pos(camera_view_c.add(m[0][1], m[1][0]))), k),
                camera_view_c.mul(r, 0.5f),
                camera_view_c.mul(half(pos(camera_view_c.add(m[1][2], m[2][1]))), k),
                camera_view_c.mul(half(camera_view_c.sub(m[2][0], m[0][2])), k)};
    }
    const float r = platform_sqrt(
        camera_view_c.add(camera_view_c.sub(camera_view_c.sub(m[2][2], m[0][0]), m[1][1]), 1.0f));
    const float k = camera_view_c.div(1.0f, r, kDivision);
    return {camera_view_c.mul(half(pos(camera_view_c.add(m[2][0], m[0][2]))), k),
            camera_view_c.mul(half(pos(camera_view_c.add(m[2][1], m[1][2]))), k),
            camera_view_c.mul(r, 0.5f),
            camera_view_c.mul(half(camera_view_c.sub(m[0][1], m[1][0])), k)};
}

// Zeros keep their sign here: a difference of -0 and +0 stays -0, which euler_zyx_quaternion would
// have cleared.
Float4 matrix_quaternion(const CameraRows3& rows) { return quaternion_from_rows(rows, false); }

// The inputs are scaled without clamping: a full y gives 60 degrees in slot 0, a full x 160
// degrees in slot 2, both negated. With y = 0.5 slot 0 is -0.5236, or +0.5236 when flip_first is
// set.
Float4 camera_aim_vector(float x, float y, std::uint8_t flip_first, std::uint8_t flip_second) {
    float first = camera_view_c.mul(-camera_view_c.ok(y), 1.0471976f);
    float second = camera_view_c.mul(-camera_view_c.ok(x), 2.7925267f);
    if (flip_first != 0) first = -first;
    if (flip_second != 0) second = -second;
    return {first, 0.0f, second, 0.0f};
}

Float4 quaternion_from_rows_signed(const CameraRows3& rows) {
    return quaternion_from_rows(rows, false);
}

Float4 normalize_camera_quaternion(const Float4& q) {
    camera_view_c.ok4(q);
    const float n = camera_view_c.add(
        camera_view_c.mul(q[3], q[3]),
        camera_view_c.add(
            camera_view_c.mul(q[2], q[2]),
            camera_view_c.add(camera_view_c.mul(q[1], q[1]), camera_view_c.mul(q[0], q[0]))));
    // Written as a negated comparison so that anything not above zero is refused before the
    // division, including a quaternion so small that its squares underflow to zero.
    if (!(n > 0.0f)) camera_arith::raise("Player camera target quaternion is zero");
    const float k = camera_view_c.div(1.0f, platform_sqrt(n), kDivision);
    return camera_view_c.scale4(q, k);
}

// Multiplies the rotation of q onto the left of the three axis rows, so the turn is about the
// camera's own axes and row 3, the position, stays put. A quarter turn about z makes the new row 0
// the old row 1, and the new row 1 the negated old row 0. q must have unit length to keep the
// axes' lengths.
CameraRows4 rotate_camera_rows(const CameraRows4& m, const Float4& q) {
    for (const Float4& row : m) camera_view_c.ok4(row);
    camera_view_c.ok4(q);
    const Float4 d = {camera_view_f.mul(2.0f, q[0]), camera_view_f.mul(2.0f, q[1]), camera_view_f.mul(2.0f, q[2]), camera_view_f.mul(2.0f, q[3])};
    auto two = [&](int a, int b) { return camera_view_f.mul(d[a], q[b]); };
    const float xx = two(0, 0), yy = two(1, 1), zz = two(2, 2);
    const float rows[3][3] = {
        {camera_view_f.sub(camera_view_f.sub(1.0f, yy), zz), camera_view_f.add(two(2, 3), two(0, 1)), camera_view_f.sub(two(0, 2), two(1, 3))},
        {camera_view_f.sub(two(1, 0), two(2, 3)), camera_view_f.sub(camera_view_f.sub(1.0f, xx), zz), camera_view_f.add(two(0, 3), two(1, 2))},
        {camera_view_f.add(two(1, 3), two(2, 0)), camera_view_f.sub(two(2, 1), two(0, 3)), camera_view_f.sub(camera_view_f.sub(1.0f, xx), yy)},
    };
    CameraRows4 out{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            const float a = camera_view_f.add(camera_view_f.mul(rows[i][0], m[0][j]), camera_view_f.mul(rows[i][1], m[1][j]));
            out[i][j] = camera_view_f.add(a, camera_view_f.mul(rows[i][2], m[2][j]));
        }
    }
    out[3] = m[3];
    return out;
}

Float4 node_look_point(const Matrix16& n) {
    for (float v : n) camera_view_c.ok(v);
    Float4 out{};
    for (int j = 0; j < 4; ++j) {
        // The point is the node's origin plus a quarter of its third axis. With third row (0, 0,
        // 1, 0) and last row (2, 3, 4, 1) the result is (2, 3, 4.25, 1). The zero products can
        // only influence the sign of a zero.
        const float a = camera_view_f.add(camera_view_f.mul(0.0f, n[j]), camera_view_f.mul(0.0f, n[4 + j]));
        out[j] = camera_view_f.add(camera_view_f.add(a, camera_view_f.mul(0.25f, n[8 + j])), n[12 + j]);
    }
    return out;
}

// For row vectors the product applies a first, then b. All four columns of b take part, but the
// fourth component of a's rows is not read. The sum starts with the first two terms and adds the
// third last, which fixes the rounding.
CameraRows3 multiply_rows(const CameraRows3& a, const CameraRows3& b) {
    CameraRows3 out{};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 4; ++i) {
            const float low = camera_view_c.add(camera_view_c.mul(a[j][1], b[1][i]),
                                                camera_view_c.mul(a[j][0], b[0][i]));
            out[j][i] = camera_view_c.add(camera_view_c.mul(a[j][2], b[2][i]), low);
        }
    }
    return out;
}

float slope_pitch(float rest, const Float4& rotation, const PlayerCameraFollowView& view) {
    camera_view_c.ok(rest);
    if (!view.valid || !view.ground_valid) return rest;
    const Float4 fwd = rotate_by_quaternion(rotation, {0.0f, 1.0f, 0.0f, 0.0f});
    const Float4& n = view.ground_normal;
    camera_view_c.ok4(n);
    // h is the part of the view direction along the ground normal. Taking it out leaves the
    // direction along the slope, which holds only for a normal of unit length.
    const float h = camera_view_c.add(
        camera_view_c.mul(n[2], fwd[2]),
        camera_view_c.add(camera_view_c.mul(n[1], fwd[1]), camera_view_c.mul(n[0], fwd[0])));
    const float px = camera_view_c.sub(fwd[0], camera_view_c.mul(n[0], h));
    const float py = camera_view_c.sub(fwd[1], camera_view_c.mul(n[1], h));
    const float pz = camera_view_c.sub(fwd[2], camera_view_c.mul(n[2], h));
    float a = camera_view_c.ok(std::atan2(
        pz, platform_sqrt(camera_view_c.add(
                camera_view_c.add(camera_view_c.mul(py, py), camera_view_c.mul(px, px)), 0.0f))));
    // Downhill slopes count for 0.8 of their angle and uphill ones for half. Facing +y on a 45
    // degree rise, the normal (0, -0.707, 0.707) leaves (0, 0.5, 0.5), so 0.785 becomes 0.393 on
    // top of rest; the same slope downhill adds -0.628.
    a = a <= 0.0f ? camera_view_c.mul(a, 0.8f) : camera_view_c.mul(a, 0.5f);
    return camera_view_c.add(a, rest);
}

float wrap_angle(float angle) {
    // The check has to precede the loop: a NaN would fail the range test and both branches, and
    // the loop would not end.
    float a = camera_view_c.ok(angle);
    // Both ends of the range are accepted, so pi and -pi stay as they are. Each pass removes one
    // turn: 7.0 becomes 0.717 after one, and the difference of two angles already in range needs
    // at most one.
    while (!(-kPi <= a && a <= kPi)) {
        if (a > kPi)
            a = camera_view_c.sub(a, kTwoPi);
        else if (a < -kPi)
            a = camera_view_c.add(a, kTwoPi);
    }
    return a;
}

}  // namespace tovik
