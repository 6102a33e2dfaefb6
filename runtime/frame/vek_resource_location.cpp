// Resource directory of an instance from the resource location given to fmi2Instantiate, and paths of
// the models' code resolved into it.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "vek_fmi2_component.h"
#include "vek_solver_instance.h"
#include "vek_text_format.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes; false on a broken escape or an encoded NUL.
bool PercentDecode(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// The path part of a file: URI (file:///p, file:/p, file://localhost/p), or false when it is none of these.
bool FileUriPath(std::string_view uri, std::string_view& path) {
    constexpr std::string_view kLocalHost = "file://localhost/";
    constexpr std::string_view kEmptyHost = "file:///";
    constexpr std::string_view kNoHost = "file:/";
    if (uri.substr(0, kLocalHost.size()) == kLocalHost) {
        path = uri.substr(kLocalHost.size() - 1);
    } else if (uri.substr(0, kEmptyHost.size()) == kEmptyHost) {
        path = uri.substr(kEmptyHost.size() - 1);
    } else if (uri.substr(0, 7) == "file://") {
        return false; // another host: not a local folder
    } else if (uri.substr(0, kNoHost.size()) == kNoHost) {
        path = uri.substr(kNoHost.size() - 1);
    } else {
        return false;
    }
    return path.size() > 0 && path[0] == '/';
}

bool HasOtherScheme(std::string_view location) { return location.find("://") != std::string_view::npos; }

// A plain relative path means the master's working directory as it is now: the instance keeps it absolute, so
// that the files below it are found whatever the process's directory is when the model reads them.
bool AnchoredAtWorkingDirectory(std::string_view relative, std::string& folder) {
    char* here = getcwd(nullptr, 0);
    if (here == nullptr) return false;
    folder = here;
    free(here);
    if (folder.back() != '/') folder += '/';
    folder += relative;
    return true;
}

constexpr size_t kResourcePrefixLength = sizeof(VEK_RESOURCE_PREFIX) - 1;

} // namespace

extern "C" int32_t ResourceDirectoryFromLocation(const char* location, char* directory, size_t capacity) {
    if (capacity == 0) return VEK_RESOURCE_TOO_LONG;
    directory[0] = '\0';
    if (location == nullptr || location[0] == '\0') return VEK_RESOURCE_MISSING;
    const std::string_view text(location);
    std::string folder;
    if (text.substr(0, 5) == "file:") {
        std::string_view path;
        if (!FileUriPath(text, path) || !PercentDecode(path, folder)) return VEK_RESOURCE_MALFORMED;
    } else if (HasOtherScheme(text)) {
        return VEK_RESOURCE_MALFORMED;
    } else if (text.front() == '/') {
        folder = text; // a plain absolute path is taken as it is
    } else if (!AnchoredAtWorkingDirectory(text, folder)) {
        return VEK_RESOURCE_MALFORMED;
    }
    const char last = folder.back();
    if (last != '/' && last != '\\') folder += '/';
    if (folder.size() >= capacity) return VEK_RESOURCE_TOO_LONG;
    memcpy(directory, folder.c_str(), folder.size() + 1);
    return VEK_RESOURCE_OK;
}

extern "C" char* ResolveResourcePath(ModelContext* sd, const char* path) {
    if (!sd || !path || std::strncmp(path, VEK_RESOURCE_PREFIX, kResourcePrefixLength) != 0)
        return const_cast<char*>(path);
    const size_t directoryLength = strnlen(sd->resourceDirectory, sizeof sd->resourceDirectory);
    const char* rest = path + kResourcePrefixLength;
    const size_t restLength = std::strlen(rest);
    const size_t length = directoryLength + restLength;
    if (length >= static_cast<size_t>(INT32_MAX)) return const_cast<char*>(path);
    // The persistent pool; when it is full the path goes on unchanged (and fails where it is opened).
    auto* out = static_cast<char*>(
        WorkspaceAllocBytes(&sd->stringPools, VEK_POOL_CHAR, static_cast<int32_t>(length + 1)));
    if (!out) return const_cast<char*>(path);
    std::memcpy(out, sd->resourceDirectory, directoryLength);
    std::memcpy(out + directoryLength, rest, restLength);
    out[length] = '\0';
    return out;
}
