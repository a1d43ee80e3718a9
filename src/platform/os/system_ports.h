#pragma once

#include <functional>
#include <string>

#include "platform/os/registry.h"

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
    // One lookup request: the answer's body as text, empty on any failure.
    std::function<std::u16string(const std::u16string& url)> lookup;
    Registry& registry;
};

}  // namespace vrbolan
