#include "app/FileRules.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvell::app {

QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 1 ? path.left(slash) : QString();
}

QString FileNameOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 1 ? path.mid(slash + 1) : QString();
}

data::Status CheckReadable(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a pipe would otherwise wait for a writer and freeze the window.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return data::Error{data::ErrorCode::CannotRead, std::strerror(errno)};
    struct stat info {};
    const bool statted = ::fstat(fd, &info) == 0;
    const int statErrno = errno;
    ::close(fd);
    if (!statted)
        return data::Error{data::ErrorCode::CannotRead, std::strerror(statErrno)};
    if (S_ISDIR(info.st_mode))
        return data::Error{data::ErrorCode::CannotRead, "是一个文件夹"};
    if (!S_ISREG(info.st_mode))
        return data::Error{data::ErrorCode::CannotRead, "不是普通文件"};
    if (info.st_size <= 0)
        return data::Error{data::ErrorCode::CannotRead, "文件是空的"};
    return data::Ok();
}

std::array<QString, kStatusFields> InitialStatusTexts() {
    return {QStringLiteral("项目:"),     QStringLiteral("文件:"), QStringLiteral("采样点数:"),
            QStringLiteral("采样间隔:"), QStringLiteral("高通:"), QStringLiteral("低通:"),
            QStringLiteral("时间:")};
}

std::array<QString, kStatusFields> StatusTexts(const data::FileData& record) {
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
