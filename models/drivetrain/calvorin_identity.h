// Calvorin's identity: the one definition of its GUID and model name, compiled into the library and written
// into its model description.
#pragma once

namespace calvorin {

inline constexpr const char* kGuid = "{b4d17e93-2c58-4a06-9f3e-81c6a5d2e70f}";
inline constexpr const char* kModelName = "Calvorin";

} // namespace calvorin
