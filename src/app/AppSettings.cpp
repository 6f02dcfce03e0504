/*
 * Keeps the recent-file list in memory and stores it, with the contact address and the code page,
 * through QSettings. Both constructors open a store and then load the list. A change to the list
 * edits m_recent first and then rewrites the whole stored group. The code page is read from the
 * store at each request and checked before use, so an unusable setting gives the default, and the
 * reason can be asked for separately.
 */
#include "app/AppSettings.h"

#include "app/CommandIds.h"
#include "data/FileData.h"
#include "data/TextCodec.h"

#include <utility>

namespace tarvell::app {

namespace {
const QString kRecentGroup = QStringLiteral("Recent File List");
const QString kContactKey = QStringLiteral("Settings/ContactUrl");
const QString kCodePageKey = QStringLiteral("Settings/CodePage");
} // namespace

AppSettings::AppSettings()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QString::fromUtf8(kOrganisation),
                                             QString::fromUtf8(kApplication))) {
    LoadRecent();
}

AppSettings::AppSettings(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {
    LoadRecent();
}

void AppSettings::AddRecentFile(const QString& path) {
    // A path already listed moves to the front instead of appearing twice.
    m_recent.removeAll(path);
    m_recent.prepend(path);
    while (m_recent.size() > kRecentFileCount)
        m_recent.removeLast();
    SaveRecent();
}

void AppSettings::RemoveRecentFile(const QString& path) {
    if (m_recent.removeAll(path) > 0)
        SaveRecent();
}

void AppSettings::RenameRecentFile(const QString& oldPath, const QString& newPath) {
    if (!m_recent.contains(oldPath))
        return;
    // The index is looked up after this removal, which can shift it: with [B, A], renaming A to B
    // leaves [B].
    m_recent.removeAll(newPath);
    m_recent[m_recent.indexOf(oldPath)] = newPath;
    SaveRecent();
}

QString AppSettings::ContactUrl() const {
    return m_settings->value(kContactKey, QString::fromUtf8(kDefaultContactUrl)).toString();
}

void AppSettings::SetContactUrl(const QString& url) {
    m_settings->setValue(kContactKey, url);
    m_settings->sync();
}

namespace {

// A recent path as stored: its text, or the bytes of a path whose name is not UTF-8, which text
// in the settings file would lose (data::LocalNameToUtf16).
QVariant StoredPath(const QString& path) {
    // The variant's type records which form was stored, and PathFromStored tells the two apart by
    // it.
    const std::string bytes = data::LocalNameFromUtf16(path.toStdU16String());
    return data::IsUtf8(bytes) ? QVariant(path) : QVariant(QByteArray::fromStdString(bytes));
}

QString PathFromStored(const QVariant& value) {
    if (value.typeId() != QMetaType::QByteArray)
        return value.toString();
    return QString::fromStdU16String(data::LocalNameToUtf16(value.toByteArray().toStdString()));
}

// The setting's code page, and why it cannot be used (empty when it can).
std::pair<std::string, std::string> SettingsCodePage(const QSettings& settings) {
    const QString page = settings.value(kCodePageKey).toString().trimmed();
    // A missing or blank setting counts as the default page, with no refusal to report.
    if (page.isEmpty())
        return {data::kDefaultCodePage, {}};
    const auto usable = data::CheckLegacyCodePage(page.toStdString());
    return {page.toStdString(), usable ? std::string() : usable.error().detail};
}

} // namespace

std::string AppSettings::CodePage() const {
    const auto [page, refusal] = SettingsCodePage(*m_settings);
    return refusal.empty() ? page : std::string(data::kDefaultCodePage);
}

QString AppSettings::CodePageRefusal() const {
    return QString::fromStdString(SettingsCodePage(*m_settings).second);
}

void AppSettings::LoadRecent() {
    m_recent.clear();
    m_settings->beginGroup(kRecentGroup);
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString path = PathFromStored(m_settings->value(QStringLiteral("File%1").arg(i)));
        // Gaps in the numbering and repeated entries are passed over, so the list may come out
        // shorter than the limit.
        if (!path.isEmpty() && !m_recent.contains(path))
            m_recent.append(path);
    }
    m_settings->endGroup();
}

void AppSettings::SaveRecent() {
    m_settings->beginGroup(kRecentGroup);
    // Clears the old entries first; a list shrunk from 5 to 4 would otherwise leave File5 behind
    // to be loaded again.
    m_settings->remove(QString());
    for (qsizetype i = 0; i < m_recent.size(); ++i)
        m_settings->setValue(QStringLiteral("File%1").arg(i + 1), StoredPath(m_recent[i]));
    m_settings->endGroup();
    m_settings->sync();
}

} // namespace tarvell::app
