/*
 * Builds the URI text byte by byte, copying the characters that may stand as they are and
 * percent-encoding the rest.
 */
#include "resource_uri.h"

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string fileUriOfFolder(const std::filesystem::path& absoluteFolder) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Unsigned, so that bytes above 0x7F index kHex correctly: 0xC3 gives 12 and 3, hence "%C3".
    for (const unsigned char c : absoluteFolder.string()) {
        if (isUnreserved(c) || c == '/') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0x0F];
        }
    }
    if (uri.back() != '/') uri += '/';
    return uri;
}
