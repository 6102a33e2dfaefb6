// Texts formatted as the runtime's messages are, into a string and into the message ring: with MISMATCHED, a
// format that does not match its argument, which -Wformat (an error here) must refuse at each.
#include <stddef.h>

#include <string>

#include "vek_runtime_record.h"
#include "vek_text.h"

#pragma GCC diagnostic error "-Wformat"

std::string RefusalTexts(size_t bytes, long long item, const char* part, double time) {
    std::string text = vek::Formatted("%zu bytes follow its %s", bytes, part);
    text += vek::Formatted("item %lld at %.17g", item, time);
#ifdef MISMATCHED
    text += vek::Formatted("%d bytes", bytes); // refused: formatted
#endif
    return text;
}

void RingWarnings(RuntimeRecord* record, size_t bytes, const char* part) {
    RingWarning<64>(record, "%zu bytes follow its %s", bytes, part);
#ifdef MISMATCHED
    RingWarning<64>(record, "%s bytes", bytes); // refused: ring_warning
#endif
}
