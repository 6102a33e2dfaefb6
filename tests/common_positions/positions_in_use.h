// What the position checks include: the views through which Calvorin's and Pellidar's model code reaches the
// vectors of the model context, and the value-reference helpers of their tests. The library and resource
// paths and the model descriptions of the test helpers are never used here.
#pragma once

#define CALVORIN_LIBRARY_PATH "unused"
#define CALVORIN_RESOURCES_DIR "unused"
#define PELLIDAR_LIBRARY_PATH "unused"
#define PELLIDAR_RESOURCES_DIR "unused"
#define CALVORIN_MODEL_DESCRIPTION "unused"
#define PELLIDAR_MODEL_DESCRIPTION "unused"

#include "calvorin_references.h"
#include "calvorin_vectors.h"
#include "common_instance.h"
#include "pellidar_instance.h"
#include "pellidar_vectors.h"
#include "vek_value_reference.h"

namespace common_positions {

// Keeps what a check reads or encodes, so that every expression is compiled as it stands.
template <typename T>
void Use(T&& value) {
    static_cast<void>(value);
}

} // namespace common_positions
