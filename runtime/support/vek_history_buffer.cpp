// Upkeep of the history rings between model evaluations: reset, and commit of the sample at the head.
#include "vek_history_buffer.h"

#include <string.h>

#include <algorithm>

namespace {

void ResetHistoryBufferMarks(HistoryBuffer& buffer) {
    buffer.usedEnd = buffer.capacity > 0 ? 1 : 0; // the model writes at the head
    buffer.head = 0;
    buffer.reserved = -1;
    buffer.markerA = -1;
    buffer.markerB = 0;
    buffer.committed = 0;
    buffer.pending = 0;
}

} // namespace

extern "C" {

void ResetHistoryBuffers(HistoryBuffer* buffers, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        HistoryBuffer& buffer = buffers[i];
        // Only the entries written since the last reset need clearing (the arrays are large and mostly unused).
        const size_t n = static_cast<size_t>(std::clamp(buffer.usedEnd, 0, std::max(buffer.capacity, 0)));
        if (buffer.times) memset(buffer.times, 0, n * sizeof(double));
        if (buffer.realValues) memset(buffer.realValues, 0, n * sizeof(double));
        if (buffer.intValues) memset(buffer.intValues, 0, n * sizeof(int32_t));
        ResetHistoryBufferMarks(buffer);
    }
}

void CommitHistoryBuffers(HistoryBuffer* buffers, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        HistoryBuffer& buffer = buffers[i];
        if (buffer.capacity < 1) continue;
        const int32_t h = buffer.head;
        bool advance = true;
        if (h > 0 && h < buffer.capacity) {
            if (buffer.valueType == 0) {
                advance = buffer.pending && buffer.intValues[h] != buffer.intValues[h - 1];
                if (advance) buffer.committed = 1;
            } else if (buffer.times[h] == buffer.times[h - 1]) {
                advance = buffer.realValues[h] != buffer.realValues[h - 1];
                if (advance) buffer.committed = 1;
            } else if (h > 1 && buffer.realValues[h] == buffer.realValues[h - 1] &&
                       buffer.realValues[h - 1] == buffer.realValues[h - 2]) {
                // A run of equal values is kept as its two end points.
                buffer.times[h - 1] = buffer.times[h];
                advance = false;
            }
        }
        buffer.pending = 0;
        if (!advance) continue;
        buffer.head = h + 1 >= buffer.capacity ? 0 : h + 1;
        buffer.usedEnd = buffer.head == 0 ? buffer.capacity : std::max(buffer.usedEnd, buffer.head + 1);
        if (buffer.markerA == buffer.head) buffer.markerA = -1;
        if (buffer.markerB == buffer.head) buffer.markerB = -1;
    }
}

} // extern "C"
