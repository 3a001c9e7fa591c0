#pragma once

// The passwords the payload archive and its inner archive are enciphered with. The packer and
// the installer's settings both take them from here, so the installer always opens the payload
// it carries; the build repacks the payload when this file changes (payload/CMakeLists.txt).

namespace qav::installer {

inline constexpr const char* kPackedPayloadPassword = "71x3Q#w!Rt9;zMo5";
inline constexpr const char* kPackedArchivePassword = "%)pLw52730#=?Gyv+-QRb";

} // namespace qav::installer
