#pragma once

#include <functional>
#include <string>

#include "platform/os/registry.h"
#include "platform/os/zone_marking.h"

namespace vrbolan {

// What the windows ask of the system. The program hands the real ones to
// the windows; tests answer in their place.
struct SystemPorts {
    // Whether the system reports a network connection.
    std::function<bool()> isOnline;
    // Full path of the running program's executable.
    std::function<std::u16string()> ownExecutablePath;
    // The user's Documents folder; empty when the system cannot tell.
    std::function<std::u16string()> documentsFolder;
    // The Windows folder; empty when the system cannot tell.
    std::function<std::u16string()> windowsFolder;
    // One lookup request: the answer's body as text, empty on any failure.
    std::function<std::u16string(const std::u16string& url)> lookup;
    Registry& registry;
    // Starts a command line as a process of its own, its first window hidden
    // unless `show`; nothing waits for it and a failure goes unnoticed.
    std::function<void(const std::u16string& commandLine, bool show)> startProcess;
    // The shell opens `file` with `parameters`, owned by the program's
    // taskbar window; a failure goes unnoticed.
    std::function<void(const std::u16string& file, const std::u16string& parameters)> shellOpen;
    // Starts `commandLine` hidden only when the file at `path` carries a
    // valid signature whose signer's certificate names `publisher` as its
    // subject, and holds that file against writers from the check until
    // the start; true when it started.
    std::function<bool(const std::u16string& path, const std::u16string& commandLine,
                       const std::u16string& publisher)>
        startIfTrusted;
    // Marking a downloaded file as one from the Internet.
    ZoneMarkingPorts zoneMarking;
};

}  // namespace vrbolan
