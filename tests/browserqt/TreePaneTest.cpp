/*
 * Drives a folder tree widget with Qt mouse, key and context menu events and checks the rows,
 * signals and file changes that follow; the rename dialog and the dock holding the tree are tested
 * after it. The TreePane fixture replaces the view's prompt callbacks with lambdas that record
 * what they are given and return scripted answers, so no modal window waits for a user. A tree
 * test creates its files, calls Open to list them, sets the scripted answers and then clicks at
 * points taken from the label rectangles. The delete tests also depend on XDG_DATA_HOME, which
 * decides where the trash lies.
 */
#include "browserqt/MyLeftPane.h"
#include "browserqt/MyLeftTreeView.h"
#include "browserqt/ReNameDlg.h"
#include "data/TextCodec.h"

#include "TestFolder.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace tarvell::browser {
namespace {

using test::TestFolder;
namespace fs = std::filesystem;

// The star's fill colour, as painted.
bool IsStarPixel(QRgb p) {
    // The range leaves room for blended edges: (255, 170, 0) passes, white fails on green and
    // blue, and black text fails on red.
    return qRed(p) > 200 && qGreen(p) > 140 && qGreen(p) < 210 && qBlue(p) < 90;
}

// Searches all descendants and returns the first button whose text matches exactly, or null.
// Callers pass the result straight to a click, so the text must be the button's full text,
// including any "&" of a shortcut.
QPushButton* Button(QWidget& parent, const QString& text) {
    for (QPushButton* b : parent.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A tree pane on a folder of its own, with every prompt answered by the test.
class TreePane : public ::testing::Test {
protected:
    // The lambdas capture the fixture, which owns the view, so they stay valid for as long as the
    // view can call them.
    void SetUp() override {
        view.m_prompts.message = [this](QWidget*, const QString& text) { messages << text; };
        // answerYes is read when the question comes, so a test can change its answer between two
        // clicks.
        view.m_prompts.confirm = [this](QWidget*, const QString& text) {
            questions << text;
            return answerYes;
        };
        // Stands in for the popup: it notes each entry's text and state, then returns the entry
        // named by choose if it is enabled. With choose left empty no labelled entry matches, and
        // null comes back as from a dismissed menu.
        view.m_prompts.menu = [this](QMenu& menu, const QPoint&) -> QAction* {
            QAction* chosen = nullptr;
            menuShown = true;
            // The two lists grow with every menu shown; a test that compares them after a second
            // menu has to clear them first.
            for (QAction* action : menu.actions()) {
                menuTexts << action->text();
                menuEnabled << action->isEnabled();
                if (action->text() == choose && action->isEnabled())
                    chosen = action;
            }
            return chosen;
        };
        // The cast holds only while the rename dialog is the one dialog that goes through this
        // callback. With no driver set the dialog counts as cancelled.
        view.m_prompts.exec = [this](QDialog& dialog) {
            return renameDriver ? renameDriver(static_cast<ReNameDlg&>(dialog))
                                : int(QDialog::Rejected);
        };
        // A fixed size and a shown widget, because the tests read label rectangles, scroll ranges
        // and painted pixels from the laid-out viewport.
        view.resize(320, 400);
        view.show();
    }

    QString Folder() const { return QString::fromStdString(dir.Path().string()); }
    QString PathOf(const char* name) const { return Folder() + u'/' + QString::fromUtf8(name); }
    MyTreeCtrl* Tree() { return view.Tree(); }
    MyTreeModel* Model() { return view.Tree()->Model(); }

    // What the open sequence does: point the tree at the folder and the file, then rebuild.
    void Open(const char* name) {
        view.m_strRootFolder = Folder();
        // The named file need not exist: one test opens a name in an empty folder.
        view.m_strSelectPath = PathOf(name);
        view.RefreshTree();
        // Lets queued events run first, so that geometry read after Open belongs to the new rows.
        QCoreApplication::processEvents();
    }

    // Texts in row order, so one comparison checks both which files are listed and how they are
    // sorted.
    QStringList Labels() {
        QStringList labels;
        for (int row = 0; row < Model()->FileCount(); ++row)
            labels << Model()->FileIndex(row).data().toString();
        return labels;
    }

    // Looks the row up afresh on each call; a model index must not be kept across a rebuild of the
    // tree.
    QModelIndex File(const char* name) {
        return Model()->FileIndex(Model()->FindFile(QString::fromUtf8(name)));
    }

    // Sent to the viewport, since item rectangles are in its coordinates and not in those of the
    // tree's frame.
    void LeftClick(const QPoint& pos) {
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, pos);
    }

    // Sends the context menu event itself, with the point in viewport and in global coordinates.
    // sendEvent delivers before it returns, so the menu callback's records can be checked on the
    // next line.
    void RightClick(const QPoint& pos) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos,
                                Tree()->viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(Tree()->viewport(), &event);
    }

    // Declared before the view, so the view is destroyed first and the folder is removed after it.
    TestFolder dir;
    MyLeftTreeView view;
    QStringList messages;
    QStringList questions;
    bool answerYes = false;
    bool menuShown = false;
    QStringList menuTexts;
    QList<bool> menuEnabled;
    QString choose;
    // Takes the place of the dialog's modal loop: it works the dialog's widgets and returns the
    // result code that exec would have returned.
    std::function<int(ReNameDlg&)> renameDriver;
};

// Natural order compares digits as numbers and ignores case here: p1, P2, P10, where byte order
// would give P10, P2, p1. The text file carries the mark too but is not listed.
TEST_F(TreePane, FillListsTheFolderInNaturalOrderWithTheStarAfterMarkedLabelsOnly) {
    dir.AddPt("P10.pt");
    dir.AddPt("P2.pt", 1);
    dir.AddPt("p1.pt");
    dir.AddPt("notes.txt", 1);
    Open("P10.pt");

    const QModelIndex root = Model()->RootIndex();
    EXPECT_EQ(root.data().toString(), QString::fromStdString(dir.Path().filename().string()));
    EXPECT_TRUE(Tree()->isExpanded(root));
    EXPECT_EQ(Labels(), (QStringList{"p1.pt", "P2.pt", "P10.pt"}));
    EXPECT_EQ(view.m_strListFolder, Folder());
    EXPECT_EQ(Tree()->currentIndex(), File("P10.pt"));
    EXPECT_TRUE(Tree()->selectionModel()->isSelected(File("P10.pt")));
    EXPECT_EQ(view.focusWidget(), Tree());

    const QImage image = Tree()->viewport()->grab().toImage();
    for (const char* name : {"p1.pt", "P2.pt", "P10.pt"}) {
        const QRect label = Tree()->LabelRect(File(name));
        // An empty rectangle would leave the scan below nothing to visit, and the files without a
        // star would pass unchecked.
        ASSERT_FALSE(label.isEmpty()) << name;
        int starPixels = 0;
        // Starts past the last column, so the first star pixel found always lowers it.
        int firstX = image.width();
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x < image.width(); ++x)
                if (IsStarPixel(image.pixel(x, y))) {
                    ++starPixels;
                    firstX = std::min(firstX, x);
                }
        if (std::string(name) == "P2.pt") {
            EXPECT_GT(starPixels, 20) << name;
            // QRect::right() is the last column inside the rectangle. With a label ending at
            // column 80, the star may begin at 81 to 86.
            EXPECT_GT(firstX, label.right()) << "the star starts after the label";
            EXPECT_LE(firstX, label.right() + 6) << "and right after it";
        } else {
            EXPECT_EQ(starPixels, 0) << name;
        }
    }
}

