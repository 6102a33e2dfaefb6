// Texts formatted as the runtime's refusal messages are: with MISMATCHED, a format that does not match its
// argument, which -Wformat (an error here) must refuse.
#include <stddef.h>

#include <string>

#include "vek_text.h"

#pragma GCC diagnostic error "-Wformat"

std::string RefusalTexts(size_t bytes, long long item, const char* part, double time) {
    std::string text = vek::Formatted("%zu bytes follow its %s", bytes, part);
    text += vek::Formatted("item %lld at %.17g", item, time);
#ifdef MISMATCHED
    text += vek::Formatted("%d bytes", bytes); // refused: mismatched
#endif
    return text;
}
