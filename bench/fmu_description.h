// Reading a model description's attributes the plain way the benchmarks need: no XML parser, the first match.
#pragma once

#include <string>

// The value of the attribute `name` of the first element at or after `from` that has it, or "".
inline std::string Attribute(const std::string& xml, size_t from, const std::string& name) {
    const std::string key = name + "=\"";
    const size_t at = xml.find(key, from);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size();
    return xml.substr(start, xml.find('"', start) - start);
}
