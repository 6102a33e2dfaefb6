/*
 * Judges a text by its first bytes alone, so the rest of it is not looked at.
 */
#include "plain_table.h"

#include <string_view>

#include "encrypted_table.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kTextTableMark = "#1";

} // namespace

std::string whyNoPlainTableStart(std::span<const char> text) {
    std::string_view start(text.data(), text.size());
    // Tested first, so that an encrypted table gets this reason and not the general one below.
    if (start.starts_with(kEncryptedTableMagic)) return "is encrypted already (it begins with \"AES\" and a zero byte)";
    if (start.starts_with(kByteOrderMark)) start.remove_prefix(kByteOrderMark.size());
    if (!start.starts_with(kTextTableMark))
        return "is no \"#1\" text table: its first line must begin with \"#1\"";
    return "";
}
