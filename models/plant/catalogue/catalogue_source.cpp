#include "catalogue_source.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>

#include "table_layout.h"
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
std::vector<std::uint64_t> bits(const std::vector<double>& values) {
    std::vector<std::uint64_t> out(values.size());
    std::memcpy(out.data(), values.data(), values.size() * sizeof(double));
    return out;
}

// A table's bits with its shape in front.
std::vector<std::uint64_t> bits(const TableContent& t) {
    std::vector<std::uint64_t> out{static_cast<std::uint64_t>(t.rows), static_cast<std::uint64_t>(t.columns)};
    const std::vector<std::uint64_t> values = bits(t.values);
    out.insert(out.end(), values.begin(), values.end());
    return out;
}

// Writes `values` as a double array named `name`, or finds the one already written with the same bits;
// returns the array's name.
class ArrayWriter {
public:
    explicit ArrayWriter(std::string& out) : out_(out) {}
    const std::string& write(const std::vector<double>& values, const std::vector<std::uint64_t>& key,
                             const std::string& name) {
        const auto [entry, added] = names_.emplace(key, name);
        if (!added) return entry->second;
        out_ += "const double " + name + "[] = {";
        for (std::size_t i = 0; i < values.size(); ++i) {
            out_ += (i % 8 == 0) ? "\n    " : " ";
            out_ += literal(values[i]) + ",";
        }
        out_ += "\n};\n\n";
        return entry->second;
    }

private:
    std::string& out_;
    std::map<std::vector<std::uint64_t>, std::string> names_;
};

// The lookups count breakpoints on these copies instead of bisecting, which needs them in order.
void requireCountable(const std::vector<double>& axis, std::size_t table) {
    for (std::size_t k = 0; k < axis.size(); ++k)
        if (std::isnan(axis[k]) || (k > 0 && axis[k] < axis[k - 1]))
            throw std::logic_error("table " + std::to_string(table) + " has an axis out of order");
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
    ArrayWriter tableArrays(out);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < tables.size(); ++k)
        names.push_back(tableArrays.write(tables[k].values, bits(tables[k]), "kTable" + std::to_string(k + 1)));

    // Every axis once, in a few cache lines that stay warm across the lookups of one evaluation.
    ArrayWriter axisArrays(out);
    auto axis = [&](const std::vector<double>& values, const std::string& name, std::size_t table) {
        requireCountable(values, table);
        return axisArrays.write(values, bits(values), name + std::to_string(table));
    };
    std::string axes = "const TableAxes kAxes[] = {";
    for (std::size_t k = 0; k < tables.size(); ++k) {
        const TableContent& t = tables[k];
        std::string entry;
        if (isTwoInput(tableLayout(static_cast<int>(k + 1)))) {
            const std::string rowName = axis(storedRowAxis(t, true), "kRowAxis", k + 1);
            entry = "nullptr, " + rowName + ", " + axis(storedColumnAxis(t), "kColumnAxis", k + 1);
        } else {
            entry = axis(storedRowAxis(t, false), "kAbscissae", k + 1) + ", nullptr, nullptr";
        }
        axes += ((k % 3 == 0) ? "\n    {" : " {") + entry + "},";
    }
    out += axes + "\n};\n\n";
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
           ", kRows, kColumns, kSmoothness, kExtrapolation, kData, kAxes};\n";
    return out;
}

}  // namespace ruvesk_catalogue
