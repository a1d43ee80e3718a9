#pragma once

#include "platform/os/registry.h"

namespace vrbolan {

// HKEY_CURRENT_USER through the W functions. Every key it opens is closed
// when the RegistryKey is released, also when an error passes.
class Win32Registry : public Registry {
  public:
    std::unique_ptr<RegistryKey> OpenOrCreate(const std::u16string& path) override;
};

}  // namespace vrbolan
