// Why a try failed, as the wait before the next one names it, for every kind
// of failure the connections and the transfer raise; and the sentences of
// the socket errors, which name the server and say the system's text only
// where ours would not tell it all.
#include "transfer/run/failure_reason.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/os/socket_errors.h"
#include "platform/text/utf.h"
#include "transfer/run/transfer_errors.h"

namespace vrbolan {
namespace {

TEST(FailureReason, EachKindOfFailureHasItsFewWords) {
    struct Case {
        std::exception_ptr error;
        std::u16string reason;
        std::string text = {};  // what() in full, where our socket errors make it
    };
    const auto e = [](auto error) { return std::make_exception_ptr(error); };
    const Case cases[] = {
        {e(ConnectError(NetworkFailure::kNoAnswer, "h.example", "")), u"server neodpovídá",
         "Server h.example neodpovídá (vypršel čas pro spojení)."},
        {e(NetworkError("Server příliš dlouho neodpovídá.", NetworkFailure::kNoAnswer)),
         u"server neodpovídá"},
        {e(LookupError("h.example", "takové jméno neexistuje")), u"adresa nenalezena",
         "Adresu h.example se nepodařilo najít: takové jméno neexistuje."},
        {e(ConnectError(NetworkFailure::kRefused, "h.example", "Connection refused")),
         u"spojení odmítnuto", "Server h.example odmítl spojení."},
        {e(ConnectError(NetworkFailure::kUnreachable, "h.example", "No route to host")),
         u"server nedosažitelný", "Server h.example je ze sítě nedosažitelný."},
        {e(ConnectError(NetworkFailure::kLost, "h.example", "Permission denied")),
         u"spojení přerušeno",
         "Spojení se serverem h.example se nepodařilo navázat: Permission denied."},
        {e(ConnectionError(NetworkFailure::kLost, "Připojení bylo vynuceně ukončeno.")),
         u"spojení přerušeno",
         "Spojení se serverem bylo přerušeno: Připojení bylo vynuceně ukončeno."},
        {e(NetworkError("Server ukončil spojení před koncem dat.")), u"spojení přerušeno"},
        {e(ProxyError("Proxy server p:3128 není dostupný: Server p odmítl spojení.",
                      NetworkFailure::kRefused)),
         u"proxy server odmítá spojení"},
        {e(ProxyError("Proxy server p:3128 není dostupný.", NetworkFailure::kNoAnswer)),
         u"proxy server neodpovídá"},
        {e(ProxyStatusError(502, "Proxy server p:3128 odmítl spojení s h:443 (HTTP 502).")),
         u"proxy server odmítl spojení (HTTP 502)"},
        {e(ProtocolError(503, "Server odpověděl chybou (HTTP 503).")),
         u"server je přetížen (HTTP 503)"},
        {e(ProtocolError(504, "Server odpověděl chybou (HTTP 504).")),
         u"server neodpovídá (HTTP 504)"},
        {e(ProtocolError(500, "Server odpověděl chybou (HTTP 500).")), u"chyba serveru (HTTP 500)"},
        {e(FileChangedError()), u"soubor se na serveru změnil"},
        {e(NotTheFileError()), u"server poslal jinou odpověď"},
        {e(FileError(28, "Na disku došlo místo.")), u"chyba"},
    };
    for (const Case& c : cases) {
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& error) {
            EXPECT_EQ(FailureReason(error), c.reason) << error.what();
            if (!c.text.empty()) {
                EXPECT_EQ(std::string(error.what()), c.text);
            }
        }
    }
}

}  // namespace
}  // namespace vrbolan
