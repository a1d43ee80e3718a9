// httpget [--head] [--range N] [--default-client] [--text] [-o FILE] URL
// httpget --help
//
// Our HTTP client from the command line. Prints the body to standard output,
// or appends it to FILE; --head prints the Content-Length (-1 when none);
// --text decodes the body by its charset and prints it as UTF-8. Exits 0 on
// success, 1 on an HTTP error status (its code on stderr), 2 otherwise.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "platform/http/text_decoding.h"
#include "platform/os/console.h"
#include "platform/os/file_stream.h"
#include "platform/text/utf.h"

namespace {

using namespace vrbolan;

constexpr char kHelp[] =
    "Použití: httpget [PŘEPÍNAČE] ADRESA\n"
    "\n"
    "Zeptá se na ADRESU (http:// nebo https://) klientem HTTP programu a tělo\n"
    "odpovědi vypíše na standardní výstup.\n"
    "\n"
    "Přepínače:\n"
    "  --head            jen velikost podle hlavičky Content-Length (-1, chybí-li)\n"
    "  --range N         tělo od bajtu N dál\n"
    "  --default-client  klient s výchozím nastavením místo nastavení stahování\n"
    "  --text            tělo převést podle jeho znakové sady do UTF-8\n"
    "  -o SOUBOR         tělo připsat na konec SOUBORU\n"
    "  --help            vypsat tuto nápovědu\n"
    "\n"
    "Návratový kód: 0 úspěch, 1 chybový stav HTTP, 2 jiná chyba nebo chybné\n"
    "argumenty.\n";

// A wrong command line: says which argument and why, and where the help is.
int Usage(const std::string& problem) {
    std::cerr << "httpget: " << problem << "\nNápověda: httpget --help\n";
    return 2;
}

// Reads the whole command line before anything is requested, so a wrong argument costs no
// connection. Arguments count from 1, after the program's name; an option given twice keeps its
// last value, and --help ends the run as soon as it is reached.
int Run(const std::vector<std::u16string>& args) {
    bool head = false, defaultClient = false, text = false;
    std::optional<std::int64_t> range;
    std::optional<std::u16string> output;
    std::optional<std::u16string> url;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // UTF-8 serves for comparing and for messages; the address and the output path are kept in
        // their UTF-16 form.
        const std::string arg = Utf16ToUtf8(args[i]);
        if (arg == "--help" || arg == "-h") {
            std::cout << kHelp;
            return 0;
        } else if (arg == "--head") {
            head = true;
        } else if (arg == "--default-client") {
            defaultClient = true;
        } else if (arg == "--text") {
            text = true;
        } else if (arg == "--range" || arg == "-o") {
            // Checked before the index moves on, so the read below stays inside the list. The next
            // argument is then taken as the value whatever it looks like: "-o --head" names a file
            // "--head".
            if (i + 1 == args.size()) {
                return Usage("u " + arg + " chybí jeho hodnota.");
            }
            const std::string value = Utf16ToUtf8(args[++i]);
            if (arg == "-o") {
                output = args[i];
            } else if (value.empty() || value.size() > 18 ||
                       value.find_first_not_of("0123456789") != std::string::npos) {
                return Usage("--range čeká číslo bajtu, ne „" + value + "“.");
            } else {
                // Cannot overflow: at most 18 digits passed the check, and the largest 64-bit
                // value has 19. The digits-only check also turns away "12x", which stoll would
                // read as 12.
                range = std::stoll(value);
            }
        } else if (!arg.empty() && arg[0] == '-') {
            // A lone "-" ends up here too; it does not stand for standard input or output.
            return Usage("neznámý přepínač „" + arg + "“.");
        } else if (url) {
            return Usage("nadbytečný argument „" + arg + "“: čeká se jen jedna ADRESA.");
        } else {
            url = args[i];
        }
    }
    if (!url) {
        return Usage("chybí adresa.");
    }
    HttpClient client(defaultClient ? HttpClientSettings{} : HttpClientSettings::ForTransfer());
    try {
        HttpRequest request = HttpRequest::To(*url);
        request.first = range;
        auto out = StandardOutput();
        // The first match decides: --head leaves --range, --text and -o without effect, and --text
        // prints even when -o is given.
        if (head) {
            const std::string length = std::to_string(client.Head(*url)) + "\n";
            out->Write(length.data(), length.size());
        } else if (text) {
            const std::string body = client.GetToMemory(request);
            // Read after the request, as it belongs to the response just received. Without the
            // header, DecodeResponseText gets an empty type and has to choose the charset without
            // it.
            const auto type = client.LastResponse().Find("Content-Type");
            const std::string utf8 = Utf16ToUtf8(DecodeResponseText(body, type.value_or("")));
            out->Write(utf8.data(), utf8.size());
        } else if (output) {
            FileStream file(*output, FileStream::Mode::kOpenOrCreate);
            // Existing content is kept and the body goes behind it. With --range this continues a
            // partial file: one of 1000 bytes goes on with --range 1000.
            file.SeekToEnd();
            client.Get(request, file);
        } else {
            client.Get(request, *out);
        }
        return 0;
    } catch (const ProtocolError& e) {
        // This handler stands before the general one, so that an HTTP error status gets exit code
        // 1 and not 2.
        std::cerr << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Errors from outside Run's own try block, such as while reading the arguments or setting
        // up the client, end here with code 2 as well.
        return Run(ProgramArguments(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
}
