#include "platform/win32/zone_marking.h"

#include <windows.h>

#include <shobjidl.h>

#include "platform/os/system_error_text.h"
#include "platform/win32/wide.h"

namespace vrbolan {
namespace {

// This program's id with the attachment service, which keeps per-client
// settings and prompts under it.
constexpr GUID kClientGuid = {
    0x131b5ab6, 0x3c93, 0x49df, {0xa0, 0xe8, 0xac, 0x22, 0x4b, 0x2f, 0x6a, 0x51}};

AttachmentAnswer Refused(std::int64_t code) {
    return {AttachmentAnswer::Verdict::kRefused, SystemErrorText(code)};
}

}  // namespace

AttachmentAnswer AttachmentSave(const std::u16string& path, const std::u16string& source) {
    IAttachmentExecute* service = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AttachmentServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAttachmentExecute, reinterpret_cast<void**>(&service)))) {
        return {};
    }
    const std::wstring widePath = ToWide(path);
    HRESULT result = service->SetClientGuid(kClientGuid);
    if (SUCCEEDED(result)) {
        result = service->SetLocalPath(widePath.c_str());
    }
    if (SUCCEEDED(result)) {
        result = service->SetSource(ToWide(source).c_str());
    }
    if (FAILED(result)) {
        service->Release();
        return {};
    }
    const HRESULT saved = service->Save();
    service->Release();
    if (FAILED(saved)) {
        return Refused(static_cast<std::uint32_t>(saved));
    }
    // The antivirus may take the file away and still let Save succeed.
    if (GetFileAttributesW(widePath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return Refused(GetLastError());
    }
    return {AttachmentAnswer::Verdict::kSaved, {}};
}

bool KeepsNamedStreams(const std::u16string& path) {
    wchar_t volume[MAX_PATH] = {};
    DWORD flags = 0;
    return GetVolumePathNameW(ToWide(path).c_str(), volume, MAX_PATH) &&
           GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_NAMED_STREAMS) != 0;
}

void WriteZoneIdentifier(const std::u16string& path, const std::string& content) {
    const HANDLE stream = CreateFileW((ToWide(path) + L":Zone.Identifier").c_str(), GENERIC_WRITE,
                                      0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (stream == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(stream, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(stream);
}

ZoneMarkingPorts SystemZoneMarking() {
    return {&AttachmentSave, &KeepsNamedStreams, &WriteZoneIdentifier};
}

}  // namespace vrbolan
