#pragma once

#include <chrono>
#include <string_view>

#include "platform/errors.h"

namespace vrbolan {

// What both TLS implementations throw, with the user's texts.

// A refused secure connection to `host`.
TlsError MakeTlsError(TlsFailure failure, std::string_view host);

// The system's TLS could not be set up for a connection.
NetworkError TlsSetupError();
// The server ended the connection in the middle of the handshake.
NetworkError HandshakeCutError(std::string_view host);
// A record that cannot be decrypted.
NetworkError DamagedRecordError();

// The time a handshake with `host` that must end by `deadline` has left;
// throws its time-out when none is left.
std::chrono::milliseconds HandshakeTimeLeft(std::chrono::steady_clock::time_point deadline,
                                            std::string_view host);

}  // namespace vrbolan
