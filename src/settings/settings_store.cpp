#include "settings/settings_store.h"

namespace vrbolan {

SettingsStore::SettingsStore(DownloadSession& session, Registry& registry,
                             std::function<std::u16string()> myDocumentsPath)
    : session_(session), registry_(registry), myDocumentsPath_(std::move(myDocumentsPath)) {}

void SettingsStore::LoadSettings() {
    session_.FirstRun = false;
    const std::unique_ptr<RegistryKey> key = registry_.OpenOrCreate(kSettingsKey);
    if (!key) {
        return;
    }
    if (const auto value = key->Read(u"DownloadDir")) {
        session_.DownloadDirSetting.Set(RegistryText(u"DownloadDir", *value));
    } else {
        session_.FirstRun = true;
        session_.DownloadDirSetting.Set(myDocumentsPath_());
        key->WriteText(u"DownloadDir", session_.DownloadDirSetting.Get());
    }
    const auto load = [&key](const std::u16string& name, std::u16string& setting,
                             const std::u16string& fallback) {
        if (const auto value = key->Read(name)) {
            setting = RegistryText(name, *value);
        } else {
            setting = fallback;
            key->WriteText(name, fallback);
        }
    };
    load(u"DefaultAction", session_.DefaultActionSetting, u"0");
    load(u"InstallTool", session_.InstallToolSetting, u"1");
}

void SettingsStore::WriteDefaultAction(const std::u16string& value) {
    Write(u"DefaultAction", value);
}

void SettingsStore::WriteInstallTool(const std::u16string& value) {
    Write(u"InstallTool", value);
}

void SettingsStore::StoreDownloadDir(const std::u16string& folder) {
    session_.DownloadDirSetting.Set(folder);
    if (const std::unique_ptr<RegistryKey> key = registry_.OpenOrCreate(kSettingsKey)) {
        key->WriteText(u"DownloadDir", folder);
        key->WriteText(u"DefaultAction", u"1");
    }
}

void SettingsStore::Write(const std::u16string& name, const std::u16string& value) {
    if (const std::unique_ptr<RegistryKey> key = registry_.OpenOrCreate(kSettingsKey)) {
        key->WriteText(name, value);
    }
}

std::u16string MyDocumentsPath(const std::u16string& documents,
                               const std::u16string& ownExecutablePath) {
    if (!documents.empty()) {
        return documents;
    }
    const std::size_t slash = ownExecutablePath.find_last_of(u"\\/");
    if (slash == std::u16string::npos) {
        return {};
    }
    // A drive's root keeps its backslash, as the folder chooser gives it.
    const bool root = slash > 0 && ownExecutablePath[slash - 1] == u':';
    return ownExecutablePath.substr(0, root ? slash + 1 : slash);
}

}  // namespace vrbolan
