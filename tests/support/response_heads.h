#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/http/response_head.h"

namespace vrbolan::testing {

// A parsed response head of `status` with these headers, as the client keeps it.
inline ResponseHead Head(int status, std::vector<std::pair<std::string, std::string>> headers) {
    ResponseHead head;
    head.status = status;
    head.headers = std::move(headers);
    return head;
}

}  // namespace vrbolan::testing
