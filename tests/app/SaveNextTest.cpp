#include "AppFixture.h"

#include <QFileInfo>

namespace tarvell::app::test {
namespace {

using tarvell::test::PtBuilder;

class SaveNextTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        for (const char* name : {"P1.pt", "P2.pt", "P3.pt"}) {
            PtBuilder b;
            b.fileText = name;
            b.topIndex = {10, 10, 10}; // 保存并下一个 writes analyses only
            b.bottomIndex = {300, 300, 300};
            paths << Write(QString::fromLatin1(name), b);
            bytes << Bytes(paths.back());
        }
        Open(paths[0]);
        ClickView(1, 50);
    }
    static QByteArray Bytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static data::FileData Read(const QString& path) {
        data::FileData record;
        EXPECT_TRUE(record.LoadFromFile(QFile::encodeName(path).toStdString()))
            << path.toStdString();
        return record;
    }
    // An analysis change made with a key: channel 1's full scale 100 mV smaller.
    void Change() {
        View(1).setFocus();
        QTest::keyClick(&View(1), Qt::Key_Up);
        Paint();
        ASSERT_TRUE(Draw().Modified());
    }
    void SaveNext(Qt::KeyboardModifiers keypad = {}) {
        QTest::keyClick(QApplication::focusWidget(), keypad ? Qt::Key_Enter : Qt::Key_Return,
                        Qt::ControlModifier | keypad);
        Paint();
    }
    QString OpenName() const { return QFileInfo(frame->Draw()->FilePath()).fileName(); }
    bool Starred(const QString& name) {
        browser::MyTreeModel* model = Tree().Tree()->Model();
        return model->FileIndex(model->FindFile(name)).data(browser::MarkedRole).toBool();
    }

    QStringList paths;
    QList<QByteArray> bytes;
};

// 是: each file itself takes its analysis and the next one opens; the folder is asked about once.
// The star and the title follow the save, the keys go to the selected view, and the last file
// of the list stays open after its own save.
TEST_F(SaveNextTest, AllowedFolderWritesEachFileItselfAndMovesOn) {
    answers.confirms = {true};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Change();
        SaveNext(i == 1 ? Qt::KeypadModifier : Qt::KeyboardModifiers());
        EXPECT_EQ(Read(paths[i]).channelAmplitude[1], 1600);
        EXPECT_EQ(Read(paths[i]).analysedFlag, 1);
        EXPECT_TRUE(Starred(QStringLiteral("P%1.pt").arg(i + 1)));
        EXPECT_EQ(OpenName(), QStringLiteral("P%1.pt").arg(std::min(i + 2, 3)));
        EXPECT_FALSE(frame->windowTitle().startsWith(u'*'));
        EXPECT_EQ(QApplication::focusWidget(), &View(1));
    }
    EXPECT_EQ(answers.confirmTexts.size(), 1);
    EXPECT_TRUE(answers.confirmTexts.value(0).contains(QStringLiteral("site")));
    EXPECT_TRUE(answers.saveSuggestions.isEmpty());
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.details.join('|').toStdString();
    EXPECT_FALSE(Draw().Modified()) << "the last file's save is marked in its history";
    // Only bytes 4..135 changed.
    const QByteArray saved = Bytes(paths[0]);
    ASSERT_EQ(saved.size(), bytes[0].size());
    EXPECT_EQ(saved.left(4), bytes[0].left(4));
    EXPECT_EQ(saved.mid(136), bytes[0].mid(136));

    // The answer belongs to its folder: another one is asked about again.
    QDir(dir.path()).mkpath(QStringLiteral("other"));
    const QString elsewhere = dir.filePath(QStringLiteral("other/Q1.pt"));
    PtBuilder marked;
    marked.topIndex = {10, 10, 10};
    marked.bottomIndex = {300, 300, 300};
    marked.WriteTo(QFile::encodeName(elsewhere).toStdString());
    Open(elsewhere);
    SaveNext(); // no answer left: 否, and the dialog cancelled
    EXPECT_EQ(answers.confirmTexts.size(), 2);
    EXPECT_TRUE(answers.confirmTexts.value(1).contains(QStringLiteral("other")));
}