// In a pane 120 pixels wide the column has to grow past the viewport, which brings up the scroll
// range, and the star must still end inside the column.
TEST_F(TreePane, LongNamesScrollRatherThanClipTheStar) {
    dir.AddPt("a.pt");
    dir.AddPt("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW.pt", 1);
    view.resize(120, 200);
    Open("a.pt");

    const QModelIndex wide = File("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW.pt");
    EXPECT_LT(Tree()->MarkRect(wide).right(), Tree()->columnWidth(0));
    EXPECT_GT(Tree()->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(Tree()->columnWidth(0), Tree()->viewport()->width());
}

// An existing folder without files still gets its root row, while an empty folder path leaves the
// model with no root at all.
TEST_F(TreePane, EmptyOrUnlistedFolderGivesTheRootAlone) {
    Open("a.pt");
    EXPECT_TRUE(Model()->HasRoot());
    EXPECT_EQ(Model()->FileCount(), 0);

    view.m_strRootFolder.clear();
    view.RefreshTree();
    EXPECT_FALSE(Model()->HasRoot());
}

// Measures where the text of b.pt is painted, then tries every near miss before the one click that
// counts. The row measured is not the open file's, so no selection highlight changes its colours.
TEST_F(TreePane, OnlyAClickOnAFileLabelOpensTheFile) {
    dir.AddPt("a.pt");
    dir.AddPt("b.pt");
    Open("a.pt");
    QSignalSpy clicked(&view, &MyLeftTreeView::fileClicked);

    const QModelIndex b = File("b.pt");
    const QRect label = Tree()->LabelRect(b);
    // The label is where its text is painted: the dark pixels of the row right of the icon.
    const QImage image = Tree()->viewport()->grab().toImage();
    const QRect row = Tree()->visualRect(b);
    const int iconWidth = Tree()->style()->pixelMetric(QStyle::PM_SmallIconSize);
    // A null rectangle united with another gives that other one, so ink grows from nothing to the
    // bounding box of the dark pixels.
    QRect ink;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left() + iconWidth + 4; x <= row.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(label.contains(ink)) << "text outside the label";
    EXPECT_LE(ink.left() - label.left(), 6);
    EXPECT_LE(label.right() - ink.right(), 6);
    const QPoint icon(ink.left() - 12, ink.center().y());
    const QPoint beside(ink.right() + 30, ink.center().y());
    // Both points must still hit the row of b.pt, or the clicks below would prove nothing about
    // the label.
    ASSERT_EQ(Tree()->indexAt(icon), b);
    ASSERT_EQ(Tree()->indexAt(beside), b);

    struct Case {
        const char* where;
        QPoint pos;
    };
    for (const Case& c : {Case{"icon", icon}, Case{"beside the label", beside},
                          Case{"root label", Tree()->LabelRect(Model()->RootIndex()).center()}}) {
        LeftClick(c.pos);
        EXPECT_EQ(clicked.count(), 0) << c.where;
    }
    // Moving the current row with the keys must neither send the signal nor change the selected
    // path.
    QTest::keyClick(Tree(), Qt::Key_Down);
    QTest::keyClick(Tree(), Qt::Key_Up);
    EXPECT_EQ(clicked.count(), 0) << "keyboard selection";
    EXPECT_EQ(view.m_strSelectPath, PathOf("a.pt"));

    // A press on the label counts only when released on it too.
    for (const QPoint& release : {beside, Tree()->LabelRect(File("a.pt")).center()}) {
        // The press is on b.pt's label each time; the release is once on the same row beside the
        // label and once on the label of another file.
        QTest::mousePress(Tree()->viewport(), Qt::LeftButton, {}, ink.center());
        QTest::mouseRelease(Tree()->viewport(), Qt::LeftButton, {}, release);
        EXPECT_EQ(clicked.count(), 0) << "released at " << release.x() << "," << release.y();
    }

    LeftClick(ink.center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), PathOf("b.pt"));
    EXPECT_EQ(view.m_strSelectPath, PathOf("b.pt"));
    EXPECT_EQ(Model()->FileCount(), 2) << "the tree is not rebuilt";
    EXPECT_TRUE(messages.isEmpty());
}

