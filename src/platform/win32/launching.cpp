#include "platform/win32/launching.h"

#include <shellapi.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <optional>

#include "platform/win32/wide.h"

namespace vrbolan {
namespace {

// The subject's name of the certificate that signed the verified file, as
// Windows shows a publisher (its common name); read from the verification's
// own state, so it is the signer whose signature was just checked.
std::optional<std::u16string> SignerName(HANDLE verification) {
    CRYPT_PROVIDER_DATA* data = WTHelperProvDataFromStateData(verification);
    CRYPT_PROVIDER_SGNR* signer =
        data != nullptr ? WTHelperGetProvSignerFromChain(data, 0, FALSE, 0) : nullptr;
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr ||
        signer->pasCertChain[0].pCert == nullptr) {
        return std::nullopt;
    }
    const PCCERT_CONTEXT certificate = signer->pasCertChain[0].pCert;
    // The subject's common name only: the display name falls back to the
    // organisational unit, a field that certification authorities have not
    // always checked, where the certificate has no common name.
    void* commonName = const_cast<char*>(szOID_COMMON_NAME);
    const DWORD size =
        CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, commonName, nullptr, 0);
    std::wstring name(size, L'\0');
    CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, commonName, name.data(), size);
    name.resize(size > 0 ? size - 1 : 0);  // without the closing zero
    if (name.empty()) {
        return std::nullopt;
    }
    return FromWide(name);
}

}  // namespace

// The system's own Windows folder: GetWindowsDirectoryW may name a private
// folder of the user's on a terminal server, where anyone could put an
// explorer.exe.
std::u16string WindowsFolder() {
    wchar_t path[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? FromWide(path) : std::u16string();
}

void StartProcess(const std::u16string& commandLine, bool show) {
    std::wstring line = ToWide(commandLine);  // CreateProcessW may write into it
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!show) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                       CREATE_NEW_PROCESS_GROUP | NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                       &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

void ShellOpen(HWND owner, const std::u16string& file, const std::u16string& parameters) {
    ShellExecuteW(owner, L"open", ToWide(file).c_str(), ToWide(parameters).c_str(), nullptr,
                  SW_SHOWNORMAL);
}

bool StartIfTrusted(const std::u16string& path, const std::u16string& commandLine,
                    const std::u16string& publisher) {
    const std::wstring widePath = ToWide(path);
    // Others may read the file but not change it between the check and the
    // start, so what starts is what was checked.
    const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = widePath.c_str();
    fileInfo.hFile = file;
    WINTRUST_DATA trust{};
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = WTD_REVOKE_NONE;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &fileInfo;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG verdict = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    // Any valid signature is not enough: anyone on the way to the catalogue
    // could hand over any signed program.
    const bool trusted =
        verdict == ERROR_SUCCESS && SignerName(trust.hWVTStateData) == std::optional(publisher);
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    if (trusted) {
        StartProcess(commandLine, false);
    }
    CloseHandle(file);
    return trusted;
}

}  // namespace vrbolan
