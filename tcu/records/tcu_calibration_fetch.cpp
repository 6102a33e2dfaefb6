#include <cstring>

#include "tcu_calibration.h"

namespace tcu {

void processParameters(const CalibrationSource& source, TcuCalibration& calibration) {
    if (!source.fetch) return;
    auto* base = reinterpret_cast<unsigned char*>(&calibration);
    for (const CalibrationEntryInfo& entry : calibrationEntries()) {
        const int index = static_cast<int>(&entry - calibrationEntries().data());
        const void* data = nullptr;
        std::uint64_t byteSize = 0;
        if (!source.fetch(source.context, index, &data, &byteSize)) return;
        // A value of another size is not this entry's: keep the current one.
        if (!data || byteSize != entry.byteSize) continue;
        if (entry.type == CalType::Boolean) {
            // Any nonzero byte is true; a bool must never hold another bit pattern.
            const bool value = *static_cast<const unsigned char*>(data) != 0;
            std::memcpy(base + entry.offset, &value, sizeof value);
        } else {
            std::memcpy(base + entry.offset, data, entry.byteSize);
        }
    }
}

}  // namespace tcu
