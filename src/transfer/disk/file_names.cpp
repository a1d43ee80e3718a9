#include "transfer/disk/file_names.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/os/file_lookup.h"
#include "platform/os/temp_dir.h"
#include "session/download_session.h"

namespace vrbolan {
namespace {

char16_t AsciiUpper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Windows opens a device instead of a file for these names, whatever follows
// the first dot and however many spaces trail the name.
bool IsReservedDeviceName(std::u16string_view name) {
    std::u16string_view stem = name.substr(0, name.find(u'.'));
    while (!stem.empty() && stem.back() == u' ') {
        stem.remove_suffix(1);
    }
    std::u16string upper(stem);
    std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
    static constexpr std::array<std::u16string_view, 4> kFixed = {u"CON", u"PRN", u"AUX", u"NUL"};
    if (std::find(kFixed.begin(), kFixed.end(), upper) != kFixed.end()) {
        return true;
    }
    if (upper.size() != 4 ||
        (upper.compare(0, 3, u"COM") != 0 && upper.compare(0, 3, u"LPT") != 0)) {
        return false;
    }
    // Windows also reserves the superscript digits 1-3 (U+00B9, U+00B2, U+00B3).
    const char16_t digit = upper[3];
    return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
           digit == u'\u00B3';
}

// A name such as "..", or one that Windows would reduce to nothing by
// dropping trailing dots and spaces, would address the folder or its parent.
bool IsOnlyDotsAndSpaces(std::u16string_view name) {
    return !name.empty() && name.find_first_not_of(u". ") == std::u16string_view::npos;
}

// The name comes from the lookup service: it must stay one plain file inside
// the download folder. Separators and the drive or stream colon become "_",
// dot names lose their dots, device names get a "_" in front. Everything else
// is kept as it came (spaces, "%20", a query part).
std::u16string NeutralisedName(std::u16string name) {
    std::replace_if(
        name.begin(), name.end(), [](char16_t c) { return c == u'\\' || c == u'/' || c == u':'; },
        u'_');
    if (IsOnlyDotsAndSpaces(name)) {
        std::replace(name.begin(), name.end(), u'.', u'_');
    }
    if (IsReservedDeviceName(name)) {
        name.insert(name.begin(), u'_');
    }
    return name;
}

}  // namespace

std::u16string FileNameFromURL(const std::u16string& url, bool withPartialSuffix) {
    const size_t slash = url.rfind(u'/');
    std::u16string name =
        NeutralisedName(slash == std::u16string::npos ? url : url.substr(slash + 1));
    if (withPartialSuffix) {
        name += u".temp";
    }
    return name;
}

std::u16string DownloadDirPath(const DownloadSession& session) {
    return GetDownloadDir(session) + u'\\';
}

std::u16string FinalFilePath(const DownloadSession& session) {
    return DownloadDirPath(session) + FileNameFromURL(session.DownloadURL.Get(), false);
}

std::u16string TempDirPath() {
    return SystemTempDir();
}

std::int64_t LocalFileSize(const std::u16string& path) {
    const auto entry = LookUpFile(path);
    return entry ? entry->size : -1;
}

}  // namespace vrbolan
