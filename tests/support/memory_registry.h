#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/os/registry.h"

namespace vrbolan::testing {

// The registry in memory: keys by path, each a map of values; a key can be
// made unopenable and a value's writes refused, as a locked-down account
// would. It counts the keys open at a time, so tests see that none is left.
class MemoryRegistry : public Registry {
  public:
    using Values = std::map<std::u16string, RegistryValue>;

    std::unique_ptr<RegistryKey> OpenOrCreate(const std::u16string& path) override;

    // The text a key holds under a name; nothing when the value is missing.
    std::optional<std::u16string> Text(const std::u16string& path,
                                       const std::u16string& name) const;
    void SetText(const std::u16string& path, const std::u16string& name,
                 const std::u16string& text);
    void SetRaw(const std::u16string& path, const std::u16string& name, RegistryValue value);

    bool refuseOpen = false;
    std::set<std::u16string> refusedWrites;
    int openKeys = 0;
    int writes = 0;

  private:
    friend class MemoryKey;
    std::map<std::u16string, Values> keys_;
};

}  // namespace vrbolan::testing
