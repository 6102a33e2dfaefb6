#include "plain_table.h"

#include <algorithm>
#include <string_view>

#include "encrypted_table.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kTextTableMark = "#1";

} // namespace

std::string whyNoPlainTable(std::span<const char> text) {
    std::string_view start(text.data(), text.size());
    if (start.starts_with(kEncryptedTableMagic)) return "is encrypted already (it begins with \"AES\" and a zero byte)";
    if (start.starts_with(kByteOrderMark)) start.remove_prefix(kByteOrderMark.size());
    if (!start.starts_with(kTextTableMark))
        return "is no \"#1\" text table: its first line must begin with \"#1\"";
    if (std::find(text.begin(), text.end(), '\0') != text.end())
        return "holds a zero byte, which would end the encrypted text early; a text table has none";
    return "";
}
