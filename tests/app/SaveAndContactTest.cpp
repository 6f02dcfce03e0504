#include "AppFixture.h"

#include "browserqt/MyTreeCtrl.h"
#include "browserqt/ReNameDlg.h"
#include "view/MyView.h"

#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>

#include <QFileInfo>

namespace tarvell::app::test {
namespace {

class SaveTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        source = Write(QStringLiteral("a.pt"), Marked());
        Open(source);
        resets =
            std::make_unique<QSignalSpy>(Tree().Tree()->Model(), &QAbstractItemModel::modelReset);
    }
    // A test with top and bottom on every channel, so that its analysis saves without a question.
    static tarvell::test::PtBuilder Marked() {
        tarvell::test::PtBuilder b;
        b.topIndex = {10, 10, 10};
        b.bottomIndex = {300, 300, 300};
        return b;
    }
    data::FileData Read(const QString& path) {
        data::FileData record;
        EXPECT_TRUE(record.LoadFromFile(QFile::encodeName(path).toStdString()))
            << path.toStdString();
        return record;
    }
    QString source;
    std::unique_ptr<QSignalSpy> resets;
};

TEST_F(SaveTest, SavesTheViewsAnalysisUnderTheChosenNameWithPtAdded) {
    Draw().View(1)->State().amplitudeFullScale = 1234;
    answers.savePaths = {dir.filePath(QStringLiteral("site/copy"))};
    Trigger(ID_FILE_SAVE);

    EXPECT_EQ(answers.saveSuggestions, QStringList{source});
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.details.join('|').toStdString();
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("site/copy.pt"))).channelAmplitude[1], 1234);
    EXPECT_EQ(Read(source).channelAmplitude[1], 1700) << "the source is left alone";
    EXPECT_GE(resets->count(), 1);
}

// What is no result is saved only when the user says so: without top and bottom, or with the
// bottom above the ground line, Ctrl+S asks first, and 否 (the default) opens no save dialog.
TEST_F(SaveTest, AnAnalysisThatIsNoResultIsSavedOnlyAfterAQuestion) {
    struct Case {
        const char* name;
        std::int32_t bottom;
        float hint;
        const char* question; // nullptr: no question
    };
    // The ground line 1 m below the top is 78 samples further at 5 us and 5100 m/s.
    const Case cases[] = {
        {"no bottom", 0, 0.0f, "所选通道没有桩顶和桩底，保存的结果不是有效的分析。\n仍要保存吗？"},
        {"bottom above the ground line", 300, 4.0f,
         "埋深不为正（桩底不在地面线以下），保存的结果不是有效的分析。\n仍要保存吗？"},
        {"a result", 300, 0.5f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tarvell::test::PtBuilder b = Marked();
        b.bottomIndex = {c.bottom, c.bottom, c.bottom};
        b.exposedLengthHint = c.hint;
        const QString path = Write(QStringLiteral("q.pt"), b);
        Open(path);
        answers.questionTexts.clear();
        answers.saveSuggestions.clear();
        const QString copy = dir.filePath(QStringLiteral("site/q-copy.pt"));
        QFile::remove(copy);
        answers.savePaths = {copy};
        QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
        if (c.question == nullptr) {
            EXPECT_TRUE(answers.questionTexts.isEmpty());
            EXPECT_TRUE(QFileInfo::exists(copy));
            continue;
        }
        EXPECT_EQ(answers.questionTexts, QStringList{QString::fromUtf8(c.question)});
        EXPECT_TRUE(answers.saveSuggestions.isEmpty()) << "否: no dialog";
        EXPECT_FALSE(QFileInfo::exists(copy));
        answers.questions = {true};
        QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(answers.saveSuggestions, QStringList{path}) << "是: the save dialog";
        EXPECT_EQ(Read(copy).bottomIndex[0], c.bottom);
    }
}

TEST_F(SaveTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    const QString other = Write(QStringLiteral("other.pt"));
    Draw().View(0)->State().amplitudeFullScale = 999;

    // "No" brings the dialog back at the same name; cancelling then writes nothing.
    answers.savePaths = {other};
    answers.questions = {false};
    Trigger(ID_FILE_SAVE);
    EXPECT_EQ(answers.saveSuggestions, (QStringList{source, other}));
    EXPECT_EQ(answers.questionTexts.size(), 1);
    EXPECT_EQ(Read(other).channelAmplitude[0], 1700);
    EXPECT_EQ(resets->count(), 0);

    answers.savePaths = {other};
    answers.questions = {true};
    Trigger(ID_FILE_SAVE);
    EXPECT_EQ(Read(other).channelAmplitude[0], 999);
}

// The exponential amplification is for the eye: a save with it on (the ribbon button checked)
// writes the same bytes as one without.
TEST_F(SaveTest, ExponentialAmplificationLeavesTheSavedBytesAlone) {
    const auto saveAs = [this](const char* name) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        answers.savePaths = {path};
        Trigger(ID_FILE_SAVE);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    };
    const QByteArray plain = saveAs("site/plain.pt");
    Trigger(ID_MENU_EXPAMPLIFY);
    Paint();
    ASSERT_TRUE(frame->displayState.expAmplify);
    EXPECT_TRUE(frame->Command(ID_MENU_EXPAMPLIFY)->isChecked());
    EXPECT_EQ(saveAs("site/amplified.pt"), plain);
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.details.join('|').toStdString();
}

