/*
 * Keeps registry keys as nested maps, and an opened key refers straight into its own map. A write
 * through one key is therefore seen at once by Text and by other keys open on the same path. The
 * registry must outlive its keys, which count themselves in openKeys.
 */
#include "support/memory_registry.h"

#include "platform/errors.h"

namespace vrbolan::testing {

class MemoryKey : public RegistryKey {
  public:
    MemoryKey(MemoryRegistry& registry, MemoryRegistry::Values& values)
        : registry_(registry), values_(values) {
        ++registry_.openKeys;
    }
    ~MemoryKey() override { --registry_.openKeys; }

    std::optional<RegistryValue> Read(const std::u16string& name) override {
        const auto it = values_.find(name);
        return it == values_.end() ? std::nullopt : std::optional(it->second);
    }

    void WriteText(const std::u16string& name, const std::u16string& text) override {
        // Checked before anything is stored, so a refused write leaves the old value and the count
        // of writes as they were.
        if (registry_.refusedWrites.contains(name)) {
            throw RegistryError("refused: " + std::string(name.begin(), name.end()));
        }
        values_[name] = {RegistryType::kString, RegistryTextData(text)};
        ++registry_.writes;
    }

  private:
    MemoryRegistry& registry_;
    MemoryRegistry::Values& values_;
};

std::unique_ptr<RegistryKey> MemoryRegistry::OpenOrCreate(const std::u16string& path) {
    if (refuseOpen) {
        return nullptr;
    }
    // The lookup creates an empty key for a new path. Map nodes stay put, so the reference held by
    // an open key survives later insertions.
    return std::make_unique<MemoryKey>(*this, keys_[path]);
}

std::optional<std::u16string> MemoryRegistry::Text(const std::u16string& path,
                                                   const std::u16string& name) const {
    const auto key = keys_.find(path);
    if (key == keys_.end()) {
        return std::nullopt;
    }
    const auto value = key->second.find(name);
    if (value == key->second.end()) {
        return std::nullopt;
    }
    return RegistryText(name, value->second);
}

void MemoryRegistry::SetText(const std::u16string& path, const std::u16string& name,
                             const std::u16string& text) {
    // Neither refusedWrites nor the count of writes applies here, and the key need not exist yet.
    keys_[path][name] = {RegistryType::kString, RegistryTextData(text)};
}

void MemoryRegistry::SetRaw(const std::u16string& path, const std::u16string& name,
                            RegistryValue value) {
    keys_[path][name] = std::move(value);
}

}  // namespace vrbolan::testing