// Whether a file can be read is for the one who opens it to say, with the reason, the same way
// for every way of opening; the tree hands every file click over.
TEST_F(TreePane, ClickOnAFileThatCannotBeReadIsHandedOverToo) {
    dir.AddPt("a.pt");
    dir.AddPt("empty.pt", 0, 0);
    const std::string gone = dir.AddPt("gone.pt");
    Open("a.pt");
    // Removed after the listing, so its row is still there to be clicked.
    fs::remove(gone);
    QSignalSpy clicked(&view, &MyLeftTreeView::fileClicked);

    for (const char* name : {"empty.pt", "gone.pt"}) {
        LeftClick(Tree()->LabelRect(File(name)).center());
        ASSERT_EQ(clicked.count(), 1) << name;
        // takeFirst empties the spy again, which lets the next round expect a count of 1.
        EXPECT_EQ(clicked.takeFirst().at(0).toString(), PathOf(name));
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(TreePane, RightClickOnALabelShowsTheMenu) {
    dir.AddPt("a.pt");
    Open("a.pt");
    const QModelIndex root = Model()->RootIndex();

    RightClick(Tree()->LabelRect(root).center());
    ASSERT_TRUE(menuShown);
    EXPECT_EQ(menuTexts, (QStringList{"删除", "重命名"}));
    EXPECT_EQ(menuEnabled, (QList<bool>{false, false})) << "the root is the folder, not a file";
    // The menu path is the listed folder joined with the clicked label. The root's label is the
    // folder's own name, so for /t/x it is /t/x/x.
    EXPECT_EQ(view.m_strMenuPath, JoinPath(Folder(), root.data().toString()));
    EXPECT_EQ(Tree()->currentIndex(), root);

    // The recorders only append, so they are reset before the next right click.
    menuShown = false;
    menuTexts.clear();
    menuEnabled.clear();
    const QRect label = Tree()->LabelRect(File("a.pt"));
    RightClick({label.right() + 30, label.center().y()});
    EXPECT_FALSE(menuShown) << "beside the label";

    RightClick(label.center());
    ASSERT_TRUE(menuShown);
    EXPECT_EQ(menuEnabled, (QList<bool>{true, true}));
    EXPECT_EQ(view.m_strMenuPath, PathOf("a.pt"));
}

TEST_F(TreePane, DeleteMovesTheFileToTheTrashWithoutAQuestion) {
    dir.AddPt("a.pt");
    const std::string b = dir.AddPt("b.pt", 1);
    Open("b.pt");
    QSignalSpy deleted(&view, &MyLeftTreeView::fileDeleted);
    QSignalSpy noted(&view, &MyLeftTreeView::deleteNoted);

    choose = "删除";
    RightClick(Tree()->LabelRect(File("b.pt")).center());

    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(fs::exists(b));
    // The home trash keeps contents under Trash/files. All tests of a run share it, so another
    // test that trashes a b.pt could end up competing for this name.
    const fs::path trashed = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files" / "b.pt";
    EXPECT_EQ(TestFolder::Read(trashed.string()).size(), 7168u) << "recoverable from the trash";
    EXPECT_EQ(Labels(), QStringList{"a.pt"});
    EXPECT_EQ(deleted.count(), 1);
    ASSERT_EQ(noted.count(), 1);
    EXPECT_EQ(noted.at(0).at(0).toString(), QStringLiteral("已移到回收站：b.pt"));
    EXPECT_EQ(view.m_strSelectPath, PathOf("b.pt")) << "the open file stays as it is";
}

TEST_F(TreePane, DeleteWithoutATrashAsksBeforeDeletingForGood) {
    dir.AddPt("a.pt");
    const std::string b = dir.AddPt("b.pt");
    Open("a.pt");
    // A plain file where the trash's parent folder should be: no trash can be made.
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    // The name has no .pt ending, so the file does not turn up in the labels when the tree is
    // rebuilt.
    const std::string blocker = dir.AddPt("blocker", 0, 1);
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(blocker));
    choose = "删除";
    QSignalSpy noted(&view, &MyLeftTreeView::deleteNoted);

    answerYes = false;
    RightClick(Tree()->LabelRect(File("b.pt")).center());
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(noted.count(), 0);
    EXPECT_TRUE(fs::exists(b)) << "answered no";
    EXPECT_EQ(Labels(), (QStringList{"a.pt", "b.pt"}));

    // The same click again, now confirmed. The question list keeps the first question, hence the
    // count of 2 below.
    answerYes = true;
    RightClick(Tree()->LabelRect(File("b.pt")).center());
    // The variable belongs to the whole process. It is restored before the ASSERT below, which
    // could leave the test early and pass the blocked trash on to later tests.
    qputenv("XDG_DATA_HOME", savedDataHome);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(Labels(), QStringList{"a.pt"});
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_EQ(noted.count(), 1);
    EXPECT_EQ(noted.at(0).at(0).toString(), QStringLiteral("已永久删除：b.pt"));
}

TEST_F(TreePane, FailedDeleteReportsAndKeepsTheTree) {
    dir.AddPt("a.pt");
    const std::string b = dir.AddPt("b.pt");
    Open("a.pt");
    // The file goes behind the tree's back, so its row can still be clicked but nothing is left to
    // delete.
    fs::remove(b);
    choose = "删除";

    RightClick(Tree()->LabelRect(File("b.pt")).center());
    ASSERT_EQ(messages.size(), 1);
    // Only the start is compared; the reason after the colon is left open.
    EXPECT_TRUE(messages[0].startsWith("无法删除文件“b.pt”：")) << messages[0].toStdString();
    EXPECT_TRUE(questions.isEmpty());
    // No rebuild follows a failed delete, so the row of the vanished file remains.
    EXPECT_EQ(Labels(), (QStringList{"a.pt", "b.pt"}));
}

TEST_F(TreePane, RenameThroughTheMenuRenamesAndRebuilds) {
    const std::string a = dir.AddPt("a.pt", 1);
    dir.AddPt("c.pt");
    Open("c.pt");
    QSignalSpy renamed(&view, &MyLeftTreeView::fileRenamed);
    choose = "重命名";
    // Types a bare "b"; the dialog adds the extension, so a.pt becomes b.pt.
    renameDriver = [](ReNameDlg& dialog) {
        dialog.show();
        QTest::keyClicks(dialog.Edit(), "b");
        QTest::mouseClick(Button(dialog, "确定"), Qt::LeftButton);
        return dialog.result();
    };

    RightClick(Tree()->LabelRect(File("a.pt")).center());

    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(TestFolder::Read(dir / "b.pt").size(), 7168u);
    EXPECT_EQ(Labels(), (QStringList{"b.pt", "c.pt"}));
    // The mark comes from the file's content, so it must survive the change of name.
    EXPECT_TRUE(File("b.pt").data(MarkedRole).toBool());
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_EQ(renamed.at(0).at(0).toString(), PathOf("a.pt"));
    EXPECT_EQ(renamed.at(0).at(1).toString(), PathOf("b.pt"));
    EXPECT_TRUE(messages.isEmpty());
}

// Files copied from a Chinese Windows machine carry GBK names: the tree shows them through the
// code page and opens, renames and deletes them by the bytes the folder listing gave.
TEST_F(TreePane, NamesInGbkAreShownDecodedAndHandledByTheirBytes) {
    const std::string test = "\xB2\xE2\xCA\xD4.pt";   // "测试.pt" in GBK
    const std::string second = "\xB5\xDA\xB6\xFE.pt"; // "第二.pt"
    dir.AddPt("P1.pt");
    dir.AddPt(test, 1);
    dir.AddPt(second);
    Open("P1.pt");
    // Decodes the raw bytes the way the tree shows them and searches by that text. File() would
    // not do, as it takes its argument for UTF-8.
    const auto item = [&](const std::string& bytes) {
        return Model()->FileIndex(
            Model()->FindFile(QString::fromStdU16String(data::LocalNameToUtf16(bytes))));
    };
    ASSERT_TRUE(item(test).isValid());
    EXPECT_EQ(Labels(), (QStringList{"P1.pt", "测试.pt", "第二.pt"}));
    EXPECT_TRUE(item(test).data(MarkedRole).toBool());
    const QStringList listed = view.ListedFileNames();
    ASSERT_EQ(listed.size(), 3);
    // The decoded name has to encode back to the very bytes on disk, or the file could not be
    // opened by it.
    EXPECT_EQ(data::LocalNameFromUtf16(listed[1].toStdU16String()), test);

    QSignalSpy clicked(&view, &MyLeftTreeView::fileClicked);
    LeftClick(Tree()->LabelRect(item(test)).center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(data::LocalNameFromUtf16(clicked.at(0).at(0).toString().toStdU16String()),
              dir / test);

    choose = "重命名";
    renameDriver = [](ReNameDlg& dialog) {
        dialog.show();
        // The characters are committed as an input method would deliver them, since keyClicks
        // types only single Latin characters.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("改名"));
        QApplication::sendEvent(dialog.Edit(), &commit);
        QTest::mouseClick(Button(dialog, "确定"), Qt::LeftButton);
        return dialog.result();
    };
    RightClick(Tree()->LabelRect(item(test)).center());
    EXPECT_FALSE(fs::exists(dir / test));
    EXPECT_EQ(TestFolder::Read(dir / "改名.pt").size(), 7168u) << "the new name is UTF-8";
    // Not code point order: 改 (U+6539) comes after 第 (U+7B2C), as it does in GBK and in pinyin.
    EXPECT_EQ(Labels(), (QStringList{"P1.pt", "第二.pt", "改名.pt"}));

    // The desktop trash takes only names it can spell; this one is deleted once confirmed.
    choose = "删除";
    answerYes = true;
    RightClick(Tree()->LabelRect(item(second)).center());
    EXPECT_FALSE(fs::exists(dir / second));
    EXPECT_EQ(Labels(), (QStringList{"P1.pt", "改名.pt"}));
    // One question in the whole test, so the rename before it asked none.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("“第二.pt”")) << questions[0].toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST(ReNameDlgTest, RefusesBadOrTakenNamesAndStaysOpen) {
    TestFolder dir;
    const std::string a = dir.AddPt("a.pt", 1);
    const std::string b = dir.AddPt("b.pt", 0, 100);
    QStringList messages;
    BrowserPrompts prompts;
    prompts.message = [&](QWidget*, const QString& text) { messages << text; };

    struct Case {
        const char* typed;
        const char* says;
    };
    // Each entry pairs a typed name with a part of the message it must bring. "../x" is reported
    // for its leading dot and not for its slash, and "b" collides because it is completed to
    // "b.pt".
    const Case cases[] = {
        {"", "请输入文件名"}, {".", "“.”开头"},     {"..", "“.”开头"},         {"../x", "“.”开头"},
        {"x/y", "“/”"},       {"a\tb", "控制字符"}, {"b", "文件“b.pt”已存在"},
    };
    for (const Case& c : cases) {
        messages.clear();
        ReNameDlg dialog(nullptr, QString::fromStdString(a), prompts);
        dialog.show();
        // Set directly, since a typed tab would move the focus instead of entering the text.
        dialog.Edit()->setText(QString::fromUtf8(c.typed));
        QTest::mouseClick(Button(dialog, "确定"), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible()) << c.typed;
        ASSERT_EQ(messages.size(), 1) << c.typed;
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.says))) << messages[0].toStdString();
        EXPECT_TRUE(dialog.NewPath().isEmpty());
    }
    // The two files have different sizes, so one overwriting the other would show, and the count
    // of 2 shows that no extra file was made.
    EXPECT_EQ(TestFolder::Read(a).size(), 7168u);
    EXPECT_EQ(TestFolder::Read(b).size(), 100u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST(ReNameDlgTest, TakesAtMostTenCharactersAndAppendsTheExtensionOnce) {
    TestFolder dir;
    const std::string a = dir.AddPt("a.pt");
    BrowserPrompts prompts;
    prompts.message = [](QWidget*, const QString& text) { ADD_FAILURE() << text.toStdString(); };

    ReNameDlg dialog(nullptr, QString::fromStdString(a), prompts);
    dialog.show();
    // Eleven letters are typed and the last one is dropped.
    QTest::keyClicks(dialog.Edit(), "abcdefghijk");
    EXPECT_EQ(dialog.Edit()->text(), "abcdefghij");

    // A typed extension is kept as it is: the result is c.pt and not c.pt.pt.
    dialog.Edit()->setText("c.pt");
    QTest::mouseClick(Button(dialog, "确定"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.NewPath(), QString::fromStdString(dir / "c.pt"));
    // The dialog renames the file on disk itself when it accepts; nothing in this test does it
    // afterwards.
    EXPECT_TRUE(fs::exists(dir / "c.pt"));
    EXPECT_FALSE(fs::exists(a));
}

// With no dock features set, the user can neither close, move nor float the pane.
TEST(MyLeftPaneTest, IsAFixedLeftDockHostingTheTree) {
    MyLeftPane pane;
    EXPECT_EQ(pane.windowTitle(), "文件列表");
    EXPECT_EQ(pane.features(), QDockWidget::NoDockWidgetFeatures);
    EXPECT_EQ(pane.allowedAreas(), Qt::LeftDockWidgetArea);
    ASSERT_NE(pane.m_pTreeView, nullptr);
    EXPECT_EQ(pane.widget(), pane.m_pTreeView);
}

} // namespace
} // namespace tarvell::browser
