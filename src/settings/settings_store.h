#pragma once

#include <functional>
#include <string>

#include "platform/os/registry.h"
#include "session/download_session.h"

namespace vrbolan {

// Where the settings live below the current user's root.
inline constexpr char16_t kSettingsKey[] = u"Software\\Vrbolan";

// The three settings in the registry and their copies in the session. Each
// operation opens the key (creating it when missing), works and closes it,
// also when an error passes; when the key can be neither opened nor
// created, it does nothing. A refused write or an unreadable value is a
// RegistryError that names the value.
class SettingsStore {
  public:
    SettingsStore(DownloadSession& session, Registry& registry,
                  std::function<std::u16string()> myDocumentsPath);

    // Loads the three values; a missing one gets its default, written back
    // at once. A missing DownloadDir marks the first run.
    void LoadSettings();
    void WriteDefaultAction(const std::u16string& value);
    void WriteInstallTool(const std::u16string& value);
    // The new download folder, for this run at once and for later runs,
    // which then start with the save action.
    void StoreDownloadDir(const std::u16string& folder);

  private:
    void Write(const std::u16string& name, const std::u16string& value);

    DownloadSession& session_;
    Registry& registry_;
    std::function<std::u16string()> myDocumentsPath_;
};

// The user's Documents folder. When the shell cannot name it, the folder the
// program was started from: the user found the program there and will find
// the download beside it, rather than in whatever the current folder is.
std::u16string MyDocumentsPath(const std::u16string& documents,
                               const std::u16string& ownExecutablePath);

}  // namespace vrbolan