// 否: the save dialog every time, no second question; a cancelled dialog writes nothing and
// stays on the file with its work unsaved.
TEST_F(SaveNextTest, RefusedFolderAsksWhereEveryTime) {
    answers.confirms = {false};
    const QString copy = dir.filePath(QStringLiteral("site/P1-copy.pt"));
    answers.savePaths = {copy};
    Change();
    SaveNext();
    EXPECT_EQ(answers.saveSuggestions, QStringList{paths[0]});
    EXPECT_EQ(Read(copy).channelAmplitude[1], 1600);
    EXPECT_EQ(Bytes(paths[0]), bytes[0]);
    EXPECT_EQ(OpenName(), QStringLiteral("P2.pt")) << "a save through the dialog still moves on";

    Change();
    SaveNext(); // no answer: the dialog is cancelled
    EXPECT_EQ(answers.saveSuggestions, (QStringList{paths[0], paths[1]}));
    EXPECT_EQ(Bytes(paths[1]), bytes[1]);
    EXPECT_EQ(OpenName(), QStringLiteral("P2.pt"));
    EXPECT_TRUE(Draw().Modified());
    EXPECT_EQ(answers.confirmTexts.size(), 1);
}

// A file deleted, moved or overwritten by another test while open: the whole record is in
// memory, so Ctrl+S and 保存并下一个 offer the save dialog and write it there, analysis patched
// in, every other byte as it was loaded; never into or from a file that has since taken its name.
TEST_F(SaveNextTest, AGoneFileIsSavedWholeFromMemoryThroughTheDialog) {
    answers.confirms = {true};
    const auto removeOutside = [this] { ASSERT_TRUE(QFile::remove(paths[0])); };
    const auto replaceOutside = [this] {
        PtBuilder other;
        other.fileText = "other";
        Write(QStringLiteral("P1.pt"), other);
    };
    const auto deleteAndReplace = [this] {
        Tree().m_strMenuPath = paths[0];
        Tree().OnMenuDelete();
        ASSERT_FALSE(QFileInfo::exists(paths[0]));
        PtBuilder other;
        other.fileText = "other";
        Write(QStringLiteral("P1.pt"), other);
    };
    struct Case {
        const char* how;
        std::function<void()> lose;
        std::function<void()> save;
        // A file that is gone is not asked about; one that is there is, and its write then
        // finds the other test in it.
        int folderQuestions = 0;
    };
    const Case cases[] = {
        {"removed, Ctrl+S", removeOutside,
         [this] {
             QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
             Paint();
         }},
        {"deleted in the list and replaced, Ctrl+Return", deleteAndReplace, [this] { SaveNext(); }},
        {"another test copied over it, Ctrl+Return", replaceOutside, [this] { SaveNext(); }, 1},
        {"another test copied over it, Ctrl+S", replaceOutside,
         [this] {
             QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
             Paint();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Open(paths[0]);
        Change();
        c.lose();
        const QByteArray there = Bytes(paths[0]);

        answers.saveSuggestions.clear();
        answers.confirmTexts.clear();
        c.save(); // cancelled: nothing written, nothing moves
        EXPECT_EQ(answers.saveSuggestions, QStringList{paths[0]});
        EXPECT_EQ(OpenName(), QStringLiteral("P1.pt"));
        EXPECT_TRUE(Draw().Modified());

        const QString rescued = dir.filePath(QStringLiteral("rescued.pt"));
        answers.savePaths = {rescued};
        c.save();
        const QByteArray saved = Bytes(rescued);
        ASSERT_EQ(saved.size(), bytes[0].size());
        EXPECT_EQ(saved.left(4), bytes[0].left(4));
        EXPECT_EQ(saved.mid(136), bytes[0].mid(136));
        const data::FileData record = Read(rescued);
        EXPECT_EQ(record.channelAmplitude[1], 1600);
        EXPECT_EQ(record.analysedFlag, 1);
        EXPECT_EQ(Bytes(paths[0]), there);
        EXPECT_TRUE(answers.messages.isEmpty()) << answers.details.join('|').toStdString();
        EXPECT_EQ(answers.confirmTexts.size(), c.folderQuestions) << "asked once per folder";

        ASSERT_TRUE(QFile::remove(rescued));
        QFile restore(paths[0]);
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
        restore.write(bytes[0]);
    }
}

} // namespace
} // namespace tarvell::app::test