TEST_F(SaveTest, FailuresAreReportedAndTheTreeIsRebuiltAnyway) {
    answers.savePaths = {dir.filePath(QStringLiteral("no-such-folder/x.pt"))};
    Trigger(ID_FILE_SAVE);
    EXPECT_EQ(answers.messages, QStringList{QStringLiteral("无法创建文件")});
    EXPECT_FALSE(answers.details.value(0).isEmpty());
    EXPECT_GE(resets->count(), 1);
}

// Renaming or deleting the open file in the browser: later saves use the file under its new
// name, and never a different file that has taken the deleted one's name (the deleted one is
// saved from memory through the dialog).
TEST_F(SaveTest, OpenFileRenamedOrDeletedInTheBrowser) {
    browser::MyLeftTreeView& tree = Tree();
    auto renameTo = [&](const QString& from, const QString& typed) {
        tree.m_strMenuPath = from;
        tree.m_prompts.exec = [typed](QDialog& dialog) {
            auto& rename = static_cast<browser::ReNameDlg&>(dialog);
            rename.Edit()->setText(typed);
            rename.accept();
            return rename.result();
        };
        tree.OnMenuRename();
    };
    const QString renamed = dir.filePath(QStringLiteral("site/b.pt"));

    renameTo(source, QStringLiteral("b"));
    EXPECT_EQ(Draw().FilePath(), renamed);
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("b.pt")));
    EXPECT_EQ(settings->RecentFiles(), QStringList{renamed});
    EXPECT_EQ(tree.m_strSelectPath, renamed);
    EXPECT_EQ(tree.Tree()->currentIndex().data().toString(), QStringLiteral("b.pt"));

    Draw().View(2)->State().amplitudeFullScale = 777;
    answers.savePaths = {renamed};
    answers.questions = {true};
    Trigger(ID_FILE_SAVE);
    EXPECT_EQ(answers.saveSuggestions, QStringList{renamed});
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.details.join('|').toStdString();
    EXPECT_EQ(Read(renamed).channelAmplitude[2], 777);

    // Deleted, then another measurement renamed to the same name: the save asks where.
    tree.m_strMenuPath = renamed;
    tree.OnMenuDelete();
    ASSERT_FALSE(QFileInfo::exists(renamed));
    EXPECT_TRUE(settings->RecentFiles().isEmpty());
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("已移到回收站：b.pt"));
    renameTo(Write(QStringLiteral("other.pt"), Marked()), QStringLiteral("b"));
    ASSERT_TRUE(QFileInfo::exists(renamed));
    answers.saveSuggestions.clear();
    Trigger(ID_FILE_SAVE);
    EXPECT_EQ(answers.saveSuggestions, QStringList{renamed});
    EXPECT_EQ(Read(renamed).channelAmplitude[2], 1700);

    // The deleted file's state ends with it: another file open saves as a copy of itself.
    Open(Write(QStringLiteral("c.pt"), Marked()));
    Draw().View(0)->State().amplitudeFullScale = 555;
    answers.messages.clear();
    answers.savePaths = {dir.filePath(QStringLiteral("site/c-copy.pt"))};
    Trigger(ID_FILE_SAVE);
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join('|').toStdString();
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("site/c-copy.pt"))).channelAmplitude[0], 555);
}

