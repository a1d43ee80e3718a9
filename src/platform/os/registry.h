#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrbolan {

enum class RegistryType { kString, kExpandString, kOther };

// A value as the registry holds it: its type and its raw data.
struct RegistryValue {
    RegistryType type = RegistryType::kString;
    std::vector<std::byte> data;
};

// One open key. Releasing it closes the key.
class RegistryKey {
  public:
    virtual ~RegistryKey() = default;
    // Nothing when the value does not exist.
    virtual std::optional<RegistryValue> Read(const std::u16string& name) = 0;
    // Stores a REG_SZ with its terminating null; a refusal is a RegistryError
    // that names the value.
    virtual void WriteText(const std::u16string& name, const std::u16string& text) = 0;
};

// The current user's part of the registry.
class Registry {
  public:
    virtual ~Registry() = default;
    // Opens the key at `path` below the current user's root, creating it when
    // it is missing (non-volatile, full access); nothing when it can be
    // neither opened nor created.
    virtual std::unique_ptr<RegistryKey> OpenOrCreate(const std::u16string& path) = 0;
};

// A value's data read as text: the UTF-16 characters up to the first null;
// empty data is the empty text, whatever the type. Text of another type is a
// RegistryError that names the value; REG_EXPAND_SZ is taken as it stands.
std::u16string RegistryText(const std::u16string& name, const RegistryValue& value);

// The data that WriteText stores for `text`: its UTF-16 characters and a null.
std::vector<std::byte> RegistryTextData(const std::u16string& text);

}  // namespace vrbolan
