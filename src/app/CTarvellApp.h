#pragma once

#include "app/AppSettings.h"
#include "app/CMainFrame.h"
#include "app/FrameHooks.h"

#include <QApplication>
#include <QLockFile>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvell::app {

// What the command line asks for.
struct CommandLine {
    QString file;         // a measurement file to open once the main window exists
    QString screenshot;   // hidden: save a picture of the window after the first paint, then quit
    bool help = false;    // -h, --help
    bool version = false; // -V, --version
    QString badOption;    // the first option the program does not know, or one without its value
};

// Everything after the program's name; an argument that starts with "-" is an option unless it
// comes after "--" or is "-" itself. Stops at --help, --version or an unknown option.
CommandLine ParseCommandLine(const QStringList& arguments);

// What the command line gets without a window: the usage, the version or the refusal of an
// option, and the exit code; none when the window should open.
struct CommandLineAnswer {
    int exitCode = 0;
    std::string text;      // UTF-8, ends with a newline
    bool toStderr = false; // a refusal goes to stderr, the usage and the version to stdout
};
std::optional<CommandLineAnswer> AnswerWithoutWindow(const CommandLine& line);

// The application: one running copy per user, the settings, the main frame and the command line.
class CTarvellApp : public QApplication {
    Q_OBJECT
public:
    static constexpr int kAlreadyRunning = 3; // exit code of a refused second start

    CTarvellApp(int& argc, char** argv);
    ~CTarvellApp() override;

    // Start-up. False when the process should end now, with ExitCode().
    bool InitInstance(const QStringList& arguments);
    // Closes the main frame and gives up the single-instance lock.
    void ExitInstance();
    int ExitCode() const { return m_exitCode; }

    // SIGTERM, SIGHUP and SIGINT (a shutdown, a closed terminal, kill) end the program without a
    // question: the journal of unsaved work stays, pending temporary files are removed, and the
    // process ends by the signal. The handler only writes to a pipe; the event loop does the
    // rest. A second signal before the loop got to the first ends the process at once.
    void EndOnTerminationSignals();

    // Opens a file as the recent list and the command line do; false when nothing was opened.
    bool OpenDocumentFile(const QString& path);

    CMainFrame* MainFrame() const { return m_mainFrame.get(); }
    AppSettings* Settings() const { return m_settings.get(); }
    const CommandLine& Options() const { return m_commandLine; }
    // The hooks handed to the main frame when it is created.
    FrameHooks& Hooks() { return m_hooks; }
    // Tells the user that another copy runs; the default prints it and shows it when it can.
    std::function<void(const Message&)> alreadyRunning;

    static QString LockFilePath();

private:
    void OnTerminationSignal();

    std::unique_ptr<QTranslator> m_qtTexts;
    std::unique_ptr<QSocketNotifier> m_signalNotifier;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<CMainFrame> m_mainFrame;
    FrameHooks m_hooks = DefaultFrameHooks();
    CommandLine m_commandLine;
    int m_exitCode = 0;
};

} // namespace tarvell::app
