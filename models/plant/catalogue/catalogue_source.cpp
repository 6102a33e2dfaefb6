#include "catalogue_source.h"

#include <cstdint>
#include <cstring>
#include <map>

#include "table_text.h"

namespace ruvesk_catalogue {
namespace {

// A double literal: shortest round-trip text, with a decimal point where it has neither point nor exponent.
std::string literal(double value) {
    std::string text = formatNumber(value);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Bit patterns, so that equal contents are equal to the last bit (and -0 stays apart from 0).
std::vector<std::uint64_t> bits(const TableContent& t) {
    std::vector<std::uint64_t> out(t.values.size() + 2);
    out[0] = static_cast<std::uint64_t>(t.rows);
    out[1] = static_cast<std::uint64_t>(t.columns);
    std::memcpy(out.data() + 2, t.values.data(), t.values.size() * sizeof(double));
    return out;
}

std::string integerList(const std::vector<TableContent>& tables, long long (*field)(const TableContent&)) {
    std::string out;
    for (std::size_t k = 0; k < tables.size(); ++k) {
        out += (k % 16 == 0) ? "\n    " : " ";
        out += std::to_string(field(tables[k])) + ",";
    }
    return out;
}

}  // namespace

std::string catalogueSource(const std::vector<TableContent>& tables, const std::string& producedFrom) {
    std::string out = "// Ruvesk's table catalogue, written by ruvesk_catalogue_compiler from " + producedFrom +
                      ".\n// Do not edit: change the table data and rebuild.\n"
                      "#include \"ruvesk_catalogue.h\"\n\nnamespace {\n\n";
    std::map<std::vector<std::uint64_t>, std::string> arrays;  // content -> array name
    std::vector<std::string> names;
    for (std::size_t k = 0; k < tables.size(); ++k) {
        const auto key = bits(tables[k]);
        auto found = arrays.find(key);
        if (found == arrays.end()) {
            const std::string name = "kTable" + std::to_string(k + 1);
            found = arrays.emplace(key, name).first;
            out += "const double " + name + "[] = {";
            const auto& values = tables[k].values;
            for (std::size_t i = 0; i < values.size(); ++i) {
                out += (i % 8 == 0) ? "\n    " : " ";
                out += literal(values[i]) + ",";
            }
            out += "\n};\n\n";
        }
        names.push_back(found->second);
    }
    out += "const std::int64_t kRows[] = {" +
           integerList(tables, [](const TableContent& t) { return static_cast<long long>(t.rows); }) + "\n};\n\n";
    out += "const std::int64_t kColumns[] = {" +
           integerList(tables, [](const TableContent& t) { return static_cast<long long>(t.columns); }) + "\n};\n\n";
    out += "const std::int64_t kSmoothness[] = {" + integerList(tables, [](const TableContent&) { return 0LL; }) + "\n};\n\n";
    out += "const std::int64_t kExtrapolation[] = {" + integerList(tables, [](const TableContent&) { return 2LL; }) +
           "\n};\n\n";
    out += "const double* const kData[] = {";
    for (std::size_t k = 0; k < names.size(); ++k) out += ((k % 8 == 0) ? "\n    " : " ") + names[k] + ",";
    out += "\n};\n\n}  // namespace\n\n";
    out += "const TableCatalog tableCatalog{" + std::to_string(tables.size()) +
           ", kRows, kColumns, kSmoothness, kExtrapolation, kData};\n";
    return out;
}

}  // namespace ruvesk_catalogue