// The whole round as a user makes it: markers placed with the mouse, the menu and the keys in
// channel 1, Ctrl+S, then the copy opened again.
TEST_F(FrameTest, MarkersPlacedInTheWindowComeBackFromTheSavedCopy) {
    tarvell::test::PtBuilder file;
    file.sampleInterval = 10;
    file.deviceWaveSpeed = 4000;
    const QString source = Write(QStringLiteral("a.pt"), file);
    answers.openPaths = {source};
    QTest::keyClick(frame.get(), Qt::Key_O, Qt::ControlModifier);
    Paint();

    view::MyView* view = Draw().View(1);
    const auto click = [&](int x) {
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(x + 1, 40)); // inside the border
    };
    const auto menu = [&](std::int32_t id) {
        view->menuRunner = [id](QMenu& m, const QPoint&) -> QAction* {
            for (QAction* a : m.actions())
                if (!a->isSeparator() && a->data().toInt() == id)
                    return a;
            return nullptr;
        };
        QTest::mouseClick(view, Qt::RightButton, {}, QPoint(6, 40));
    };
    click(50);
    menu(view::ID_MENU_TOP);
    click(296);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(view, Qt::Key_Right);
    menu(view::ID_MENU_BOTTOM);
    click(100);
    menu(view::ID_MENU_OUT);

    const QString copy = dir.filePath(QStringLiteral("site/copy.pt"));
    answers.savePaths = {copy};
    QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(answers.messages.isEmpty()) << answers.details.join('|').toStdString();
    answers.openPaths = {copy};
    QTest::keyClick(frame.get(), Qt::Key_O, Qt::ControlModifier);
    Paint();

    // 10 µs at 4000 m/s with top 50, exposed 100, bottom 300: 5 m, 1 m above ground, 4 m deep.
    const data::FileData& r = Draw().CurData();
    EXPECT_EQ(Draw().FilePath(), copy);
    EXPECT_EQ(r.analysedFlag, 1);
    EXPECT_EQ(r.selectedChannel, 1);
    EXPECT_EQ(r.waveSpeed, 4000);
    EXPECT_EQ(r.topIndex, (std::array<std::int32_t, 3>{0, 50, 0}));
    EXPECT_EQ(r.exposedIndex, (std::array<std::int32_t, 3>{0, 100, 0}));
    EXPECT_EQ(r.bottomIndex, (std::array<std::int32_t, 3>{0, 300, 0}));
    EXPECT_EQ(r.totalLength[1], 5.0f);
    EXPECT_EQ(r.exposedLength[1], 1.0f);
    EXPECT_EQ(r.embeddedDepth[1], 4.0f);
    EXPECT_EQ(r.topTime[1], 500);
    EXPECT_EQ(r.bottomTime[1], 3000);
    EXPECT_EQ(view->State().topIndex, 50);
    EXPECT_EQ(view->State().embeddedDepth, 4.0f);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Draw().View(c)->State().penWidth, c == 1 ? 2 : 1) << "view " << c;

    // The copy carries the star in the browser; the source is still as the instrument wrote it.
    const browser::MyTreeModel* model = Tree().Tree()->Model();
    const auto marked = [&](const QString& name) {
        return model->FileIndex(model->FindFile(name)).data(browser::MarkedRole).toBool();
    };
    EXPECT_TRUE(marked(QStringLiteral("copy.pt")));
    EXPECT_FALSE(marked(QStringLiteral("a.pt")));
}

TEST_F(FrameTest, ContactOpensOnlyWebAddresses) {
    struct Case {
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {"https://www.example.org/contact", true},
        {"http://example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/", false},
        {"/usr/bin/xterm", false},
        {"https://", false},
    };
    for (const Case& c : cases) {
        answers.urls.clear();
        answers.messages.clear();
        settings->SetContactUrl(QString::fromUtf8(c.address));
        Trigger(ID_CONTACT);
        EXPECT_EQ(answers.urls.size(), c.opened ? 1 : 0) << c.address;
        EXPECT_EQ(answers.messages.size(), c.opened ? 0 : 1) << c.address;
    }
}

} // namespace
} // namespace tarvell::app::test
