#include "platform/os/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/fd_output.h"
#include "platform/posix/native_path.h"

namespace vrbolan {

bool DeleteFileIfPresent(const std::u16string& path) {
    return ::unlink(NativePath(path).c_str()) == 0 || errno == ENOENT;
}

void MoveFileNoReplace(const std::u16string& from, const std::u16string& to) {
    if (::renameat2(AT_FDCWD, NativePath(from).c_str(), AT_FDCWD, NativePath(to).c_str(),
                    RENAME_NOREPLACE) != 0) {
        ThrowFileError("Soubor nelze přejmenovat na " + NativePath(to));
    }
}

}  // namespace vrbolan
