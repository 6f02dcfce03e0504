#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

namespace tarvell::app {

// The program's per-user settings: the recent-file list, the contact address and the code page
// of text stored in measurement files. Every change is written through at once.
class AppSettings {
public:
    static constexpr const char* kOrganisation = "应用程序向导生成的本地应用程序";
    static constexpr const char* kApplication = "Tarvell";
    static constexpr const char* kDefaultContactUrl = "https://www.example.com/";

    AppSettings(); // the user's settings store
    explicit AppSettings(const QString& iniPath);

    // Most recent first, at most kRecentFileCount entries.
    QStringList RecentFiles() const { return m_recent; }
    void AddRecentFile(const QString& path);
    void RemoveRecentFile(const QString& path);
    // A file renamed on disk keeps its place in the list under its new name.
    void RenameRecentFile(const QString& oldPath, const QString& newPath);

    QString ContactUrl() const;
    void SetContactUrl(const QString& url);
    // The legacy code page of text in measurement files: the setting's when it can hold that
    // text (data::CheckLegacyCodePage), else GB18030.
    std::string CodePage() const;
    // Why the setting's code page is not used; empty when it is.
    QString CodePageRefusal() const;

private:
    void LoadRecent();
    void SaveRecent();

    std::unique_ptr<QSettings> m_settings;
    QStringList m_recent;
};

} // namespace tarvell::app
