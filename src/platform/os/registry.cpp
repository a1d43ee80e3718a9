/*
 * Converts between registry data and UTF-16 text, byte by byte with the low byte first, so the
 * result does not depend on the machine's byte order.
 */
#include "platform/os/registry.h"

#include "platform/errors.h"
#include "platform/text/utf.h"

namespace vrbolan {

std::u16string RegistryText(const std::u16string& name, const RegistryValue& value) {
    // Comes before the type check, so a value without data reads as empty text whatever its type.
    if (value.data.empty()) {
        return {};
    }
    if (value.type == RegistryType::kOther) {
        throw RegistryError("Hodnotu registru \"" + Utf16ToUtf8(name) + "\" nelze číst jako text.");
    }
    std::u16string text;
    // An odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
        const auto unit = static_cast<char16_t>(std::to_integer<unsigned>(value.data[i]) |
                                                std::to_integer<unsigned>(value.data[i + 1]) << 8);
        if (unit == u'\0') {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

// Adds the terminating null that reading stops at: U+010D becomes 0D 01 00 00.
std::vector<std::byte> RegistryTextData(const std::u16string& text) {
    std::vector<std::byte> data;
    data.reserve((text.size() + 1) * 2);
    for (const char16_t unit : text) {
        data.push_back(static_cast<std::byte>(unit & 0xFF));
        data.push_back(static_cast<std::byte>(unit >> 8));
    }
    data.push_back(std::byte{0});
    data.push_back(std::byte{0});
    return data;
}

}  // namespace vrbolan
