#pragma once

#include <string>
#include <string_view>

#include "platform/errors.h"

namespace vrbolan {

// The error for a refused secure connection to `host`, with the user's text.
TlsError MakeTlsError(TlsFailure failure, std::string_view host);

}  // namespace vrbolan
