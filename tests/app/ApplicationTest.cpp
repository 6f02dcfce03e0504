/*
 * Starts and ends the application inside the test process with scripted answers, and checks what a
 * user would find afterwards: the file shown, the messages, the recent list. The fixture installs
 * the answers before InitInstance and calls ExitInstance after each test, because these tests
 * share the process's single application object. Further tests look at the about box and at Qt's
 * own open dialog without that fixture. The single-instance test runs the built program as child
 * processes, which report back through exit codes, standard error and a lock file.
 */
#include "AppFixture.h"

#include "app/CAboutDlg.h"
#include "app/CTarvellApp.h"
#include "app/MyRibbonBar.h"

#include <QLabel>
#include <QPushButton>

#include <QFileDialog>
#include <QProcess>
#include <QTimer>
#include <QTreeView>

namespace tarvell::app::test {
namespace {

// The cast is unchecked, so the test program must have created a CTarvellApp as its application
// object.
CTarvellApp& App() {
    return *static_cast<CTarvellApp*>(QCoreApplication::instance());
}

// Leaves InitInstance to the test bodies, since each test picks its own command line and one of
// them starts twice.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("site"));
        // The hooks keep a reference to answers, so they have to be in place before InitInstance
        // and the frame must be gone before the fixture is.
        App().Hooks() = Answering(answers);
    }
    // Runs before the members are destroyed and also when the body stopped at a failed ASSERT, so
    // the next test does not meet a running instance.
    void TearDown() override { App().ExitInstance(); }

    // The file's text is its own name, which lets a test tell from the loaded data, and not just
    // from the path, which file was read.
    QString Write(const QString& name) {
        const QString path = dir.filePath(QStringLiteral("site/") + name);
        tarvell::test::PtBuilder b;
        b.fileText = name.toStdString();
        b.WriteTo(QFile::encodeName(path).toStdString());
        return path;
    }

    QTemporaryDir dir;
    Answers answers;
};

TEST_F(ApplicationTest, FileOnTheCommandLineOpensOnceTheWindowIsUp) {
    const QString path = Write(QStringLiteral("cmd.pt"));
    ASSERT_TRUE(App().InitInstance({QStringLiteral("tarvell"), path}));
    CMainFrame* frame = App().MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    // The file may be opened after InitInstance has returned, so the event loop has to run until
    // the path appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->Draw()->FilePath() == path; }));
    EXPECT_EQ(frame->Draw()->CurData().fileText, "cmd.pt");
    EXPECT_EQ(frame->displayState.m_bFileLoaded, 1);
    EXPECT_TRUE(answers.messages.isEmpty());
    // Started from a file manager, the keys go to the views at once, as after 打开.
    EXPECT_EQ(QApplication::focusWidget(), frame->Draw()->View(0));
}

TEST_F(ApplicationTest, MissingFileOnTheCommandLineIsReportedAndTheProgramRuns) {
    ASSERT_TRUE(App().InitInstance({QStringLiteral("tarvell"), dir.filePath("none.pt")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.messages.isEmpty(); }));
    EXPECT_EQ(answers.messages, QStringList{QStringLiteral("文件不存在！")});
    EXPECT_TRUE(App().MainFrame()->isVisible());
}

TEST_F(ApplicationTest, RecentListSurvivesARestart) {
    ASSERT_TRUE(App().InitInstance({QStringLiteral("tarvell")}));
    QStringList opened;
    // Six files for a list of five: prepending gives R6, R5, R4, R3, R2, R1, the order in which
    // the recent list should hold them, and R1 falls off the end.
    for (int i = 1; i <= 6; ++i) {
        opened.prepend(Write(QStringLiteral("R%1.pt").arg(i)));
        answers.openPaths = {opened.first()};
        App().MainFrame()->Command(ID_FILE_OPEN)->trigger();
    }
    // Ending and starting again in one process stands in for a restart, so the list has to come
    // back from the stored settings.
    App().ExitInstance();

    ASSERT_TRUE(App().InitInstance({QStringLiteral("tarvell")}));
    const QStringList expected = opened.mid(0, 5);
    EXPECT_EQ(App().Settings()->RecentFiles(), expected);
    const QList<QAction*> entries = App().MainFrame()->RibbonBar()->RecentActions();
    ASSERT_EQ(entries.size(), 5);
    // The text shows a mnemonic digit and the bare file name; the full path travels in the
    // action's data.
    EXPECT_EQ(entries[0]->text(), QStringLiteral("&1 R6.pt"));
    EXPECT_EQ(entries[0]->data().toString(), expected[0]);
}

