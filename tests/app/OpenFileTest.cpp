/*
 * Checks that opening a file brings everything that depends on it into step: the loaded record,
 * the tree, the recent list, the commands and the status bar, and that a refused file leaves the
 * open one in place. Files are written to the temporary `site` folder, opened by command, recent
 * entry, tree click or OpenDocumentFile, and the results read back from the frame. The fixture's
 * `answers` gathers the messages. A spy on the tree's model counts rebuilds, which tells a fresh
 * listing of the folder from a mere change of highlight.
 */
#include "AppFixture.h"

#include "app/MyRibbonBar.h"
#include "browserqt/MyTreeCtrl.h"

namespace tarvell::app::test {
namespace {

using tarvell::test::PtBuilder;

class OpenFileTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The spy needs the model in its constructor, so it can only be made once the base SetUp
        // has built the frame, hence the pointer. Its count starts at zero for each test.
        resets =
            std::make_unique<QSignalSpy>(Tree().Tree()->Model(), &QAbstractItemModel::modelReset);
    }
    std::unique_ptr<QSignalSpy> resets; // every rebuild of the tree resets its model
};

TEST_F(OpenFileTest, OpenCommandMakesTheFileCurrentAndShowsItsFolder) {
    PtBuilder file;
    file.projectText = "G15-K102";
    file.fileText = "P7";
    file.sampleCount = 1000;
    file.sampleInterval = 6;
    file.highPass = 10;
    file.lowPass = 5000;
    file.year = 2024, file.month = 5, file.day = 17;
    const QString path = Write(QStringLiteral("a.pt"), file);
    Write(QStringLiteral("b.pt"));

    Paint();
    // With no file the panes after the first end in a colon; a loaded file turns this into a
    // semicolon and the value. The first pane reads 2020 in both states and does not follow the
    // file's year, 2024.
    EXPECT_EQ(frame->StatusTexts(), (QStringList{"2020", "项目:", "文件:", "采样点数:", "采样间隔:",
                                                 "高通:", "低通:", "时间:"}));

    Open(path);
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join('|').toStdString();
    EXPECT_EQ(Draw().CurData().fileText, "P7");
    EXPECT_EQ(Draw().FilePath(), path);
    EXPECT_EQ(Draw().Folder(), dir.filePath(QStringLiteral("site")));
    EXPECT_EQ(frame->displayState.m_bFileLoaded, 1);
    EXPECT_EQ(settings->RecentFiles(), QStringList{path});
    EXPECT_EQ(Tree().m_strRootFolder, Draw().Folder());
    EXPECT_EQ(Tree().m_strSelectPath, path);
    EXPECT_GE(resets->count(), 1);
    EXPECT_EQ(Tree().Tree()->Model()->FileCount(), 2);
    EXPECT_TRUE(Enabled(ID_FILE_SAVE));
    EXPECT_TRUE(Enabled(ID_FILE_PRINT_SETUP));
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("a.pt")));
    EXPECT_EQ(frame->StatusTexts(),
              (QStringList{"2020", "项目;G15-K102", "文件;P7", "采样点数;1000", "采样间隔;6 us",
                           "高通;10 Hz", "低通;5000 Hz", "时间;2024-05-17"}));

    // The next open dialog starts in the open file's folder.
    Trigger(ID_FILE_OPEN);
    // The first entry is empty because no file was open when the first dialog was shown.
    EXPECT_EQ(answers.openFolders, (QStringList{QString(), Draw().Folder()}));
}

TEST_F(OpenFileTest, CancellingTheOpenDialogChangesNothing) {
    Trigger(ID_FILE_OPEN);
    EXPECT_TRUE(answers.messages.isEmpty());
    EXPECT_TRUE(Draw().FilePath().isEmpty());
    EXPECT_EQ(frame->displayState.m_bFileLoaded, 0);
    EXPECT_EQ(resets->count(), 0);
}

