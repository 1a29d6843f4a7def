#pragma once
// Random rotations with the results of a numpy model of the camera's view
// arithmetic, made by make_camera_view_cases.py at build time.

namespace tovik::test {

struct CameraViewCase {
    float quaternion[4];   // a unit rotation
    float rows[3][4];      // its rotation rows
    float view[3];         // pitch, roll and yaw read back from the rows
    float from_rows[4];    // the quaternion of the rows
    float angles[3];       // a, b, c
    float zyx_rows[3][4];  // the rows of Rz(c) Ry(b) Rx(a)
    float zyx[3];          // (a, b, c) read back from them
    float zyx_quaternion[4];
    float view_quaternion[4];  // qz(c) qx(a) qy(b)
    float target[4];
    float reference[4];
    float look[2];  // pitch and yaw from reference toward target
};

extern const CameraViewCase kCameraViewCases[400];

}  // namespace tovik::test
