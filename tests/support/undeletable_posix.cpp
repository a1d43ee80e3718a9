#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "support/undeletable.h"

namespace vrbolan::testing {

struct Undeletable::Impl {
    int folder = -1;
    bool active = false;
};

Undeletable::Undeletable(const std::filesystem::path& file) : impl_(std::make_unique<Impl>()) {
    impl_->folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (impl_->folder >= 0 && ::ioctl(impl_->folder, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        impl_->active = ::ioctl(impl_->folder, FS_IOC_SETFLAGS, &flags) == 0;
    }
}

Undeletable::~Undeletable() {
    int flags = 0;
    if (impl_->active && ::ioctl(impl_->folder, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(impl_->folder, FS_IOC_SETFLAGS, &flags);
    }
    if (impl_->folder >= 0) {
        ::close(impl_->folder);
    }
}

bool Undeletable::Active() const {
    return impl_->active;
}

}  // namespace vrbolan::testing
