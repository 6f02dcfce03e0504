/*
 * Checks what the user is told when a command succeeds, fails or leaves files out, and that the
 * keyboard comes back afterwards. Tests of the wording read the texts and reasons that the fixture
 * gathers in `answers`, or put their own recorder in the frame's message hook. Tests of the box
 * itself use the function from DefaultFrameHooks, which shows a real QMessageBox. There a
 * ModalAnswerer has to exist before the box opens, since its timer presses Enter while the box
 * holds up the calling code. What it saw is compared once that call returns.
 */
#include "AppFixture.h"
#include "ModalAnswerer.h"

#include "app/CTarvellApp.h"
#include "browserqt/MyTreeCtrl.h"
#include "view/SetMVDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace tarvell::app::test {
namespace {

using tarvell::test::PtBuilder;

// The cast is unchecked, so the test program has to run with a CTarvellApp as its application
// object.
CTarvellApp& App() {
    return *static_cast<CTarvellApp*>(QCoreApplication::instance());
}

// All other fields keep the builder's defaults, so a refusal can be put down to the sample count
// alone.
PtBuilder SampleCount(std::int32_t count) {
    PtBuilder b;
    b.sampleCount = count;
    return b;
}

PtBuilder Month(std::int32_t month) {
    PtBuilder b;
    b.month = month;
    return b;
}

// The open dialog, a click in the tree, the recent list and the command line all say the same
// about a file they cannot read, with the same reason.
TEST_F(FrameTest, EveryWayOfOpeningGivesTheSameMessageAndReason) {
    struct File {
        QString name;
        QString reason;
    };
    // Each reason that quotes a value quotes the one in the file. Month(13) changes only the
    // month, so the 2024 and the 17 in the expected date are the builder's own defaults.
    const File files[] = {
        {QStringLiteral("empty.pt"), QStringLiteral("文件是空的")},
        {QStringLiteral("count.pt"), QStringLiteral("采样点数 1456183615 不在 1 至 1024 之内")},
        {QStringLiteral("date.pt"), QStringLiteral("测试日期无效：2024-13-17")},
    };
    WriteEmpty(files[0].name);
    Write(files[1].name, SampleCount(1456183615));
    Write(files[2].name, Month(13));
    const QString good = Write(QStringLiteral("good.pt"));
    // A readable file is open from the start, so each failed attempt can be checked to leave it in
    // place. Opening it also makes the tree list the folder, which the click in the tree needs.
    Open(good);

    struct Way {
        const char* name;
        std::function<void(const QString& path, Answers& shown)> open;
    };
    const Way ways[] = {
        {"open dialog", [&](const QString& path, Answers&) { Open(path); }},
        {"tree",
         [&](const QString& path, Answers&) {
             browser::MyTreeCtrl* tree = Tree().Tree();
             const QModelIndex index =
                 tree->Model()->FileIndex(tree->Model()->FindFile(FileNameOf(path)));
             QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                               tree->LabelRect(index).center());
         }},
        {"recent list", [&](const QString& path, Answers&) { frame->OnRecentFile(path); }},
        {"command line",
         [&](const QString& path, Answers& shown) {
             App().Hooks() = Answering(shown);
             ASSERT_TRUE(App().InitInstance({QStringLiteral("tarvell"), path}));
             // The message need not have come by the time InitInstance returns; qWaitFor runs the
             // event loop until it does or the time is up.
             EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.messages.isEmpty(); }));
             App().ExitInstance();
         }},
    };
    for (const File& f : files) {
        for (const Way& way : ways) {
            SCOPED_TRACE(testing::Message() << f.name.toStdString() << " by " << way.name);
            Answers own;
            // The fixture's answers pile up over the passes, and a text left from the last one
            // would be joined to the new one.
            answers.messages.clear();
            answers.details.clear();
            way.open(dir.filePath(QStringLiteral("site/") + f.name), own);
            const Answers& shown = own.messages.isEmpty() ? answers : own;
            EXPECT_EQ(shown.messages.join(u'|').toStdString(), "无法读取文件");
            EXPECT_EQ(shown.details.join(u'|').toStdString(), f.reason.toStdString());
            EXPECT_EQ(Draw().FilePath(), good);
        }
    }
}

