/*
 * Splits paths at the last slash, tests files before opening, and composes the texts of the window
 * title and the status bar panes.
 */
#include "app/FileRules.h"

#include "data/RegularFile.h"
#include "data/TextCodec.h"

#include <sys/stat.h>

namespace tarvell::app {

QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A slash at index 0 is treated like none: "/d/a.pt" gives "/d", while "/a.pt" gives an empty
    // string.
    return slash >= 1 ? path.left(slash) : QString();
}

QString FileNameOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 1 ? path.mid(slash + 1) : QString();
}

bool PathExists(const QString& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a missing target counts as absent, and a folder
    // counts as present.
    return ::stat(LocalPath(path).c_str(), &info) == 0;
}

QString TitleName(const QString& path, const std::string& codePage) {
    const QString name = FileNameOf(path).isEmpty() ? path : FileNameOf(path);
    QString text = QString::fromStdString(data::LocalNameText(name.toStdU16String(), codePage));
    // The doubling comes after the decoding, so it also covers a marker that the decoded text
    // contains.
    return text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

data::Status CheckReadable(const QString& path) {
    const auto file = data::RegularFile::Open(LocalPath(path));
    if (!file)
        return file.error();
    // The size is read from the file just opened, not looked up by path a second time.
    if (file->Size() == 0)
        return data::Error{data::ErrorCode::CannotRead, "文件是空的"};
    return data::Ok();
}

std::array<QString, kStatusFields> InitialStatusTexts() {
    return {QStringLiteral("项目:"),     QStringLiteral("文件:"), QStringLiteral("采样点数:"),
            QStringLiteral("采样间隔:"), QStringLiteral("高通:"), QStringLiteral("低通:"),
            QStringLiteral("时间:")};
}

std::array<QString, kStatusFields> StatusTexts(const data::FileData& record) {
    // Every pane fills a single placeholder with one arg call, so a "%1" inside a project or file
    // text stays as it is.
    return {
        QStringLiteral("项目;%1").arg(QString::fromStdString(record.projectText)),
        QStringLiteral("文件;%1").arg(QString::fromStdString(record.fileText)),
        QStringLiteral("采样点数;%1").arg(record.sampleCount),
        QStringLiteral("采样间隔;%1 us").arg(record.sampleInterval),
        QStringLiteral("高通;%1 Hz").arg(record.highPass),
        QStringLiteral("低通;%1 Hz").arg(record.lowPass),
        QStringLiteral("时间;%1").arg(QString::fromStdString(data::FormatDate(record.testDate)))};
}

} // namespace tarvell::app
