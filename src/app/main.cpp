#include "app/CTarvellApp.h"

#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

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
                std::fprintf(stderr, "first file painted after %lld ms\n",
                             static_cast<long long>(sinceStart.elapsed()));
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
    tarvell::app::CTarvellApp app(argc, argv);
    if (!app.InitInstance(app.arguments()))
        return app.ExitCode();
    ArmScreenshotAndTiming(app, sinceStart);
    const int code = app.exec();
    app.ExitInstance();
    return code;
}