// A reason stays one phrase on one line: "采样点数 1456183615 不在 1 至 1024 之内" broke after
// "1" in a box as narrow as its short first line.
TEST_F(FrameTest, MessageBoxesHoldTheirReasonOnOneLine) {
    const QString reasons[] = {
        QStringLiteral("采样点数 1456183615 不在 1 至 1024 之内"),
        QStringLiteral("测试日期无效：2024-13-17"),
    };
    for (const QString& reason : reasons) {
        SCOPED_TRACE(reason.toStdString());
        ModalAnswerer answerer;
        answerer.boxesOnly = true;
        // Without this flag the test would pass if no label carried the reason, because the width
        // check would never run.
        bool seen = false;
        answerer.inspect = [&](QMessageBox& box) {
            for (const QLabel* label : box.findChildren<QLabel*>()) {
                if (label->text() != reason)
                    continue;
                seen = true;
                // The label's inner width must hold the whole reason as laid out on a single line,
                // otherwise the text would have to wrap.
                EXPECT_GE(label->contentsRect().width(),
                          label->fontMetrics().horizontalAdvance(reason));
            }
        };
        DefaultFrameHooks().message(frame.get(), Message{QStringLiteral("无法读取文件"), reason});
        EXPECT_TRUE(seen);
    }
}

// What went right shows the information icon, what did not (or left files out) the warning
// icon; the texts are as before.
TEST_F(FrameTest, SuccessShowsTheInformationIconAndFailureTheWarning) {
    using Kind = qtcommon::MessageKind;
    struct Shown {
        QString text;
        Kind kind;
    };
    QList<Shown> shown;
    frame->Hooks().message = [&](QWidget*, const Message& m) { shown.append({m.text, m.kind}); };
    tarvell::test::PtBuilder analysed;
    analysed.analysedFlag = 1;
    const QString open = Write(QStringLiteral("a.pt"), analysed);
    Write(QStringLiteral("b.pt"));
    const QString empty = WriteEmpty(QStringLiteral("empty.pt"));
    Open(open);
    // The report commands are enabled by a choice of files.
    const auto choose = [&](const QStringList& files) {
        frame->m_reportChoice.m_printFiles = files;
        frame->m_reportChoice.m_bPrintReady = 1;
        // The choice is written straight into the frame's fields, so the command states have to be
        // brought up to date here.
        frame->UpdateCommandStates();
    };
    choose({QStringLiteral("a.pt")});
    const auto excel = [&](const QString& path) {
        answers.exportPaths = {path};
        Trigger(ID_MENU_EXCEL);
    };
    const auto printSettingsSave = [&] {
        // The timer is set before the command because the dialog runs its own event loop until it
        // closes; the clicks are made from inside that loop. The second one has to close it, or
        // Trigger would not come back.
        QTimer::singleShot(0, [] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QPushButton*>(QStringLiteral("button1018"))->click();
            dialog->findChild<QPushButton*>(QStringLiteral("button2"))->click();
        });
        Trigger(ID_FILE_PRINT_SETUP);
    };
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* text; // how the message begins
        Kind kind;
    };
    // The cases run in order on one frame and share its choice of files. The export to a missing
    // folder makes no choice of its own and works with b.pt, left by the case before it, so moving
    // or removing a case can change what another one tests.
    const Case cases[] = {
        {"单个保存图片", [&] { Trigger(ID_MENU_ONEPIC); }, "图片已保存至", Kind::Information},
        {"批量保存图片",
         [&] {
             choose({QStringLiteral("a.pt"), QStringLiteral("b.pt")});
             Trigger(ID_MENU_BATCHPIC);
         },
         "批量图片已保存至", Kind::Information},
        {"批量保存图片, a file unreadable",
         [&] {
             choose({QStringLiteral("a.pt"), QStringLiteral("empty.pt")});
             Trigger(ID_MENU_BATCHPIC);
         },
         "批量图片已保存至", Kind::Warning},
        {"生成Excel",
         [&] {
             choose({QStringLiteral("a.pt")});
             excel(dir.filePath(QStringLiteral("rows.xls")));
         },
         "Excel已保存至", Kind::Information},
        {"生成Excel, no analysed file",
         [&] {
             choose({QStringLiteral("b.pt")});
             excel(dir.filePath(QStringLiteral("none.xls")));
         },
         "Excel已保存至", Kind::Warning},
        {"生成Excel, no such folder", [&] { excel(dir.filePath(QStringLiteral("no/a.xls"))); },
         "数据写入到Excel出错了", Kind::Warning},
        {"打印设置 单个保存", printSettingsSave, "已保存！", Kind::Information},
        {"a file that cannot be read", [&] { Open(empty); }, "无法读取文件", Kind::Warning},
        {"no address to contact",
         [&] {
             // An ftp address counts as invalid, while the contact test below gets past this check
             // with an https one.
             settings->SetContactUrl(QStringLiteral("ftp://example.org"));
             Trigger(ID_CONTACT);
         },
         "联系地址无效", Kind::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        c.run();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].text.startsWith(QString::fromUtf8(c.text)))
            << shown[0].text.toStdString();
        EXPECT_EQ(shown[0].kind, c.kind);
    }
}

