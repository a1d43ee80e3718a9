/*
 * Asks the shell for the user's documents folder as an item list, turns that into a path and frees
 * the list; a failure gives an empty string.
 */
#include "platform/os/known_folders.h"

#include <windows.h>

#include <shlobj.h>

#include "platform/win32/wide.h"

namespace vrbolan {

std::u16string DocumentsFolder() {
    PIDLIST_ABSOLUTE list = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &list) != S_OK) {
        return {};
    }
    wchar_t path[MAX_PATH] = {};
    const BOOL ok = SHGetPathFromIDListW(list, path);
    CoTaskMemFree(list);
    return ok ? FromWide(path) : std::u16string();
}

}  // namespace vrbolan
