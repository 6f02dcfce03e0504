#include "AppFixture.h"

#include "app/FileRules.h"
#include "app/MyRibbonBar.h"

#include <QFileInfo>
#include <QStatusBar>
#include <QToolButton>

namespace tarvell::app::test {
namespace {

using tarvell::test::PtBuilder;

// A file whose header names it, so the loaded record tells which file it came from.
PtBuilder Labelled(const QString& name) {
    PtBuilder b;
    b.fileText = name.toStdString();
    return b;
}

class NextFileTest : public FrameTest {
protected:
    std::string OpenName() const {
        return QFileInfo(frame->Draw()->FilePath()).fileName().toStdString();
    }
    std::string Highlighted() {
        return Tree().Tree()->currentIndex().data().toString().toStdString();
    }
    QToolButton* Button(std::int32_t id) {
        return frame->RibbonBar()->ButtonFor(frame->Command(id));
    }
};

// P10 comes after P2 as the browser lists them. The view keeps its selection and zoom, the keys
// go to the selected view after each step, and at the ends the keys do nothing, not even in the
// tree.
TEST_F(NextFileTest, PageKeysStepThroughTheListWhereverTheFocusIs) {
    for (const char* name : {"P1.pt", "P2.pt", "P10.pt"})
        Write(QString::fromLatin1(name), Labelled(QString::fromLatin1(name)));
    struct Step {
        Qt::Key key;
        const char* file;
        bool previous; // the commands' states after the step
        bool next;
    };
    const Step steps[] = {
        {Qt::Key_PageDown, "P2.pt", true, true},   {Qt::Key_PageDown, "P10.pt", true, false},
        {Qt::Key_PageDown, "P10.pt", true, false}, {Qt::Key_PageUp, "P2.pt", true, true},
        {Qt::Key_PageUp, "P1.pt", false, true},    {Qt::Key_PageUp, "P1.pt", false, true},
    };
    for (const bool inTree : {true, false}) {
        SCOPED_TRACE(inTree ? "keys in the tree" : "keys in a view");
        Open(dir.filePath(QStringLiteral("site/P1.pt")));
        EXPECT_FALSE(Enabled(ID_MENU_PREVFILE));
        EXPECT_TRUE(Enabled(ID_MENU_NEXTFILE));
        ClickView(1, 50);
        Trigger(ID_MENU_EXPAND);
        const int zoomStep = frame->displayState.zoomStep;
        const float zoom = View(1).State().zoom;
        QWidget* target = inTree ? static_cast<QWidget*>(Tree().Tree()) : &View(2);

        for (const Step& s : steps) {
            SCOPED_TRACE(s.file);
            target->setFocus();
            const std::string before = OpenName();
            QTest::keyClick(target, s.key);
            Paint();
            EXPECT_EQ(OpenName(), s.file);
            EXPECT_EQ(Draw().CurData().fileText, s.file);
            EXPECT_EQ(Highlighted(), s.file);
            EXPECT_TRUE(frame->windowTitle().startsWith(QString::fromLatin1(s.file)));
            EXPECT_EQ(Enabled(ID_MENU_PREVFILE), s.previous);
            EXPECT_EQ(Enabled(ID_MENU_NEXTFILE), s.next);
            EXPECT_EQ(Button(ID_MENU_PREVFILE)->isEnabled(), s.previous);
            EXPECT_EQ(Button(ID_MENU_NEXTFILE)->isEnabled(), s.next);
            if (before != s.file) { // a disabled key at an end leaves the focus alone
                EXPECT_EQ(QApplication::focusWidget(), &View(1));
            }
            EXPECT_EQ(Draw().SelectedView(), 1);
            EXPECT_EQ(frame->displayState.zoomStep, zoomStep);
            EXPECT_EQ(View(1).State().zoom, zoom);
        }
    }
    // The ribbon buttons do the same.
    QTest::mouseClick(Button(ID_MENU_NEXTFILE), Qt::LeftButton);
    Paint();
    EXPECT_EQ(OpenName(), "P2.pt");
    EXPECT_EQ(QApplication::focusWidget(), &View(1));
    QTest::mouseClick(Button(ID_MENU_PREVFILE), Qt::LeftButton);
    Paint();
    EXPECT_EQ(OpenName(), "P1.pt");
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join('|').toStdString();
    EXPECT_TRUE(answers.saveChoiceTexts.isEmpty()) << "nothing was changed, so nothing is asked";
}

// Files the reader refuses are passed over without a message box: the status bar names each with
// its reason and the next readable file opens, whether the key or the button asked for it. With
// no readable file that way, the open file stays open and highlighted.
TEST_F(NextFileTest, PageKeysPassOverFilesThatCannotBeRead) {
    PtBuilder badDate = Labelled(QStringLiteral("P2.pt"));
    badDate.day = 0;
    const QString p1 = Write(QStringLiteral("P1.pt"), Labelled(QStringLiteral("P1.pt")));
    Write(QStringLiteral("P2.pt"), badDate);
    const QString p3 = Write(QStringLiteral("P3.pt"), Labelled(QStringLiteral("P3.pt")));
    WriteEmpty(QStringLiteral("P4.pt"));
    WriteEmpty(QStringLiteral("P5.pt"));
    struct Case {
        QString from;
        std::function<void()> step;
        const char* opens;
        QStringList named; // in the status bar
    };
    const Case cases[] = {
        {p1, [&] { QTest::keyClick(&View(0), Qt::Key_PageDown); }, "P3.pt", {"P2.pt"}},
        {p1,
         [&] { QTest::mouseClick(Button(ID_MENU_NEXTFILE), Qt::LeftButton); },
         "P3.pt",
         {"P2.pt"}},
        {p3, [&] { QTest::keyClick(Tree().Tree(), Qt::Key_PageUp); }, "P1.pt", {"P2.pt"}},
        {p3, [&] { QTest::keyClick(&View(0), Qt::Key_PageDown); }, "P3.pt", {"P4.pt", "P5.pt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QFileInfo(c.from).fileName().toStdString() + " to " + c.opens);
        Open(c.from);
        frame->statusBar()->clearMessage();
        answers.messages.clear();
        const QStringList recent = settings->RecentFiles();
        c.step();
        Paint();
        EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join('|').toStdString();
        EXPECT_EQ(OpenName(), c.opens);
        EXPECT_EQ(Draw().CurData().fileText, c.opens);
        EXPECT_EQ(Highlighted(), c.opens);
        // Each passed-over file with the reason the reader gives for it.
        const QString note = frame->statusBar()->currentMessage();
        for (const QString& name : c.named) {
            const QString path = dir.filePath(QStringLiteral("site/") + name);
            data::Status reason = CheckReadable(path);
            if (reason)
                reason = std::make_unique<data::FileData>()->LoadFromFile(
                    QFile::encodeName(path).toStdString());
            ASSERT_FALSE(reason);
            const QString named =
                name + QStringLiteral("（%1）").arg(QString::fromStdString(reason.error().detail));
            EXPECT_TRUE(note.contains(named)) << note.toStdString();
        }
        if (QFileInfo(c.from).fileName() == QString::fromLatin1(c.opens)) {
            EXPECT_EQ(settings->RecentFiles(), recent);
        }
    }
}

// Enter in the list opens the highlighted file, also from the keypad, and the keys stay in the
// list; so does a double click anywhere on a file's row. A double click on a label opens the file
// once: its first click already did.
TEST_F(NextFileTest, EnterAndDoubleClickInTheListOpenTheFile) {
    for (const char* name : {"P1.pt", "P2.pt", "P3.pt"})
        Write(QString::fromLatin1(name), Labelled(QString::fromLatin1(name)));
    PtBuilder badDate = Labelled(QStringLiteral("P4.pt"));
    badDate.day = 0;
    Write(QStringLiteral("P4.pt"), badDate);
    Open(dir.filePath(QStringLiteral("site/P1.pt")));
    browser::MyTreeCtrl* tree = Tree().Tree();
    tree->setFocus();

    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(OpenName(), "P1.pt") << "moving the highlight opens nothing";
    QTest::keyClick(tree, Qt::Key_Return);
    Paint();
    EXPECT_EQ(OpenName(), "P2.pt");
    EXPECT_EQ(QApplication::focusWidget(), tree);
    QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Enter, Qt::KeypadModifier);
    Paint();
    EXPECT_EQ(OpenName(), "P3.pt");
    EXPECT_EQ(QApplication::focusWidget(), tree);

    // A double click as the mouse makes it: press, release, double click, release.
    const auto doubleClick = [&](const QString& name, bool onLabel) {
        const QModelIndex index = tree->Model()->FileIndex(tree->Model()->FindFile(name));
        const QRect label = tree->LabelRect(index);
        const QPoint at = onLabel ? label.center() : QPoint(label.left() - 8, label.center().y());
        QWidget* viewport = tree->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        Paint();
    };
    doubleClick(QStringLiteral("P1.pt"), false);
    EXPECT_EQ(OpenName(), "P1.pt");
    EXPECT_EQ(Highlighted(), "P1.pt");
    doubleClick(QStringLiteral("P2.pt"), true);
    EXPECT_EQ(OpenName(), "P2.pt");
    answers.messages.clear();
    doubleClick(QStringLiteral("P4.pt"), true);
    EXPECT_EQ(answers.messages, QStringList{QStringLiteral("无法读取文件")});
    EXPECT_EQ(OpenName(), "P2.pt");
    EXPECT_EQ(Highlighted(), "P2.pt");
}

} // namespace
} // namespace tarvell::app::test
