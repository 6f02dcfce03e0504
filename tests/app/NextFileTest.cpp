#include "AppFixture.h"

#include "app/MyRibbonBar.h"

#include <QFileInfo>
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

// P10 comes after P2 as the browser lists them. The view keeps its selection and zoom, the
// focus stays where it was, and at the ends the keys do nothing, not even in the tree.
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
        SCOPED_TRACE(inTree ? "focus in the tree" : "focus in a view");
        Open(dir.filePath(QStringLiteral("site/P1.pt")));
        EXPECT_FALSE(Enabled(ID_MENU_PREVFILE));
        EXPECT_TRUE(Enabled(ID_MENU_NEXTFILE));
        ClickView(1, 50);
        Trigger(ID_MENU_EXPAND);
        const int zoomStep = frame->displayState.zoomStep;
        const float zoom = View(1).State().zoom;
        QWidget* focus = inTree ? static_cast<QWidget*>(Tree().Tree()) : &View(1);
        focus->setFocus();
        ASSERT_TRUE(focus->hasFocus());

        for (const Step& s : steps) {
            SCOPED_TRACE(s.file);
            QTest::keyClick(focus, s.key);
            Paint();
            EXPECT_EQ(OpenName(), s.file);
            EXPECT_EQ(Draw().CurData().fileText, s.file);
            EXPECT_EQ(Highlighted(), s.file);
            EXPECT_TRUE(frame->windowTitle().startsWith(QString::fromLatin1(s.file)));
            EXPECT_EQ(Enabled(ID_MENU_PREVFILE), s.previous);
            EXPECT_EQ(Enabled(ID_MENU_NEXTFILE), s.next);
            EXPECT_EQ(Button(ID_MENU_PREVFILE)->isEnabled(), s.previous);
            EXPECT_EQ(Button(ID_MENU_NEXTFILE)->isEnabled(), s.next);
            EXPECT_TRUE(focus->hasFocus());
            EXPECT_EQ(Draw().SelectedView(), 1);
            EXPECT_EQ(frame->displayState.zoomStep, zoomStep);
            EXPECT_EQ(View(1).State().zoom, zoom);
        }
    }
    // The ribbon buttons do the same.
    QTest::mouseClick(Button(ID_MENU_NEXTFILE), Qt::LeftButton);
    Paint();
    EXPECT_EQ(OpenName(), "P2.pt");
    QTest::mouseClick(Button(ID_MENU_PREVFILE), Qt::LeftButton);
    Paint();
    EXPECT_EQ(OpenName(), "P1.pt");
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join('|').toStdString();
    EXPECT_TRUE(answers.saveChoiceTexts.isEmpty()) << "nothing was changed, so nothing is asked";
}

// A file the reader refuses, between two good ones: the message, and the open file stays open
// and highlighted, whether the key or the button asked for it.
TEST_F(NextFileTest, AFileThatFailsToLoadKeepsTheOpenOne) {
    PtBuilder broken = Labelled(QStringLiteral("P2.pt"));
    broken.day = 0;
    const QString first = Write(QStringLiteral("P1.pt"), Labelled(QStringLiteral("P1.pt")));
    Write(QStringLiteral("P2.pt"), broken);
    const QString last = Write(QStringLiteral("P3.pt"), Labelled(QStringLiteral("P3.pt")));
    struct Case {
        QString from;
        std::function<void()> step;
    };
    const Case cases[] = {
        {first, [&] { QTest::keyClick(&View(0), Qt::Key_PageDown); }},
        {first, [&] { QTest::mouseClick(Button(ID_MENU_NEXTFILE), Qt::LeftButton); }},
        {last, [&] { QTest::keyClick(Tree().Tree(), Qt::Key_PageUp); }},
    };
    for (const Case& c : cases) {
        const std::string name = QFileInfo(c.from).fileName().toStdString();
        SCOPED_TRACE(name);
        Open(c.from);
        const QStringList recent = settings->RecentFiles();
        answers.messages.clear();
        c.step();
        Paint();
        EXPECT_EQ(answers.messages, QStringList{QStringLiteral("无法读取文件")});
        EXPECT_EQ(OpenName(), name);
        EXPECT_EQ(Draw().CurData().fileText, name);
        EXPECT_EQ(Highlighted(), name);
        EXPECT_EQ(settings->RecentFiles(), recent);
    }
}

} // namespace
} // namespace tarvell::app::test
