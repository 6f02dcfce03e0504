#include "app/CTarvellApp.h"

#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Time since the kernel started this process, so loading the libraries counts too (the clock
// ticks of /proc make it coarse: 10 ms on most systems); -1 when unknown.
long long MsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 > line.size())
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i < 22)
            continue;
        timespec now{};
        if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
            return -1;
        const double started = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
        const double uptime =
            static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
        return static_cast<long long>((uptime - started) * 1000.0);
    }
    return -1;
}

// --screenshot: a picture of the whole window once the opened file has been painted (or, with
// no file, once the window is up). TARVELL_TIMING=1 prints the time from start to that paint.
void ArmScreenshotAndTiming(tarvell::app::CTarvellApp& app, const QElapsedTimer& sinceStart) {
    tarvell::app::CMainFrame* frame = app.MainFrame();
    const QString out = app.Options().screenshot;
    const bool timing = qEnvironmentVariableIntValue("TARVELL_TIMING") != 0;
    if (out.isEmpty() && !timing)
        return;
    auto done = std::make_shared<bool>(false);
    auto finish = [&app, frame, out, done] {
        if (out.isEmpty() || *done)
            return;
        *done = true;
        QTimer::singleShot(300, frame, [&app, frame, out] {
            const bool saved = frame->grab().save(out);
            std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save",
                         out.toLocal8Bit().constData());
            app.exit(saved ? 0 : 1);
        });
    };
    if (app.Options().file.isEmpty()) {
        QTimer::singleShot(0, frame, finish);
        return;
    }
    QObject::connect(
        frame, &tarvell::app::CMainFrame::loadedFilePainted, frame,
        [sinceStart, timing, finish] {
            if (timing)
                std::fprintf(stderr,
                             "first file painted after %lld ms (%lld ms since the process "
                             "started)\n",
                             static_cast<long long>(sinceStart.elapsed()), MsSinceProcessStart());
            finish();
        },
        Qt::SingleShotConnection);
    if (!out.isEmpty())
        QTimer::singleShot(20000, frame, finish); // the file did not open: take the window as is
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Before the application object, which needs a display: --help and --version need none.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto answer =
            tarvell::app::AnswerWithoutWindow(tarvell::app::ParseCommandLine(arguments))) {
        std::fputs(answer->text.c_str(), answer->toStderr ? stderr : stdout);
        return answer->exitCode;
    }
    tarvell::app::CTarvellApp app(argc, argv);
    if (!app.InitInstance(app.arguments()))
        return app.ExitCode();
    app.EndOnTerminationSignals();
    ArmScreenshotAndTiming(app, sinceStart);
    const int code = app.exec();
    app.ExitInstance();
    return code;
}
