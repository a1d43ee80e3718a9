// Makes the Wine prefix trust a test CA, as a user would add a root on
// Windows: the first certificate of a PEM file goes into the current user's
// Root store, where SChannel's chain building finds it at once.
//   trust-root CAFILE.pem    (a path Windows can open, e.g. Z:/home/.../ca.pem)
// Exit 0 when the store holds the certificate, 1 with a message otherwise.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "trust-root: %s (error %lu)\n", what, GetLastError());
    return 1;
}

struct HandleClose {
    void operator()(HANDLE h) const { CloseHandle(h); }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trust-root CAFILE.pem\n");
        return 2;
    }
    const HANDLE opened = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return Fail("cannot open the file");
    }
    const std::unique_ptr<void, HandleClose> file(opened);
    std::string pem;
    char chunk[4096];
    DWORD n = 0;
    while (ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr) && n > 0) {
        pem.append(chunk, n);
    }

    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr)) {
        return Fail("no PEM certificate in the file");
    }
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              der.data(), &size, nullptr, nullptr)) {
        return Fail("the PEM certificate does not decode");
    }

    const HCERTSTORE root =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!root) {
        return Fail("cannot open the current user's Root store");
    }
    const BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    const int status = added ? 0 : Fail("the store refused the certificate");
    CertCloseStore(root, 0);
    return status;
}
