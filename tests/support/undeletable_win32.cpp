#include <windows.h>

#include "support/undeletable.h"

namespace vrbolan::testing {

struct Undeletable::Impl {
    HANDLE file = INVALID_HANDLE_VALUE;
};

Undeletable::Undeletable(const std::filesystem::path& file) : impl_(std::make_unique<Impl>()) {
    impl_->file =
        CreateFileW(file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

Undeletable::~Undeletable() {
    if (impl_->file != INVALID_HANDLE_VALUE) {
        CloseHandle(impl_->file);
    }
}

bool Undeletable::Active() const {
    return impl_->file != INVALID_HANDLE_VALUE;
}

}  // namespace vrbolan::testing