TEST_F(OpenFileTest, AFileThatFailsToLoadLeavesEverythingAsItWas) {
    PtBuilder badDate = Named("bad");
    badDate.month = 13;
    PtBuilder noSamples = Named("none");
    noSamples.sampleCount = 0;
    PtBuilder cut = Named("cut");
    cut.size = 3000;
    const QString good = Write(QStringLiteral("good.pt"), Named("good"));
    // Each path fails for a different reason: no content, month 13, a sample count of 0, a size of
    // 3000, and a file that was never written.
    const QString failing[] = {
        WriteEmpty(QStringLiteral("empty.pt")), Write(QStringLiteral("baddate.pt"), badDate),
        Write(QStringLiteral("nosamples.pt"), noSamples), Write(QStringLiteral("cut.pt"), cut),
        dir.filePath(QStringLiteral("site/missing.pt"))};
    Open(good);
    // Opening the good file rebuilds the tree, so the failures are measured against the count
    // after it and not against zero.
    const int resetsAfterGood = resets->count();

    for (const QString& path : failing) {
        answers.messages.clear();
        answers.details.clear();
        Open(path);
        EXPECT_EQ(answers.messages, QStringList{QStringLiteral("无法读取文件")})
            << path.toStdString();
        EXPECT_FALSE(answers.details.value(0).isEmpty()) << "the reason is shown";
        EXPECT_EQ(Draw().CurData().fileText, "good");
        EXPECT_EQ(Draw().FilePath(), good);
        EXPECT_EQ(settings->RecentFiles(), QStringList{good});
        EXPECT_EQ(resets->count(), resetsAfterGood);
    }

    // The same through the recent list's way of opening: nothing loaded, the entry is dropped.
    const QString bad = failing[1];
    // The entry is put in by hand, because a file that fails to open does not get into the list.
    // It exists on disk, unlike the deleted file in the recent-entry test.
    settings->AddRecentFile(bad);
    answers.messages.clear();
    frame->OnRecentFile(bad);
    EXPECT_EQ(answers.messages, QStringList{QStringLiteral("无法读取文件")});
    EXPECT_EQ(Draw().FilePath(), good);
    EXPECT_EQ(settings->RecentFiles(), QStringList{good});
}

TEST_F(OpenFileTest, FirstOpenThatFailsKeepsSaveDisabled) {
    Open(WriteEmpty(QStringLiteral("empty.pt")));
    EXPECT_EQ(frame->displayState.m_bFileLoaded, 0);
    EXPECT_FALSE(Enabled(ID_FILE_SAVE));
    Paint();
    EXPECT_EQ(frame->StatusTexts().at(2), QStringLiteral("文件:"));
}

TEST_F(OpenFileTest, OpenDocumentFileLoadsAndPutsTheFileInTheRecentList) {
    const QString path = Write(QStringLiteral("a.pt"), Named("A"));
    EXPECT_TRUE(frame->OpenDocumentFile(path));
    EXPECT_EQ(Draw().CurData().fileText, "A");
    EXPECT_EQ(frame->displayState.m_bFileLoaded, 1);
    EXPECT_EQ(settings->RecentFiles(), QStringList{path});
    EXPECT_GE(resets->count(), 1);
    EXPECT_EQ(Tree().m_strSelectPath, path);

    // A missing path gets its own message here, while the open command reports site/missing.pt as
    // unreadable.
    EXPECT_FALSE(frame->OpenDocumentFile(dir.filePath(QStringLiteral("site/gone.pt"))));
    EXPECT_EQ(answers.messages, QStringList{QStringLiteral("文件不存在！")});
    EXPECT_EQ(Draw().FilePath(), path);
}

