// Delayed values and their zero functions on the history rings of the model context.
//
// The ring holds samples in time order from the oldest (just after head) round to the current one at head.
// Until the ring has been filled once, the entries above head were never written (their times read 0); the
// searches leave them out, using the frame's record of how far the ring has been written.
#include "vek_delays.h"

#include <algorithm>
#include <cmath>

#include "vek_arrays.h"

namespace {

constexpr int32_t kIntegerBuffer = 0;
constexpr int32_t kRealBuffer = 1;

bool Usable(const HistoryBuffer* b) {
    return b && b->capacity > 0 && b->times && b->head >= 0 && b->head < b->capacity &&
           (b->valueType == kRealBuffer ? b->realValues != nullptr : b->intValues != nullptr);
}

bool EventMode(const RuntimeRecord* rec) { return rec && rec->eventMode != 0; }

// A position outside the ring (from a restored state, say) counts as none.
int32_t Position(const HistoryBuffer& b, int32_t i) { return i >= -1 && i < b.capacity ? i : -1; }

void ClampPositions(HistoryBuffer& b) {
    b.reserved = Position(b, b.reserved);
    b.markerA = Position(b, b.markerA);
    b.markerB = Position(b, b.markerB);
}

int32_t Next(const HistoryBuffer& b, int32_t i) { return i + 1 >= b.capacity ? 0 : i + 1; }
int32_t Prev(const HistoryBuffer& b, int32_t i) { return i <= 0 ? b.capacity - 1 : i - 1; }
int32_t RingDistance(const HistoryBuffer& b, int32_t from, int32_t to) {
    return to >= from ? to - from : to - from + b.capacity;
}

// Entries below this index have been written since the last reset.
int32_t StoredEnd(const HistoryBuffer& b) { return std::clamp(b.usedEnd, b.head + 1, b.capacity); }
bool Full(const HistoryBuffer& b) { return StoredEnd(b) == b.capacity; }
bool Stored(const HistoryBuffer& b, int32_t i) { return i < StoredEnd(b); }

// Between events: the read position moves only inside the interval that the markers delimit.
void FindBounded(HistoryBuffer& b, double tq) {
    int32_t& r = b.reserved;
    if (r < 0) return;
    const double* times = b.times;
    const int32_t markerA = b.markerA, markerB = b.markerB;
    if (tq <= times[r]) {
        const bool stopAtA = markerA >= 0 && markerA < r;
        for (int32_t i = r; i >= (stopAtA ? markerA : 0); --i)
            if (times[i] < tq) {
                r = i;
                return;
            }
        if (stopAtA || !Full(b)) {
            r = stopAtA ? markerA : 0;
            return;
        }
        const int32_t bound = std::max(markerA, b.head);
        for (int32_t i = b.capacity - 1; i >= bound; --i)
            if (times[i] < tq) {
                r = i;
                return;
            }
        r = bound;
        return;
    }
    if (tq <= times[Next(b, r)]) return;
    const bool stopAtB = markerB > r;
    for (int32_t i = r; i <= (stopAtB ? markerB : StoredEnd(b) - 1); ++i)
        if (tq < times[i]) {
            r = Prev(b, i);
            return;
        }
    if (stopAtB) {
        r = markerB;
        return;
    }
    for (int32_t i = 0; i < b.head; ++i)
        if (tq < times[i]) {
            r = Prev(b, i);
            return;
        }
    r = Prev(b, b.head);
}

// At events (or without markers): the search is free; passing a marker asks for the markers to be searched again.
void FindFree(HistoryBuffer& b, double tq) {
    int32_t& r = b.reserved;
    const double* times = b.times;
    if (r < 0) {
        if (b.head < 1 || tq <= times[0]) return;
        r = 0;
        b.committed = 1;
    }
    const int32_t old = r;
    bool found = false, wrapped = false;
    if (times[r] < tq) {
        if (tq <= times[Next(b, r)]) return;
        for (int32_t i = r; i < StoredEnd(b) && !found; ++i)
            if (tq <= times[i]) {
                r = i - 1;
                found = true;
            }
        for (int32_t i = 0; i < b.head && !found; ++i)
            if (tq < times[i]) {
                r = Prev(b, i);
                found = wrapped = true;
            }
        if (!found) r = Prev(b, b.head);
        if (b.markerB >= 0 && (r >= b.markerB || wrapped || !found)) b.committed = 1;
        return;
    }
    for (int32_t i = r; i >= 0 && !found; --i)
        if (times[i] < tq) {
            r = i;
            found = true;
        }
    if (!found) {
        wrapped = true;
        if (!Full(b)) r = 0; // before the first sample
        for (int32_t i = b.capacity - 1; Full(b) && i >= old && !found; --i)
            if (times[i] <= tq) {
                r = i;
                found = true;
            }
    }
    if (b.markerA >= 0 && (r <= b.markerA || wrapped)) b.committed = 1;
}

void RefreshRealMarkers(HistoryBuffer& b) {
    const int32_t r = b.reserved;
    const double* times = b.times;
    const double* values = b.realValues;
    // Next discontinuity: forward from r up to the old marker B when it lies ahead, else up to the newest pair.
    const int32_t last = Prev(b, b.head);
    const int32_t limit =
        b.markerB >= 0 && RingDistance(b, r, b.markerB) < RingDistance(b, r, last) ? b.markerB : last;
    for (int32_t i = r;; i = Next(b, i)) {
        const int32_t after = Next(b, i);
        if (Stored(b, i) && Stored(b, after) && times[i] == times[after]) {
            b.markerB = i;
            break;
        }
        if (i == limit) break;
    }
    // Last discontinuity: backward from r to the oldest sample. Across the ring's end and in the older part
    // above head the values must differ too.
    const int32_t oldest = Next(b, b.head);
    for (int32_t i = r, steps = 0; steps < b.capacity && i != oldest; ++steps, i = Prev(b, i)) {
        const int32_t before = Prev(b, i);
        if (!Stored(b, i) || !Stored(b, before)) break;
        const bool needDifferent = i == 0 || i > b.head;
        if (times[i] == times[before] && (!needDifferent || values[i] != values[before])) {
            b.markerA = i;
            break;
        }
    }
}

// Read position for tq (-1: the first stored sample) and whether the sample there lies exactly at tq; writes
// the zero function when one is wanted.
struct Found {
    int32_t r;
    bool exact;
};

Found LookUp(HistoryBuffer& b, double tq, const RuntimeRecord* rec, double* zero) {
    Found found{-1, false};
    if (tq > 0.0) {
        if (zero && b.committed) DelayRefreshMarkers(&b);
        if (b.reserved >= 0 && b.times[b.reserved] == tq) {
            found = {b.reserved, true};
        } else {
            DelayFindSample(&b, tq, zero && !EventMode(rec));
            found = {b.reserved, false};
        }
    }
    if (zero) *zero = DelayZeroFunction(&b, tq);
    return found;
}

double RealSample(const HistoryBuffer& b, Found found, double tq) {
    const int32_t r = found.r;
    if (r < 0) return b.realValues[0];
    const int32_t r1 = Next(b, r);
    if (found.exact || b.times[r] == b.times[r1]) return b.realValues[r];
    return b.realValues[r] + (b.realValues[r1] - b.realValues[r]) * (tq - b.times[r]) / (b.times[r1] - b.times[r]);
}

} // namespace

