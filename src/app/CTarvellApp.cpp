#include "app/CTarvellApp.h"

#include "app/ModalFocusKeeper.h"
#include "data/SafeFile.h"
#include "data/SystemReason.h"
#include "qtcommon/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

namespace tarvell::app {

namespace {

void ReportAlreadyRunning(const Message& m) {
    std::fprintf(stderr, "%s\n", m.text.toLocal8Bit().constData());
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return; // nobody could see the box, and nobody could close it
    qtcommon::ShowMessageBox(nullptr, QMessageBox::Critical, {m.text, {}, m.caption});
}

// The self-pipe of the termination signals: the handler writes the signal's number, the event
// loop reads it.
int g_signalPipe[2] = {-1, -1};
std::atomic<bool> g_signalPending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

void OnEndingSignal(int signal) {
    if (g_signalPending.exchange(true)) {
        // The event loop has not come to the first one: end now, as the signal would.
        data::RemovePendingFiles();
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
    errno = saved;
}

void InstallEndingHandlers() {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndingSignals) {
        struct sigaction old {};
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const bool isOption = !optionsEnded && arg.size() > 1 && arg.startsWith(u'-');
        if (!isOption) {
            if (line.file.isEmpty())
                line.file = QFileInfo(arg).absoluteFilePath();
        } else if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            line.help = true;
            return line;
        } else if (arg == QLatin1String("-V") || arg == QLatin1String("--version")) {
            line.version = true;
            return line;
        } else if (arg == QLatin1String("--screenshot") && i + 1 < arguments.size()) {
            line.screenshot = arguments[++i];
        } else {
            line.badOption = arg;
            return line;
        }
    }
    return line;
}

std::optional<CommandLineAnswer> AnswerWithoutWindow(const CommandLine& line) {
    if (line.help)
        return CommandLineAnswer{0,
                                 "用法：tarvell [选项] [测试文件.pt]\n"
                                 "立柱埋深检测仪分析软件：打开主窗口；给出测试文件时打开它。\n"
                                 "\n"
                                 "选项：\n"
                                 "  -h, --help     显示本说明并退出\n"
                                 "  -V, --version  显示版本号并退出\n"
                                 "  --             其后的参数都是文件名\n"
                                 "\n"
                                 "报告和导出的命令行程序：tarvell-cli --help\n",
                                 false};
    if (line.version)
        return CommandLineAnswer{0, "tarvell " TARVELL_VERSION "\n", false};
    if (!line.badOption.isEmpty()) {
        const std::string option = line.badOption.toStdString();
        const std::string text =
            line.badOption == QLatin1String("--screenshot")
                ? "tarvell：选项“--screenshot”需要一个文件名\n"
                : "tarvell：未知选项“" + option + "”（tarvell --help 列出可用的选项）\n";
        return CommandLineAnswer{2, text, true};
    }
    return std::nullopt;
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
#ifndef QT_NO_SESSIONMANAGER
    // A logout leaves no time for a question; the journal keeps the unsaved work.
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        if (m_mainFrame)
            m_mainFrame->EndWithoutQuestion();
    });
#endif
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
    // Once the window is up, so a file is prepared at the views' real size. Work the last run
    // left unsaved is offered first; taken back, its file stays the open one.
    QTimer::singleShot(0, m_mainFrame.get(), [this] {
        if (!m_mainFrame->OfferRecovery() && !m_commandLine.file.isEmpty())
            OpenDocumentFile(m_commandLine.file);
    });
    return true;
}

void CTarvellApp::EndOnTerminationSignals() {
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "tarvell: no pipe for the termination signals: %s\n",
                     data::SystemReason(errno).c_str());
        return;
    }
    m_signalNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    connect(m_signalNotifier.get(), &QSocketNotifier::activated, this,
            &CTarvellApp::OnTerminationSignal);
    InstallEndingHandlers();
    // A Word report makes SIGINT and SIGTERM remove its temporary file and end at once while it
    // runs; afterwards they come back here.
    if (m_mainFrame)
        connect(m_mainFrame.get(), &CMainFrame::wordReportFinished, this, InstallEndingHandlers);
}

void CTarvellApp::OnTerminationSignal() {
    unsigned char number = 0;
    if (::read(g_signalPipe[0], &number, 1) != 1)
        return;
    const int signal = number;
    if (m_mainFrame)
        m_mainFrame->EndWithoutQuestion();
    data::RemovePendingFiles();
    // No destructors: a Word report's thread may still run, and the journal is on disk already.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    std::_Exit(128 + signal);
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
