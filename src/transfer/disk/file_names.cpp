#include "transfer/disk/file_names.h"

#include <algorithm>
#include <array>

#include "platform/os/file_lookup.h"
#include "platform/os/temp_dir.h"
#include "platform/text/utf.h"
#include "session/download_session.h"

namespace vrbolan {
namespace {

constexpr std::u16string_view kPartialSuffix = u".temp";
// What a download is called when neither its address nor the catalogue
// gives it a name.
constexpr std::u16string_view kFixedName = u"stažený soubor";
// A folder entry holds 255 UTF-16 units on Windows and 255 bytes on Linux;
// counting UTF-8 bytes keeps to both. The partial file's name must fit too.
constexpr std::size_t kLongestName = 255 - kPartialSuffix.size();

char16_t AsciiUpper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool IsRefusedByWindows(char16_t c) {
    return c < 32 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos;
}

bool IsBidiControl(char16_t c) {
    return (c >= u'\u202A' && c <= u'\u202E') || (c >= u'\u2066' && c <= u'\u2069') ||
           c == u'\u200E' || c == u'\u200F' || c == u'\u061C';
}

// Windows opens a device instead of a file for these names, whatever follows
// the first dot and however many spaces trail the name before it.
bool IsDeviceName(std::u16string_view name) {
    std::u16string_view stem = name.substr(0, name.find(u'.'));
    while (!stem.empty() && stem.back() == u' ') {
        stem.remove_suffix(1);
    }
    std::u16string upper(stem);
    std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
    static constexpr std::array<std::u16string_view, 6> kFixed = {u"CON", u"PRN",    u"AUX",
                                                                  u"NUL", u"CONIN$", u"CONOUT$"};
    if (std::find(kFixed.begin(), kFixed.end(), upper) != kFixed.end()) {
        return true;
    }
    if (upper.size() != 4 ||
        (upper.compare(0, 3, u"COM") != 0 && upper.compare(0, 3, u"LPT") != 0)) {
        return false;
    }
    // Windows also reserves the superscript digits 1-3 (U+00B9, U+00B2, U+00B3).
    const char16_t digit = upper[3];
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
           digit == u'\u00B3';
}

std::size_t Utf8Bytes(std::u16string_view text) {
    return Utf16ToUtf8(text).size();
}

// Cut to the longest name, before the extension so that the file still
// opens with its program; an extension longer than half the longest name
// is no extension worth keeping, and the name is cut at its end.
std::u16string Shortened(std::u16string_view name) {
    if (Utf8Bytes(name) <= kLongestName) {
        return std::u16string(name);
    }
    const std::size_t dot = name.rfind(u'.');
    std::u16string_view extension;
    if (dot != std::u16string_view::npos && dot > 0 &&
        Utf8Bytes(name.substr(dot)) <= kLongestName / 2) {
        extension = name.substr(dot);
    }
    const std::u16string_view stem = name.substr(0, name.size() - extension.size());
    return std::u16string(Utf8Prefix(stem, kLongestName - Utf8Bytes(extension))) +
           std::u16string(extension);
}

std::u16string WithoutTrailingDotsAndSpaces(std::u16string name) {
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) {
        name.pop_back();
    }
    return name;
}

// Trimmed first, so that the extension a cut keeps is the real one, and
// again after the cut, which may end in a dot or a space.
std::u16string Fitted(std::u16string name) {
    return WithoutTrailingDotsAndSpaces(Shortened(WithoutTrailingDotsAndSpaces(std::move(name))));
}

// The rule for one name from the network; may leave nothing.
std::u16string SafeFileName(std::u16string_view name) {
    std::u16string safe;
    for (const char16_t c : name) {
        if (!IsBidiControl(c)) {
            safe += IsRefusedByWindows(c) ? u'_' : c;
        }
    }
    safe = Fitted(std::move(safe));
    // After the cut, which may leave a device name; the "_" in front then
    // stays through the second cut.
    return IsDeviceName(safe) ? Fitted(u"_" + safe) : safe;
}

}  // namespace

std::u16string FileNameInURL(std::u16string_view url) {
    const std::size_t slash = url.rfind(u'/');
    return SafeFileName(slash == std::u16string_view::npos ? url : url.substr(slash + 1));
}

std::u16string FileNameFromURL(std::u16string_view url, bool withPartialSuffix,
                               std::u16string_view softwareName) {
    std::u16string name = FileNameInURL(url);
    if (name.empty()) {
        // The catalogue's answer may end in a line break.
        name = SafeFileName(TrimControlAndSpace(softwareName));
    }
    if (name.empty()) {
        name = kFixedName;
    }
    if (withPartialSuffix) {
        name += kPartialSuffix;
    }
    return name;
}

std::u16string DownloadDirPath(const DownloadSession& session) {
    return GetDownloadDir(session) + u'\\';
}

std::u16string FinalFileName(const DownloadSession& session) {
    return FileNameFromURL(session.DownloadURL.Get(), false, session.SoftwareName.Get());
}

std::u16string FinalFilePath(const DownloadSession& session) {
    return DownloadDirPath(session) + FinalFileName(session);
}

std::u16string TempDirPath() {
    return SystemTempDir();
}

std::int64_t LocalFileSize(const std::u16string& path) {
    const auto entry = LookUpFile(path);
    return entry ? entry->size : -1;
}

}  // namespace vrbolan
