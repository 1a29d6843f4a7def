#pragma once
// Which triangles a camera sweep moves and tests: only those that could meet
// its sweep (the same result: no other could be met), or every one (the
// sweep's own check of that).

namespace tovik {

enum class CameraFaceReach { near_the_sweep, every_face };

}  // namespace tovik
