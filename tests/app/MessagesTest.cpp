#include "AppFixture.h"

#include "app/CTarvellApp.h"
#include "browserqt/MyTreeCtrl.h"
#include "view/SetMVDlg.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace tarvell::app::test {
namespace {

using tarvell::test::PtBuilder;

CTarvellApp& App() {
    return *static_cast<CTarvellApp*>(QCoreApplication::instance());
}

// Answers every message box that comes up as a user does: once it has the keyboard focus (or
// after a second, should it never get it), its text is kept and its first button pressed.
class BoxAnswerer {
public:
    // Called with the box just before its button is pressed.
    std::function<void(QMessageBox&)> inspect;
    QStringList texts;

    BoxAnswerer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(10);
    }

private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            m_box = nullptr;
            return;
        }
        if (box != m_box) {
            m_box = box;
            m_since.start();
        }
        if (QGuiApplication::focusWindow() != box->windowHandle() && m_since.elapsed() < 1000)
            return;
        if (inspect)
            inspect(*box);
        texts << box->text();
        box->buttons().constFirst()->click();
        m_box = nullptr;
    }

    QTimer m_timer;
    QMessageBox* m_box = nullptr;
    QElapsedTimer m_since;
};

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
    const File files[] = {
        {QStringLiteral("empty.pt"), QStringLiteral("文件是空的")},
        {QStringLiteral("count.pt"), QStringLiteral("采样点数 1456183615 不在 1 至 1024 之内")},
        {QStringLiteral("date.pt"), QStringLiteral("测试日期无效：2024-13-17")},
    };
    WriteEmpty(files[0].name);
    Write(files[1].name, SampleCount(1456183615));
    Write(files[2].name, Month(13));
    const QString good = Write(QStringLiteral("good.pt"));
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
             EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.messages.isEmpty(); }));
             App().ExitInstance();
         }},
    };
    for (const File& f : files) {
        for (const Way& way : ways) {
            SCOPED_TRACE(testing::Message() << f.name.toStdString() << " by " << way.name);
            Answers own;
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
        BoxAnswerer answerer;
        bool seen = false;
        answerer.inspect = [&](QMessageBox& box) {
            for (const QLabel* label : box.findChildren<QLabel*>()) {
                if (label->text() != reason)
                    continue;
                seen = true;
                EXPECT_GE(label->contentsRect().width(),
                          label->fontMetrics().horizontalAdvance(reason));
            }
        };
        DefaultFrameHooks().message(frame.get(), Message{QStringLiteral("无法读取文件"), reason});
        EXPECT_TRUE(seen);
    }
}

TEST_F(FrameTest, ContactNamesTheAddressWhenNoBrowserOpensIt) {
    settings->SetContactUrl(QStringLiteral("https://www.example.org/contact"));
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
    frame->Hooks().message = DefaultFrameHooks().message;
    Open(Write(QStringLiteral("a.pt")));
    const QString empty = WriteEmpty(QStringLiteral("empty.pt"));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    view::MyView* view = Draw().View(1);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_EQ(QApplication::focusWidget(), view);

    BoxAnswerer answerer;
    answers.openPaths = {empty};
    QTest::keyClick(frame.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(answerer.texts, QStringList{QStringLiteral("无法读取文件")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->isActiveWindow(); }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), view);

    const qsizetype asked = answers.openFolders.size();
    QTest::keyClick(frame.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(answers.openFolders.size(), asked + 1) << "Ctrl+O asks for a file again";
}

TEST_F(MessageFocus, TheAmplitudeEditTakesDigitsAgainAfterTheRefusal) {
    Open(Write(QStringLiteral("a.pt")));
    view::SetMVDlg dialog(1700, frame.get());
    dialog.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog.Edit(); }));
    dialog.Edit()->clear();
    QTest::keyClicks(dialog.Edit(), QStringLiteral("0"));

    BoxAnswerer answerer;
    QTest::keyClick(dialog.Edit(), Qt::Key_Return);
    EXPECT_EQ(answerer.texts, QStringList{view::kAmplitudeZeroText});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::focusWindow() == dialog.windowHandle(); }, 2000));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, dialog.Edit());
    QTest::keyClicks(focus, QStringLiteral("25"));
    EXPECT_EQ(dialog.Edit()->text(), QStringLiteral("25"));
    dialog.reject();
}

} // namespace
} // namespace tarvell::app::test
