#pragma once

#include <windows.h>

#include <string>

namespace vrbolan {

// The Windows folder (GetSystemWindowsDirectoryW); empty when the system cannot
// tell.
std::u16string WindowsFolder();

// CreateProcessW in a new process group at normal priority, with the
// program's own environment and folder; the handles are closed at once.
void StartProcess(const std::u16string& commandLine, bool show);

// ShellExecuteW "open" with `owner` as the owner window.
void ShellOpen(HWND owner, const std::u16string& file, const std::u16string& parameters);

// WinVerifyTrust (the generic verify action, no user interface) on the file
// held open without write sharing; started hidden only when it verifies and
// the subject's name of the certificate that signed it, as Windows shows a
// publisher, is `publisher`.
bool StartIfTrusted(const std::u16string& path, const std::u16string& commandLine,
                    const std::u16string& publisher);

}  // namespace vrbolan
