#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/os/abandonable_call.h"
#include "platform/os/connect_race.h"
#include "platform/os/socket_errors.h"

namespace vrbolan {

// A host's addresses as the platform's getaddrinfo gives them.
template <class Info>
using AddressList = std::unique_ptr<Info, void (*)(Info*)>;

// Looks `host` up with the platform's `getInfo` (getaddrinfo) and `hints`.
// The lookup cannot be interrupted, so it runs aside: a stop or the time-out
// leaves it behind instead of waiting for the name server. A failure throws
// NetworkError with `errorText` of the lookup's code.
template <class Info, class GetInfo, class ErrorText>
AddressList<Info> LookUpHost(const std::string& host, std::uint16_t port, const Info& hints,
                             GetInfo getInfo, void (*freeInfo)(Info*), ErrorText errorText,
                             std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
    struct Found {
        int status = 0;
        AddressList<Info> list;
    };
    auto found = CallAbandonable(
        [=, service = std::to_string(port)] {
            Info* list = nullptr;
            const int status = getInfo(host.c_str(), service.c_str(), &hints, &list);
            return Found{status, AddressList<Info>(list, freeInfo)};
        },
        timeout, cancel);
    if (!found) {
        throw NetworkError("Vypršel čas pro vyhledání adresy " + host + ".",
                           NetworkFailure::kNameNotFound);
    }
    if (found->status != 0) {
        throw LookupError(host, errorText(found->status));
    }
    return std::move(found->list);
}

// The addresses of `list` in the order a connect tries them (TakingTurns).
template <class Info>
std::vector<const Info*> AddressesInTurn(const Info* list) {
    std::vector<const Info*> listed;
    std::vector<int> families;
    for (const Info* a = list; a; a = a->ai_next) {
        listed.push_back(a);
        families.push_back(a->ai_family);
    }
    std::vector<const Info*> ordered;
    for (const std::size_t i : TakingTurns(families)) {
        ordered.push_back(listed[i]);
    }
    return ordered;
}

}  // namespace vrbolan
