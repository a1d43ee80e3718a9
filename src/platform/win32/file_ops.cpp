#include "platform/os/file_ops.h"

#include <windows.h>

#include "platform/win32/handle_output.h"
#include "platform/win32/wide.h"

namespace vrbolan {

bool DeleteFileIfPresent(const std::u16string& path) {
    return DeleteFileW(ToWide(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

void MoveFileNoReplace(const std::u16string& from, const std::u16string& to) {
    if (!MoveFileW(ToWide(from).c_str(), ToWide(to).c_str())) {
        ThrowFileError(u"Soubor nelze přejmenovat na " + to);
    }
}

}  // namespace vrbolan
