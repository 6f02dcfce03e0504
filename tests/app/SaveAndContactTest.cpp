#include "AppFixture.h"

#include "browser/MyTreeCtrl.h"
#include "browser/ReNameDlg.h"
#include "view/MyView.h"

#include <QLineEdit>
#include <QStatusBar>

#include <QFileInfo>

namespace tarvell::app::test {
namespace {

class SaveTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        source = Write(QStringLiteral("a.pt"));
        Open(source);
        resets =
            std::make_unique<QSignalSpy>(Tree().Tree()->Model(), &QAbstractItemModel::modelReset);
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

TEST_F(SaveTest, FailuresAreReportedAndTheTreeIsRebuiltAnyway) {
    answers.savePaths = {dir.filePath(QStringLiteral("no-such-folder/x.pt"))};
    Trigger(ID_FILE_SAVE);
    EXPECT_EQ(answers.messages, QStringList{QStringLiteral("无法创建文件")});
    EXPECT_FALSE(answers.details.value(0).isEmpty());
    EXPECT_GE(resets->count(), 1);

    // The copy needs the file on disk: without it the save says so before asking for a name.
    answers.messages.clear();
    answers.saveSuggestions.clear();
    QFile::remove(source);
    Trigger(ID_FILE_SAVE);
    EXPECT_EQ(answers.messages,
              QStringList{QStringLiteral("文件“a.pt”已被删除或移走，无法保存分析结果。")});
    EXPECT_TRUE(answers.saveSuggestions.isEmpty());
}

// Renaming or deleting the open file in the browser: later saves use the file under its new
// name, and never a different file that has taken the deleted one's name.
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
    EXPECT_EQ(Draw().m_strFilePath, renamed);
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

    // Deleted, then another measurement renamed to the same name: the save refuses.
    tree.m_strMenuPath = renamed;
    tree.OnMenuDelete();
    ASSERT_FALSE(QFileInfo::exists(renamed));
    EXPECT_TRUE(settings->RecentFiles().isEmpty());
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("已移到回收站：b.pt"));
    renameTo(Write(QStringLiteral("other.pt")), QStringLiteral("b"));
    ASSERT_TRUE(QFileInfo::exists(renamed));
    answers.saveSuggestions.clear();
    Trigger(ID_FILE_SAVE);
    EXPECT_EQ(answers.messages,
              QStringList{QStringLiteral("文件“b.pt”已被删除或移走，无法保存分析结果。")});
    EXPECT_TRUE(answers.saveSuggestions.isEmpty());
    EXPECT_EQ(Read(renamed).channelAmplitude[2], 1700);

    // The refusal belonged to the deleted file: once another file is open, saving works again.
    Open(Write(QStringLiteral("c.pt")));
    Draw().View(0)->State().amplitudeFullScale = 555;
    answers.messages.clear();
    answers.savePaths = {dir.filePath(QStringLiteral("site/c-copy.pt"))};
    Trigger(ID_FILE_SAVE);
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join('|').toStdString();
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("site/c-copy.pt"))).channelAmplitude[0], 555);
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
