#pragma once

#include <string>

#include "platform/errors.h"

namespace vrbolan {

// The errors of our TCP connections as the user reads them. `failure` is
// what the system's code means; `systemText` is the system's own text for
// it, said only where our words would not tell it all.

// A lookup of `host` that the resolver answered with `systemText`.
NetworkError LookupError(const std::string& host, const std::string& systemText);

// A connect to `host` that failed on every address it has.
NetworkError ConnectError(NetworkFailure failure, const std::string& host,
                          const std::string& systemText);

// A failure of an open connection while it sends or receives (its time-outs
// say so themselves).
NetworkError ConnectionError(NetworkFailure failure, const std::string& systemText);

}  // namespace vrbolan
