/*
 * Turns an exception into a short Czech phrase that tells what went wrong. FailureReason goes by
 * the exception's dynamic type, where the first match wins, and hands protocol errors on to be
 * worded by status code and proxy or network errors by their NetworkFailure. The exception's own
 * message text is not used, and nothing is kept between calls.
 */
#include "transfer/failure_reason.h"

#include "platform/errors.h"
#include "platform/text/utf.h"
#include "transfer/transfer_errors.h"

namespace vrbolan {
namespace {

std::u16string ServerReason(NetworkFailure failure) {
    switch (failure) {
        case NetworkFailure::kNoAnswer:
            return u"server neodpovídá";
        case NetworkFailure::kNameNotFound:
            return u"adresa nenalezena";
        case NetworkFailure::kRefused:
            return u"spojení odmítnuto";
        case NetworkFailure::kUnreachable:
            return u"server nedosažitelný";
        // Shares the return below the switch with a value outside the enumerators, so the function
        // returns a phrase for either.
        case NetworkFailure::kLost:
            break;
    }
    return u"spojení přerušeno";
}

std::u16string ProxyReason(NetworkFailure failure) {
    switch (failure) {
        case NetworkFailure::kNoAnswer:
            return u"proxy server neodpovídá";
        case NetworkFailure::kNameNotFound:
            return u"proxy server nenalezen";
        case NetworkFailure::kRefused:
            return u"proxy server odmítá spojení";
        case NetworkFailure::kUnreachable:
            return u"proxy server nedosažitelný";
        case NetworkFailure::kLost:
            break;
    }
    return u"proxy server přerušil spojení";
}

std::u16string StatusReason(const ProtocolError& error) {
    const std::u16string code = u" (HTTP " + AsciiToUtf16(std::to_string(error.Status())) + u")";
    // Asked before the status code is looked at: a 503 of this type names the proxy, not an
    // overloaded server.
    if (dynamic_cast<const ProxyStatusError*>(&error)) {
        return u"proxy server odmítl spojení" + code;
    }
    // So 503 gives "server je přetížen (HTTP 503)", while 404 falls to the default, "chyba serveru
    // (HTTP 404)".
    switch (error.Status()) {
        case 408:
        case 504:
            return u"server neodpovídá" + code;
        case 429:
        case 503:
            return u"server je přetížen" + code;
        default:
            return u"chyba serveru" + code;
    }
}

}  // namespace

std::u16string FailureReason(const std::exception& error) {
    if (const auto* status = dynamic_cast<const ProtocolError*>(&error)) {
        return StatusReason(*status);
    }
    if (dynamic_cast<const FileChangedError*>(&error)) {
        return u"soubor se na serveru změnil";
    }
    if (dynamic_cast<const NotTheFileError*>(&error)) {
        return u"server poslal jinou odpověď";
    }
    // Asked before NetworkError, so an error that matches both is worded as the proxy's.
    if (const auto* proxy = dynamic_cast<const ProxyError*>(&error)) {
        return ProxyReason(proxy->Failure());
    }
    if (const auto* network = dynamic_cast<const NetworkError*>(&error)) {
        return ServerReason(network->Failure());
    }
    // Whatever matched no type above, such as std::bad_alloc, gets only this general word.
    return u"chyba";
}

}  // namespace vrbolan