// The program's message box shows the icon of the message's kind.
TEST_F(FrameTest, TheMessageBoxShowsTheIconOfItsKind) {
    for (const auto& [kind, icon] :
         {std::pair{qtcommon::MessageKind::Information, QMessageBox::Information},
          std::pair{qtcommon::MessageKind::Warning, QMessageBox::Warning}}) {
        ModalAnswerer answerer;
        answerer.boxesOnly = true;
        DefaultFrameHooks().message(
            frame.get(), Message{QStringLiteral("已保存！"), {}, qtcommon::kCaption, kind});
        ASSERT_EQ(answerer.boxes.size(), 1);
        EXPECT_EQ(answerer.boxes[0].icon, icon);
        EXPECT_EQ(answerer.boxes[0].text, QStringLiteral("已保存！"));
    }
}

TEST_F(FrameTest, ContactNamesTheAddressWhenNoBrowserOpensIt) {
    settings->SetContactUrl(QStringLiteral("https://www.example.org/contact"));
    // Returning false stands for a system where nothing opens the address; the message then has to
    // carry the address itself.
    frame->Hooks().openUrl = [](const QUrl&) { return false; };
    Trigger(ID_CONTACT);
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_TRUE(answers.messages[0].contains(QStringLiteral("https://www.example.org/contact")))
        << answers.messages[0].toStdString();
}

// Without a window manager nothing gives the keyboard back after a message box but the program
// itself; these run offscreen and again under Xvfb.
class MessageFocus : public FrameTest {};

TEST_F(MessageFocus, TheMainWindowTakesKeysAgainAfterAMessage) {
    // The real message function goes back in, because only an actual box takes the focus away from
    // the window.
    frame->Hooks().message = DefaultFrameHooks().message;
    Open(Write(QStringLiteral("a.pt")));
    const QString empty = WriteEmpty(QStringLiteral("empty.pt"));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    view::MyView* view = Draw().View(1);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_EQ(QApplication::focusWidget(), view);

    ModalAnswerer answerer;
    answerer.boxesOnly = true;
    answers.openPaths = {empty};
    QTest::keyClick(frame.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(answerer.Texts(), QStringList{QStringLiteral("无法读取文件")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->isActiveWindow(); }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), view);

    // openFolders gains an entry each time the program asks for a file, so one more entry shows
    // that the shortcut works again.
    const qsizetype asked = answers.openFolders.size();
    QTest::keyClick(frame.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(answers.openFolders.size(), asked + 1) << "Ctrl+O asks for a file again";
}

TEST_F(MessageFocus, TheAmplitudeEditTakesDigitsAgainAfterTheRefusal) {
    Open(Write(QStringLiteral("a.pt")));
    view::SetMVDlg dialog(1700, frame.get());
    // open() shows the dialog modally but returns at once, unlike exec(), so the test itself can
    // type into it.
    dialog.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog.Edit(); }));
    dialog.Edit()->clear();
    QTest::keyClicks(dialog.Edit(), QStringLiteral("0"));

    ModalAnswerer answerer;
    answerer.boxesOnly = true;
    QTest::keyClick(dialog.Edit(), Qt::Key_Return);
    EXPECT_EQ(answerer.Texts(), QStringList{view::kAmplitudeZeroText});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::focusWindow() == dialog.windowHandle(); }, 2000));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, dialog.Edit());
    QTest::keyClicks(focus, QStringLiteral("25"));
    // The field held the refused 0. Reading 25 and not 025 shows that the 0 did not stay in front
    // of the new digits.
    EXPECT_EQ(dialog.Edit()->text(), QStringLiteral("25"));
    dialog.reject();
}

} // namespace
} // namespace tarvell::app::test