extern "C" {

double RealDelay(HistoryBuffer* buffer, double value, double delay, double t, RuntimeRecord* rec, double* zero) {
    if (!Usable(buffer) || buffer->valueType != kRealBuffer) return value;
    HistoryBuffer& b = *buffer;
    ClampPositions(b);
    b.realValues[b.head] = value;
    b.times[b.head] = t;
    if (delay <= 0.0) return value;
    const double tq = t - delay;
    return RealSample(b, LookUp(b, tq, rec, zero), tq);
}

int32_t IntegerDelay(HistoryBuffer* buffer, double value, double delay, double t, RuntimeRecord* rec,
                     double* zero) {
    const int32_t current = vek::TruncateToInt(value);
    if (!Usable(buffer) || buffer->valueType != kIntegerBuffer) return current;
    HistoryBuffer& b = *buffer;
    ClampPositions(b);
    b.intValues[b.head] = current;
    b.times[b.head] = t;
    if (EventMode(rec)) b.pending = 1;
    if (delay <= 0.0) return current;
    const Found found = LookUp(b, t - delay, rec, zero);
    return b.intValues[found.r < 0 ? 0 : found.r];
}

void DelayFindSample(HistoryBuffer* buffer, double tq, int32_t bounded) {
    if (!Usable(buffer)) return;
    HistoryBuffer& b = *buffer;
    ClampPositions(b);
    if (bounded && (b.markerA != -1 || b.markerB != -1))
        FindBounded(b, tq);
    else
        FindFree(b, tq);
}

void DelayRefreshMarkers(HistoryBuffer* buffer) {
    if (!Usable(buffer)) return;
    HistoryBuffer& b = *buffer;
    ClampPositions(b);
    if (b.reserved < 0) return;
    if (b.valueType == kRealBuffer) {
        RefreshRealMarkers(b);
    } else {
        // Every sample boundary of a held signal is a discontinuity.
        b.markerA = b.reserved;
        b.markerB = Next(b, b.reserved);
    }
    b.committed = 0;
}

double DelayZeroFunction(const HistoryBuffer* buffer, double tq) {
    if (!Usable(buffer)) return 1.0;
    const HistoryBuffer& b = *buffer;
    const int32_t markerA = Position(b, b.markerA), markerB = Position(b, b.markerB);
    if (markerA < 0 && markerB < 0) return 1.0;
    const double a = markerB >= 0 ? b.times[markerB] - tq : tq;
    if (markerA >= 0) {
        const double sinceA = tq - b.times[markerA];
        if (std::fabs(sinceA) <= std::fabs(a)) return sinceA;
    }
    return a;
}

} // extern "C"
