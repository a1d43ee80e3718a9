#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vrbolan {

struct DownloadSession;

// The download's file name, from the address and the software name that
// the catalogue gave, made into one plain file that Windows creates under
// exactly this name and shows as it reads. The text after the URL's last
// "/" is taken; characters Windows refuses in a name become "_",
// bidirectional controls go (they let "invoice_<RLO>fdp.exe" pass for
// "invoice_exe.pdf"), trailing dots and spaces go (Windows would drop them
// silently), a name too long to stand with the partial suffix in a folder
// entry is cut before its extension, and a device name gets "_" in front.
// Everything else stays as it came (spaces, "%20", diacritics). When
// nothing is left, the software name goes the same way; when nothing is
// left of that either, a fixed name. With `withPartialSuffix` the name of
// the partial file (".temp"). Pure, so that the partial file, the final
// file and the command-line tool agree on the name before the download
// starts.
std::u16string FileNameFromURL(std::u16string_view url, bool withPartialSuffix,
                               std::u16string_view softwareName = {});

// The name the address alone gives by that rule; empty where nothing of
// the text after its last "/" is left.
std::u16string FileNameInURL(std::u16string_view url);

// The download folder from the session's setting, followed by "\".
std::u16string DownloadDirPath(const DownloadSession& session);

// The finished download's name, from the session's address and software name.
std::u16string FinalFileName(const DownloadSession& session);

// Where the finished download goes: the download folder as it is now and
// the final name.
std::u16string FinalFilePath(const DownloadSession& session);

// The user's temporary folder, ending with its separator.
std::u16string TempDirPath();

// Size in bytes of the file or folder (0) at `path`; -1 when nothing is there.
std::int64_t LocalFileSize(const std::u16string& path);

}  // namespace vrbolan
