#pragma once

#include <cstdint>
#include <string>

namespace vrbolan {

struct DownloadSession;

// The name after the URL's last "/", made safe to use as one plain file in
// a folder; with `withPartialSuffix` the name of the partial file (".temp").
std::u16string FileNameFromURL(const std::u16string& url, bool withPartialSuffix);

// The download folder from the session's setting, followed by "\".
std::u16string DownloadDirPath(const DownloadSession& session);

// Where the finished download goes: the download folder as it is now and the
// name from the session's address.
std::u16string FinalFilePath(const DownloadSession& session);

// The user's temporary folder, ending with its separator.
std::u16string TempDirPath();

// Size in bytes of the file or folder (0) at `path`; -1 when nothing is there.
std::int64_t LocalFileSize(const std::u16string& path);

}  // namespace vrbolan
