/*
 * Turns bytes in a named charset into UTF-16 by finding the name's code page in a fixed table and
 * letting Windows convert. An unknown name, a code page the system lacks or a failed conversion
 * gives nullopt.
 */
#include "platform/os/charset.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace vrbolan {
namespace {

struct NamedCodePage {
    std::string_view name;
    UINT codePage;
};

// Windows converts by code page number; these are the names web servers
// use for the code pages a Czech user meets, and the common Western ones.
constexpr std::array<NamedCodePage, 30> kCodePages = {{
    {"utf-8", CP_UTF8},     {"utf8", CP_UTF8},      {"us-ascii", 20127},    {"ascii", 20127},
    {"iso-8859-1", 28591},  {"iso8859-1", 28591},   {"latin1", 28591},      {"l1", 28591},
    {"iso-8859-2", 28592},  {"iso8859-2", 28592},   {"latin2", 28592},      {"l2", 28592},
    {"iso-8859-15", 28605}, {"windows-1250", 1250}, {"cp1250", 1250},       {"x-cp1250", 1250},
    {"windows-1251", 1251}, {"cp1251", 1251},       {"windows-1252", 1252}, {"cp1252", 1252},
    {"windows-1253", 1253}, {"windows-1254", 1254}, {"windows-1255", 1255}, {"windows-1256", 1256},
    {"windows-1257", 1257}, {"windows-1258", 1258}, {"ibm852", 852},        {"cp852", 852},
    {"koi8-r", 20866},      {"koi8-u", 21866},
}};

}  // namespace

std::optional<std::u16string> DecodeCharset(std::string_view bytes, std::string_view charset) {
    // The table's names are lower case and compared whole, so "UTF-8" matches but a name with
    // spaces around it does not.
    std::string lower(charset);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto it = std::find_if(kCodePages.begin(), kCodePages.end(),
                                 [&](const NamedCodePage& n) { return n.name == lower; });
    if (it == kCodePages.end() || !IsValidCodePage(it->codePage)) {
        return std::nullopt;
    }
    // MultiByteToWideChar fails on a size of 0, so empty input is answered here, after the charset
    // check: an unknown name still gives nullopt.
    if (bytes.empty()) {
        return std::u16string();
    }
    const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    // Without a buffer the call only counts the units needed: the UTF-8 bytes C5 BE give 1. With
    // flags 0, malformed bytes do not make it fail.
    const int length = MultiByteToWideChar(it->codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(it->codePage, 0, bytes.data(), size, wide.data(), length);
    // wchar_t has 16 bits on Windows, so copying unit by unit keeps surrogate pairs intact.
    return std::u16string(wide.begin(), wide.end());
}

}  // namespace vrbolan
