/*
 * Reads and writes values of registry keys below HKEY_CURRENT_USER. OpenOrCreate hands out a key
 * object that holds the open handle until it is destroyed. Failure to open gives a null pointer,
 * whereas a failing read or write throws RegistryError; a value that does not exist is an empty
 * optional, not an error.
 */
#include "platform/win32/registry.h"

#include <windows.h>

#include "platform/errors.h"
#include "platform/text/utf.h"
#include "platform/win32/wide.h"

namespace vrbolan {
namespace {

class Win32RegistryKey : public RegistryKey {
  public:
    // Takes over the handle, which the destructor closes.
    explicit Win32RegistryKey(HKEY key) : key_(key) {}
    ~Win32RegistryKey() override { RegCloseKey(key_); }
    // A copy would close the same handle twice.
    Win32RegistryKey(const Win32RegistryKey&) = delete;
    Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;

    std::optional<RegistryValue> Read(const std::u16string& name) override {
        const std::wstring wideName = ToWide(name);
        // The value may grow between asking for its size and reading it.
        for (;;) {
            // The first query passes no buffer and gets just the type and the size in bytes.
            DWORD type = 0, size = 0;
            LSTATUS status =
                RegQueryValueExW(key_, wideName.c_str(), nullptr, &type, nullptr, &size);
            if (status == ERROR_FILE_NOT_FOUND) {
                return std::nullopt;
            }
            if (status != ERROR_SUCCESS) {
                throw Refused(name, "číst", status);
            }
            RegistryValue value;
            value.type = type == REG_SZ          ? RegistryType::kString
                         : type == REG_EXPAND_SZ ? RegistryType::kExpandString
                                                 : RegistryType::kOther;
            value.data.resize(size);
            status = RegQueryValueExW(key_, wideName.c_str(), nullptr, &type,
                                      reinterpret_cast<BYTE*>(value.data.data()), &size);
            // The value outgrew the buffer since its size was asked, so both steps start again
            // with the new size.
            if (status == ERROR_MORE_DATA) {
                continue;
            }
            // The value can also be deleted between the two queries.
            if (status == ERROR_FILE_NOT_FOUND) {
                return std::nullopt;
            }
            if (status != ERROR_SUCCESS) {
                throw Refused(name, "číst", status);
            }
            // Cut to what was really read: if 20 bytes were announced and the value then shrank to
            // 12, the last 8 would be leftover zeros.
            value.data.resize(size);
            return value;
        }
    }

    void WriteText(const std::u16string& name, const std::u16string& text) override {
        const std::vector<std::byte> data = RegistryTextData(text);
        // The size passed is in bytes, not characters.
        const LSTATUS status = RegSetValueExW(key_, ToWide(name).c_str(), 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(data.data()),
                                              static_cast<DWORD>(data.size()));
        if (status != ERROR_SUCCESS) {
            throw Refused(name, "zapsat", status);
        }
    }

  private:
    // Builds the error and leaves the throwing to the caller, so the compiler sees that the path
    // ends there.
    static RegistryError Refused(const std::u16string& name, const char* what, LSTATUS status) {
        return RegistryError("Hodnotu registru \"" + Utf16ToUtf8(name) + "\" nelze " + what +
                             " (chyba " + std::to_string(status) + ").");
    }

    HKEY key_;
};

}  // namespace

std::unique_ptr<RegistryKey> Win32Registry::OpenOrCreate(const std::u16string& path) {
    HKEY key = nullptr;
    // Opens the key if it exists and otherwise creates it, together with missing keys along the
    // path.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, ToWide(path).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return nullptr;
    }
    return std::make_unique<Win32RegistryKey>(key);
}

}  // namespace vrbolan