TEST_F(OpenFileTest, RecentEntryOfADeletedFileIsDroppedWhenChosen) {
    const QString kept = Write(QStringLiteral("kept.pt"));
    const QString gone = Write(QStringLiteral("gone.pt"));
    Open(kept);
    Open(gone);
    ASSERT_EQ(settings->RecentFiles(), (QStringList{gone, kept}));
    QFile::remove(gone);

    const QList<QAction*> entries = frame->RibbonBar()->RecentActions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->data().toString(), gone);
    entries[0]->trigger();
    EXPECT_EQ(answers.messages, QStringList{QStringLiteral("文件不存在！")});
    EXPECT_EQ(settings->RecentFiles(), QStringList{kept});
    // The actions are fetched again, as `entries` was taken before the entry was dropped.
    ASSERT_EQ(frame->RibbonBar()->RecentActions().size(), 1);

    // Choosing a live entry opens it and keeps it in the list; the keys go to the first view,
    // now selected, as after 打开.
    Tree().Tree()->setFocus();
    frame->RibbonBar()->RecentActions()[0]->trigger();
    EXPECT_EQ(Draw().FilePath(), kept);
    EXPECT_EQ(settings->RecentFiles(), QStringList{kept});
    EXPECT_EQ(QApplication::focusWidget(), &View(0));
    EXPECT_EQ(Draw().SelectedView(), 0);
}

TEST_F(OpenFileTest, RecentListHoldsTheFiveLatestMostRecentFirst) {
    QStringList opened;
    for (int i = 1; i <= 7; ++i) {
        opened.prepend(Write(QStringLiteral("P%1.pt").arg(i)));
        Open(opened.first());
    }
    // `opened` holds P7 down to P1, so index 3 is P4. The list before this was P7, P6, P5, P4, P3;
    // opening P4 again gives P4, P7, P6, P5, P3, and P2 and P1 stay out.
    Open(opened[3]); // opened again: moves to the top, no duplicate
    const QStringList expected{opened[3], opened[0], opened[1], opened[2], opened[4]};
    EXPECT_EQ(settings->RecentFiles(), expected);
    EXPECT_EQ(frame->RibbonBar()->RecentActions().size(), 5);
    // A second AppSettings on the same ini file must give the same list, so the order is stored
    // and not just held by the frame.
    EXPECT_EQ(AppSettings(dir.filePath(QStringLiteral("settings.ini"))).RecentFiles(), expected);
}

TEST_F(OpenFileTest, ClickInTheTreeLoadsWithoutRebuildingIt) {
    const QString a = Write(QStringLiteral("a.pt"), Named("A"));
    PtBuilder broken = Named("broken");
    broken.day = 0;
    Write(QStringLiteral("b.pt"), Named("B"));
    Write(QStringLiteral("c.pt"), broken);
    Open(a);
    const int resetsAfterOpen = resets->count();
    browser::MyTreeCtrl* tree = Tree().Tree();

    auto clickLabel = [&](const QString& name) {
        const int row = tree->Model()->FindFile(name);
        ASSERT_GE(row, 0);
        const QRect label = tree->LabelRect(tree->Model()->FileIndex(row));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, label.center());
        Paint();
    };

    clickLabel(QStringLiteral("b.pt"));
    const QString b = dir.filePath(QStringLiteral("site/b.pt"));
    EXPECT_EQ(Draw().CurData().fileText, "B");
    EXPECT_EQ(Draw().FilePath(), b);
    EXPECT_EQ(Tree().m_strSelectPath, b);
    // The tree already lists this folder, so the click must not reset the model; only the selected
    // path moves.
    EXPECT_EQ(resets->count(), resetsAfterOpen);
    EXPECT_EQ(settings->RecentFiles(), (QStringList{b, a}));
    EXPECT_EQ(frame->StatusTexts().at(2), QStringLiteral("文件;B"));

    // A file the reader refuses: the open file stays, and so does the tree's choice.
    clickLabel(QStringLiteral("c.pt"));
    EXPECT_EQ(answers.messages, QStringList{QStringLiteral("无法读取文件")});
    EXPECT_EQ(Draw().FilePath(), b);
    EXPECT_EQ(Tree().m_strSelectPath, b);
    // The highlight is read from the tree itself, since the click landed on c.pt and it has to be
    // on b.pt afterwards.
    EXPECT_EQ(tree->currentIndex().data().toString(), QStringLiteral("b.pt"));
    EXPECT_EQ(settings->RecentFiles(), (QStringList{b, a}));
}

} // namespace
} // namespace tarvell::app::test
