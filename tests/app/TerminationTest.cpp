#include "AppFixture.h"

#include "app/RecoveryJournal.h"
#include "data/FileData.h"
#include "support/PtBuilder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fstream>
#include <string>

namespace tarvell::app::test {
namespace {

// Whether the process has its own handler for `signal` (the caught mask of /proc/PID/status).
bool Catches(qint64 pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1U) != 0;
    return false;
}

// The real program, started on a file whose unsaved analysis a journal keeps: while it waits
// for the recovery question, a shutdown's SIGTERM or a closed terminal's SIGHUP ends it at once,
// by that signal, and the journal stays as it was for the next start.
TEST(Termination, ASignalEndsTheProgramPromptlyAndKeepsTheJournal) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString runtime = home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        const QString state = home.filePath(QStringLiteral("state"));
        const QString p4 = home.filePath(QStringLiteral("P4.pt"));
        const std::string local = QFile::encodeName(p4).toStdString();
        tarvell::test::PtBuilder{}.WriteTo(local);
        const auto image = data::ReadPtImage(local);
        ASSERT_TRUE(image);
        RecoveryJournal journal{local, RecordingIdentity(*image), {}};
        for (data::ChannelAnalysis& c : journal.analysis.channels)
            c = {40, 0, 0, 1, 0, 0, 10000, 1200, 0.0f, 0.0f, 0.0f, 200, 0};
        journal.analysis.selectedChannel = 0;
        const std::string journalPath =
            JournalPath(QFile::encodeName(state).toStdString().c_str(), nullptr);
        ASSERT_TRUE(WriteJournal(journalPath, journal));
        const QByteArray kept = FileBytes(QFile::decodeName(journalPath.c_str()));
        const QByteArray file = FileBytes(p4);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), state);
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TARVELL_BIN), {p4});
        ASSERT_TRUE(program.waitForStarted());
        // SIGHUP is caught by the program's own handler only, once it is installed; then the
        // recovery question comes up and waits.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Catches(program.processId(), SIGHUP); }, 60000))
            << program.readAllStandardError().toStdString();
        QTest::qWait(500);
        ASSERT_EQ(program.state(), QProcess::Running)
            << program.readAllStandardError().toStdString();

        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), signal), 0);
        const bool ended = program.waitForFinished(10000);
        if (!ended)
            program.kill();
        EXPECT_TRUE(ended) << "still running 10 s after the signal";
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << "ended by the signal";
        EXPECT_EQ(FileBytes(QFile::decodeName(journalPath.c_str())), kept);
        EXPECT_EQ(FileBytes(p4), file);
        program.waitForFinished();
    }
}

} // namespace
} // namespace tarvell::app::test
