#pragma once

#include <string>

#include "platform/os/zone_marking.h"

namespace vrbolan {

// IAttachmentExecute: our client id, the local path, the source, Save. A
// service that cannot be created or set up counts as none; a failed Save,
// or a file gone after it, as refused with the system's text.
AttachmentAnswer AttachmentSave(const std::u16string& path, const std::u16string& source);

// FILE_NAMED_STREAMS of the volume that holds `path`.
bool KeepsNamedStreams(const std::u16string& path);

// `path` + ":Zone.Identifier", created afresh.
void WriteZoneIdentifier(const std::u16string& path, const std::string& content);

// The three above as the ports.
ZoneMarkingPorts SystemZoneMarking();

}  // namespace vrbolan