TEST(AboutBox, ShowsTheProgramVersionAndDate) {
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于 Veltrin"));
    QStringList lines;
    // Labels without text are skipped, so a label that shows no words does not count as a line.
    for (const QLabel* label : about.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            lines << label->text();
    EXPECT_EQ(lines, (QStringList{"立柱埋深检测仪分析软件", "版本号: V1.0.1.7",
                                  "更新日期：2022年10月13日"}));
    const QList<QPushButton*> buttons = about.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("确定"));
    // A dialog that was never shown is not visible either, so without this call the last check
    // would pass whatever the button did.
    about.show();
    buttons[0]->click();
    EXPECT_FALSE(about.isVisible());
}

// Two real copies of the program: the second says so and exits; the first keeps running.
TEST(SingleInstance, SecondCopyIsRefusedWhileTheFirstRuns) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A private runtime folder keeps the lock apart from a copy that the user may have running,
    // and tells the test where to look for it.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.filePath(QStringLiteral("config")));
    // In an AddressSanitizer build the leak report at exit could change the exit code and the
    // error output compared below.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    const QString lock = runtime.filePath(QStringLiteral("Veltrin.lock"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(TARVELL_BIN), {});
    ASSERT_TRUE(first.waitForStarted());
    // Once the lock file exists the first copy has claimed its place; starting the second any
    // sooner would leave open which of the two is refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(lock); }, 30000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(TARVELL_BIN), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), CTarvellApp::kAlreadyRunning);
    EXPECT_TRUE(QString::fromLocal8Bit(second.readAllStandardError())
                    .contains(QStringLiteral("软件正在运行中")));
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(10000))
        first.kill();
    // Reaps the process after a kill, so that it has really ended before the third copy starts;
    // after a normal end it returns at once.
    first.waitForFinished();

    // The lock of a copy that died is taken over: the third copy comes up and shows a file, which
    // it says on stderr when asked to time its start.
    const QString file = runtime.filePath(QStringLiteral("a.pt"));
    tarvell::test::PtBuilder{}.WriteTo(QFile::encodeName(file).toStdString());
    env.insert(QStringLiteral("TARVELL_TIMING"), QStringLiteral("1"));
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(QStringLiteral(TARVELL_BIN), {file});
    ASSERT_TRUE(third.waitForStarted());
    QByteArray said;
    // Each read empties the pipe's buffer, so the pieces are joined in case the text arrives
    // split. An early exit of the program also ends the wait, instead of using up the full minute.
    const auto ready = [&] {
        said += third.readAllStandardError();
        return said.contains("first file painted") || third.state() != QProcess::Running;
    };
    EXPECT_TRUE(QTest::qWaitFor(ready, 60000));
    EXPECT_TRUE(said.contains("first file painted")) << said.toStdString();
    EXPECT_EQ(third.state(), QProcess::Running) << "the third copy should start and keep running";
    third.terminate();
    if (!third.waitForFinished(10000))
        third.kill();
    third.waitForFinished();
}

// Qt's own dialogs follow the program's language: once the application has started, the open
// dialog lists dates, sizes and types the Chinese way whatever the system's locale.
TEST(Locale, TheOpenDialogShowsChineseDatesAndTypes) {
    EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("P5.pt"));
    tarvell::test::PtBuilder{}.WriteTo(QFile::encodeName(path).toStdString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 12, 15), QTime(9, 47, 55)),
                                 QFileDevice::FileModificationTime));
    file.close();

    // The row of P5.pt as the dialog's detail view shows it, read once the folder is listed.
    QStringList row;
    // promptOpen blocks in the dialog's own event loop, so a timer firing inside that loop has to
    // read the row and close the dialog.
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* view = dialog != nullptr ? dialog->findChild<QTreeView*>() : nullptr;
        if (view == nullptr)
            return;
        const QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
            const auto text = [&](int c) { return model->index(r, c, view->rootIndex()).data(); };
            // The listing fills in gradually, so the row is read when its date is there too, not
            // as soon as its name appears.
            if (text(0).toString() == QStringLiteral("P5.pt") && !text(3).toString().isEmpty()) {
                for (int c = 0; c < 4; ++c)
                    row << text(c).toString();
                dialog->reject();
            }
        }
    });
    reader.start(10);
    // Returns after the timer has rejected the dialog, and a rejected dialog yields an empty path.
    EXPECT_TRUE(DefaultFrameHooks().promptOpen(nullptr, dir.path()).isEmpty());
    // The columns are name, size, type and date; the time set above, 09:47:55, is shown without
    // its seconds.
    EXPECT_EQ(row.join(u'|').toStdString(), "P5.pt|7.00 KiB|未知|2024/12/15 09:47");
}

} // namespace
} // namespace tarvell::app::test
