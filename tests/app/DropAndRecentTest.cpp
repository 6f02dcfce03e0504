/*
 * Follows files into the program by drag and drop, by the recent list and by the command line.
 * Drops are imitated by sending the frame a drag-enter and then a drop event; the outcome is read
 * from the open file, the status bar note, the recorded questions and the saved recent list. The
 * command line is tested twice, first as a parsing function and then by running the built program
 * with no display to connect to. Most tests loop over a table of cases on a single frame, so each
 * round begins by restoring or clearing what the last one left, except where the sequence itself
 * is being tested.
 */
#include "AppFixture.h"

#include "app/CTarvellApp.h"
#include "app/MyRibbonBar.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QStatusBar>

#include <functional>
#include <string>
#include <vector>

namespace tarvell::app::test {
namespace {

// The note for drops that hold neither a .pt file nor a folder; the cases below compare it from
// its first character.
const QString kRefused = QStringLiteral("只能打开 .pt 测试文件或含有它们的文件夹");

class DropTest : public FrameTest {
protected:
    // Drags `urls` over the window and drops them, as a file manager does; false when the window
    // did not take the drag.
    bool Drop(const QList<QUrl>& urls) {
        // Both events keep just a pointer to this data, so it has to outlive them.
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at = frame->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame.get(), &enter);
        // As in a real drag, a window that did not accept the enter event never gets the drop.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame.get(), &drop);
        Paint();
        return drop.isAccepted();
    }
    static QUrl Url(const QString& path) { return QUrl::fromLocalFile(path); }
    QString Note() const { return frame->statusBar()->currentMessage(); }
    // Lies beside "site" and not in it, so a drop of "site" does not involve these folders.
    QString Folder(const QString& name) {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    QString WriteIn(const QString& folder, const QString& name, const std::string& text) {
        const QString path = folder + QLatin1Char('/') + name;
        Named(text).WriteTo(QFile::encodeName(path).toStdString());
        return path;
    }
    // A .pt file of zero bytes has the right name but cannot be read as a measurement, so it is
    // the test's unreadable file.
    static void EmptyIn(const QString& folder, const QString& name) {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
};

TEST_F(DropTest, WhatIsDroppedDecidesWhichFileOpens) {
    const QString a = Write(QStringLiteral("a.pt"), Named("A"));
    const QString upper = Write(QStringLiteral("UP.PT"), Named("UP"));
    const QString b = Write(QStringLiteral("b.pt"), Named("B"));
    const QString text = WriteEmpty(QStringLiteral("notes.txt"));

    // A folder opens its first readable file in the list's natural order; the empty one before
    // it is passed over and named.
    const QString folder = Folder(QStringLiteral("posts"));
    // Natural order compares the numbers: A0, P2, P10. Plain text order would put P10 before P2,
    // so opening P2 proves the order, and A0 at the front proves the skipping.
    EmptyIn(folder, QStringLiteral("A0.pt"));
    WriteIn(folder, QStringLiteral("P10.pt"), "P10");
    const QString p2 = WriteIn(folder, QStringLiteral("P2.pt"), "P2");

    struct Case {
        const char* what;
        QList<QUrl> urls;
        QString opens;
        const char* text;
    };
    const std::vector<Case> cases{
        {"one file", {Url(a)}, a, "A"},
        {"upper-case extension", {Url(upper)}, upper, "UP"},
        {"several files: the first", {Url(b), Url(a)}, b, "B"},
        {"a text file before a test file", {Url(text), Url(a)}, a, "A"},
        {"a folder", {Url(folder + QLatin1Char('/'))}, p2, "P2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each round from another file, so a drop that does nothing cannot pass on the
        // result of the round before.
        Open(Write(QStringLiteral("start.pt"), Named("start")));
        // Clears what the last round left behind; as this happens at the start of a round, the
        // note of the final one is still there after the loop.
        frame->statusBar()->clearMessage();
        answers.messages.clear();
        ASSERT_TRUE(Drop(c.urls));
        EXPECT_EQ(Draw().FilePath(), c.opens);
        EXPECT_EQ(Draw().CurData().fileText, c.text);
        EXPECT_EQ(Tree().m_strSelectPath, c.opens) << "the browser shows the file's folder";
        EXPECT_EQ(settings->RecentFiles().value(0), c.opens);
        EXPECT_EQ(QApplication::focusWidget(), &View(0)) << "the keys act at once, as after 打开";
        EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join('|').toStdString();
    }
    // This is the note of the last case, the folder, so that case has to stay at the end of the
    // table. The check stops at the bracket and leaves the wording of the reason open.
    EXPECT_TRUE(Note().startsWith(QStringLiteral("已跳过无法读取的文件：A0.pt（")))
        << Note().toStdString();
}

// The window accepts these drags, so Drop returns true for them; the refusal shows in the note and
// in everything else staying as it was.
TEST_F(DropTest, WhatCannotBeOpenedIsRefusedWithANote) {
    const QString open = Write(QStringLiteral("open.pt"), Named("open"));
    const QString text = WriteEmpty(QStringLiteral("notes.txt"));
    const QString empty = Folder(QStringLiteral("empty"));
    const QString unreadable = Folder(QStringLiteral("unreadable"));
    EmptyIn(unreadable, QStringLiteral("Z.pt"));

    struct Case {
        const char* what;
        QList<QUrl> urls;
        QString note;
    };
    const std::vector<Case> cases{
        {"a text file", {Url(text)}, kRefused},
        {"a web address", {QUrl(QStringLiteral("https://example.org/a.pt"))}, kRefused},
        {"a folder without test files",
         {Url(empty)},
         QStringLiteral("文件夹“empty”中没有可以打开的 .pt 测试文件")},
        {"a folder of unreadable test files",
         {Url(unreadable)},
         QStringLiteral(
             "文件夹“unreadable”中没有可以打开的 .pt 测试文件；已跳过无法读取的文件：Z.pt（")},
    };
    // Gives the refusals something they could disturb: an open file and a recent list, both
    // compared after each case.
    Open(open);
    const QStringList recent = settings->RecentFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame->statusBar()->clearMessage();
        ASSERT_TRUE(Drop(c.urls));
        // Only the beginning is compared, because the last case ends at the bracket before the
        // reason.
        EXPECT_TRUE(Note().startsWith(c.note)) << Note().toStdString();
        EXPECT_EQ(Draw().FilePath(), open);
        EXPECT_EQ(Draw().CurData().fileText, "open");
        EXPECT_EQ(settings->RecentFiles(), recent);
    }
    // Refusals use the status bar and no message box, so nothing may have reached the message hook
    // by now.
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join('|').toStdString();

    // A missing .pt file gets the message of every other way of opening.
    ASSERT_TRUE(Drop({Url(dir.filePath(QStringLiteral("site/gone.pt")))}));
    // The name ends in .pt, so the drop passes the check on its kind and fails later, when the
    // file is opened.
    EXPECT_EQ(answers.messages, QStringList{QStringLiteral("文件不存在！")});
    EXPECT_EQ(Draw().FilePath(), open);

    // Text dragged from an editor is not taken at all.
    QMimeData words;
    // Text that reads like a file name is still not a URL, and that settles the matter at the
    // enter event, before any drop.
    words.setText(QStringLiteral("a.pt"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(DropTest, UnsavedWorkIsAskedAboutFirst) {
    const QString a = Write(QStringLiteral("a.pt"), Named("A"));
    const QString b = Write(QStringLiteral("b.pt"), Named("B"));
    Open(a);
    ClickView(0, 20);
    QTest::keyClick(&View(0), Qt::Key_T); // a top by hand: unsaved work
    ASSERT_TRUE(Draw().Modified());

    // Cancel must keep both the file and the unsaved work, so the path and the modified flag are
    // checked together.
    answers.saveChoices = {SaveChoice::Cancel};
    ASSERT_TRUE(Drop({Url(b)}));
    EXPECT_EQ(answers.saveChoiceTexts, QStringList{QStringLiteral("分析结果尚未保存，是否保存？")});
    EXPECT_EQ(Draw().FilePath(), a);
    EXPECT_TRUE(Draw().Modified());

    // Refused drops ask nothing.
    ASSERT_TRUE(Drop({Url(WriteEmpty(QStringLiteral("notes.txt")))}));
    // The count stays at one: a drop is judged before the question is asked, so the operator is
    // not made to decide about work that nothing threatens.
    EXPECT_EQ(answers.saveChoiceTexts.size(), 1);

    answers.saveChoices = {SaveChoice::Discard};
    // The folder holds a.pt, b.pt and notes.txt, so its first test file is the one already open.
    // The path therefore cannot show that anything happened; the cleared modified flag below does,
    // as the hand-set top is gone.
    ASSERT_TRUE(Drop({Url(dir.filePath(QStringLiteral("site")))}));
    EXPECT_EQ(answers.saveChoiceTexts.size(), 2);
    EXPECT_EQ(Draw().FilePath(), a) << "the folder's first file";
    EXPECT_FALSE(Draw().Modified());
}

// Every way a file is opened puts it first in the recent list.
TEST_F(DropTest, EveryWayOfOpeningPutsTheFileFirstInTheRecentList) {
    const QString p1 = Write(QStringLiteral("P1.pt"), Named("P1"));
    const QString p2 = Write(QStringLiteral("P2.pt"), Named("P2"));
    const QString p3 = Write(QStringLiteral("P3.pt"), Named("P3"));
    const QString other = Folder(QStringLiteral("other"));
    const QString q = WriteIn(other, QStringLiteral("Q.pt"), "Q");
    struct Case {
        const char* way;
        std::function<void()> open;
        QString opens;
    };
    // The order matters, as each way starts from the file the last one opened: Page Down goes from
    // P2 to P3 and Page Up goes back. Newest first, the list grows to P2 P3 P1, then Q P2 P3 P1,
    // then P3 Q P2 P1. Its last entry, P1, is what the final case triggers, giving P1 P3 Q P2.
    const std::vector<Case> cases{
        {"the open dialog", [&] { Open(p1); }, p1},
        {"a click in the list", [&] { ClickLabel(QStringLiteral("P2.pt")); }, p2},
        {"Page Down", [&] { QTest::keyClick(&View(0), Qt::Key_PageDown); }, p3},
        {"Page Up", [&] { QTest::keyClick(&View(0), Qt::Key_PageUp); }, p2},
        {"a file named at start", [&] { frame->OpenDocumentFile(q); }, q},
        {"a drop", [&] { Drop({Url(p3)}); }, p3},
        {"the recent list", [&] { frame->RibbonBar()->RecentActions().last()->trigger(); }, p1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        c.open();
        Paint();
        ASSERT_EQ(Draw().FilePath(), c.opens);
        EXPECT_EQ(settings->RecentFiles().value(0), c.opens);
        EXPECT_EQ(frame->RibbonBar()->RecentActions().value(0)->data().toString(), c.opens);
        // Opening a listed file again moves its entry to the front and must not add a second one.
        EXPECT_EQ(settings->RecentFiles().count(c.opens), 1);
    }
    EXPECT_EQ(settings->RecentFiles(), (QStringList{p1, p3, q, p2}));
    // A second settings object on the same file has to find the same list, which shows that it was
    // written out and is not just held by the running frame.
    EXPECT_EQ(AppSettings(dir.filePath(QStringLiteral("settings.ini"))).RecentFiles(),
              settings->RecentFiles());
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join('|').toStdString();
}

// A file named at start comes through the application, after the recovery question.
TEST(StartWithAFile, PutsItFirstInTheRecentList) {
    auto& app = *static_cast<CTarvellApp*>(QCoreApplication::instance());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("start.pt"));
    Named("start").WriteTo(QFile::encodeName(path).toStdString());
    Answers answers;
    // The application object is shared with other tests, and the scripted hooks refer to the local
    // answers, so the earlier hooks must be back before this function ends.
    const FrameHooks kept = app.Hooks();
    app.Hooks() = Answering(answers);
    ASSERT_TRUE(app.InitInstance({QStringLiteral("tarvell"), path}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.MainFrame()->Draw()->FilePath() == path; }));
    EXPECT_EQ(app.Settings()->RecentFiles().value(0), path);
    EXPECT_EQ(app.MainFrame()->RibbonBar()->RecentActions().value(0)->data().toString(), path);
    // The frame built with the scripted hooks is closed first, while answers still exists.
    app.ExitInstance();
    app.Hooks() = kept;
}

TEST(CommandLine, OptionsAreNeverTakenAsFileNames) {
    // Puts the program's name in front, as the parser expects the full argument list.
    const auto parse = [](QStringList args) {
        args.prepend(QStringLiteral("tarvell"));
        return ParseCommandLine(args);
    };
    // Relative names come back as absolute paths, resolved against the current folder.
    const QString here = QDir::currentPath() + QLatin1Char('/');
    struct Case {
        QStringList args;
        bool help = false;
        bool version = false;
        QString bad;
        QString file;
    };
    const QString a = here + QStringLiteral("a.pt");
    // An unknown option is reported and what follows it is not looked at, so "--open --help" does
    // not ask for help. A file before --version is kept, while one after -h is not taken. After
    // "--" even "--help" is a file name, and so is a lone "-". "--screenshot" without a value
    // counts as a bad option.
    const std::vector<Case> cases{
        {{QStringLiteral("a.pt")}, false, false, {}, a},
        {{QStringLiteral("--help")}, true, false, {}, {}},
        {{QStringLiteral("-h"), QStringLiteral("a.pt")}, true, false, {}, {}},
        {{QStringLiteral("a.pt"), QStringLiteral("--version")}, false, true, {}, a},
        {{QStringLiteral("-V")}, false, true, {}, {}},
        {{QStringLiteral("--open"), QStringLiteral("--help")}, false, false, "--open", {}},
        {{QStringLiteral("-x"), QStringLiteral("a.pt")}, false, false, "-x", {}},
        {{QStringLiteral("--screenshot")}, false, false, "--screenshot", {}},
        {{QStringLiteral("--"), QStringLiteral("--help")}, false, false, {}, here + "--help"},
        {{QStringLiteral("-")}, false, false, {}, here + "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.version, c.version);
        EXPECT_EQ(line.badOption, c.bad);
        EXPECT_EQ(line.file, c.file);
    }
    // The option takes the next argument as its value, so w.png must not turn up as the file to
    // open as well.
    const CommandLine shot = parse({QStringLiteral("--screenshot"), QStringLiteral("w.png")});
    EXPECT_EQ(shot.screenshot, QStringLiteral("w.png"));
    EXPECT_TRUE(shot.file.isEmpty());
    EXPECT_FALSE(AnswerWithoutWindow(shot)) << "the window opens";
}

// The built program, without a display: --help and --version need no window at all.
TEST(CommandLine, TheProgramAnswersHelpAndVersionWithoutAWindow) {
    struct Case {
        QStringList args;
        int exitCode;
        QString out;
        QString err;
    };
    // Just the first line of the help; the list of options that follows it may grow without
    // touching this test.
    const QString usage = QStringLiteral("用法：tarvell [选项] [测试文件.pt]\n");
    const QString version = QStringLiteral("tarvell " TARVELL_VERSION "\n");
    // Exit code 0 puts the answer on standard output and 2 puts a complaint on standard error,
    // each leaving the other stream empty. With "-V a.pt" the version is printed and the file is
    // ignored.
    const std::vector<Case> cases{
        {{QStringLiteral("--help")}, 0, usage, {}},
        {{QStringLiteral("-h")}, 0, usage, {}},
        {{QStringLiteral("--version")}, 0, version, {}},
        {{QStringLiteral("-V"), QStringLiteral("a.pt")}, 0, version, {}},
        {{QStringLiteral("--bogus")},
         2,
         {},
         QStringLiteral("tarvell：未知选项“--bogus”（tarvell --help 列出可用的选项）\n")},
        {{QStringLiteral("--screenshot")},
         2,
         {},
         QStringLiteral("tarvell：选项“--screenshot”需要一个文件名\n")},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display named and no platform chosen, a program on a Linux system that tried to open
    // a window would fail at start, so a correct answer shows that none was needed.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TARVELL_BIN), c.args);
        ASSERT_TRUE(program.waitForFinished(30000));
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        const QString err = QString::fromUtf8(program.readAllStandardError());
        // The exit code means something only after a normal end, so a crash is ruled out first.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode) << err.toStdString();
        // An exact match, so even a stray warning printed by Qt during a successful run fails the
        // case.
        EXPECT_EQ(err, c.err);
        // Help is checked by its first line and one option, as its full text is longer than the
        // table holds; other output must match exactly.
        if (c.out == usage) {
            EXPECT_TRUE(out.startsWith(usage)) << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("-V, --version")));
        } else {
            EXPECT_EQ(out, c.out);
        }
    }
}

} // namespace
} // namespace tarvell::app::test
