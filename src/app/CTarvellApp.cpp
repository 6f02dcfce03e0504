#include "app/CTarvellApp.h"

#include "app/ModalFocusKeeper.h"
#include "qtcommon/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace tarvell::app {

namespace {

void ReportAlreadyRunning(const Message& m) {
    std::fprintf(stderr, "%s\n", m.text.toLocal8Bit().constData());
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return; // nobody could see the box, and nobody could close it
    qtcommon::ShowMessageBox(nullptr, QMessageBox::Critical, {m.text, {}, m.caption});
}

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg == QLatin1String("--screenshot") &&
                   i + 1 < arguments.size()) {
            line.screenshot = arguments[++i];
        } else if (line.file.isEmpty()) {
            line.file = QFileInfo(arg).absoluteFilePath();
        }
    }
    return line;
}

CTarvellApp::CTarvellApp(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(QString::fromUtf8(AppSettings::kOrganisation));
    setApplicationName(QString::fromUtf8(AppSettings::kApplication));
    // No display name: Qt would append it to every caption ("错误 — Tarvell"), and the captions
    // are fixed texts.
    alreadyRunning = ReportAlreadyRunning;
    // The program speaks Chinese whatever the system's language, and so should Qt's own dialogs
    // and menus (file dialog columns, edit menus) where Qt's translations are installed, and the
    // dates, numbers and file types they show.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    m_qtTexts = std::make_unique<QTranslator>();
    if (m_qtTexts->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(m_qtTexts.get());
    installEventFilter(new ModalFocusKeeper(this));
}

CTarvellApp::~CTarvellApp() {
    ExitInstance();
}

QString CTarvellApp::LockFilePath() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("Veltrin.lock"));
    // The temporary folder is shared between users, so the lock names its user.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("Veltrin-%1.lock").arg(::getuid()));
}

bool CTarvellApp::InitInstance(const QStringList& arguments) {
    m_lock = std::make_unique<QLockFile>(LockFilePath());
    m_lock->setStaleLockTime(0); // only a lock whose process has died is taken over
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            m_lock.reset();
            alreadyRunning(Message{QStringLiteral("软件正在运行中"), {}, QStringLiteral("错误")});
            m_exitCode = kAlreadyRunning;
            return false;
        }
        // The lock cannot be written at all (a read-only folder): run without it rather than
        // claim that another copy runs.
        std::fprintf(stderr, "tarvell: cannot create %s; not checking for another copy\n",
                     QFile::encodeName(m_lock->fileName()).constData());
        m_lock.reset();
    }

    m_settings = std::make_unique<AppSettings>();
    m_commandLine = ParseCommandLine(arguments);
    m_mainFrame = std::make_unique<CMainFrame>(*m_settings, m_hooks);
    m_mainFrame->ActivateFrame();

    if (const QString refusal = m_settings->CodePageRefusal(); !refusal.isEmpty()) {
        QTimer::singleShot(0, m_mainFrame.get(), [this, refusal] {
            m_hooks.message(m_mainFrame.get(),
                            Message{QStringLiteral("设置的代码页无法使用，改用 %1")
                                        .arg(QString::fromLatin1(data::kDefaultCodePage)),
                                    refusal});
        });
    }
    if (!m_commandLine.file.isEmpty()) {
        // Opened once the window is up, so the file is prepared at the views' real size.
        QTimer::singleShot(0, m_mainFrame.get(), [this] { OpenDocumentFile(m_commandLine.file); });
    }
    return true;
}

void CTarvellApp::ExitInstance() {
    m_mainFrame.reset();
    m_settings.reset();
    m_lock.reset();
}

bool CTarvellApp::OpenDocumentFile(const QString& path) {
    return m_mainFrame && m_mainFrame->OpenDocumentFile(path);
}

} // namespace tarvell::app
