// Pellidar's identity: the one definition of its GUID and model name, compiled into the library and written
// into its model description.
#pragma once

namespace pellidar {

inline constexpr const char* kGuid = "{5e3c9a1f-7d24-4b8e-a6f0-2c9d81b47e35}";
inline constexpr const char* kModelName = "Pellidar";

} // namespace pellidar
