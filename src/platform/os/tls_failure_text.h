#pragma once

#include <string>
#include <string_view>

#include "platform/errors.h"

namespace vrbolan {

// The user's text for a refused secure connection to `host` (UTF-8).
std::string TlsFailureText(TlsFailure failure, std::string_view host);

// The error both platforms throw for a refusal.
TlsError MakeTlsError(TlsFailure failure, std::string_view host);

}  // namespace vrbolan
