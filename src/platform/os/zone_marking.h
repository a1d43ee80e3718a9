#pragma once

#include <functional>
#include <string>

namespace vrbolan {

// What the system's attachment service answered about a downloaded file.
struct AttachmentAnswer {
    enum class Verdict {
        kSaved,      // marked, and the installed antivirus let it stay
        kRefused,    // blocked or removed: nothing may start it
        kNoService,  // the system offers no attachment service
    };
    Verdict verdict = Verdict::kNoService;
    std::u16string reason;  // the system's text, when refused
};

// The system's means of marking a file as one that came from the Internet.
struct ZoneMarkingPorts {
    // Hands `path`, downloaded from `source`, to the attachment service under
    // this program's client id: it records the zone and has the file scanned.
    std::function<AttachmentAnswer(const std::u16string& path, const std::u16string& source)>
        attachmentSave;
    // Whether the volume that holds `path` keeps named streams.
    std::function<bool(const std::u16string& path)> keepsNamedStreams;
    // Writes `content` as the Zone.Identifier stream of `path`; a failure
    // goes unnoticed.
    std::function<void(const std::u16string& path, const std::string& content)> writeZoneIdentifier;
};

}  // namespace vrbolan
