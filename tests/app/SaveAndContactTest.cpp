#include "AppFixture.h"

#include "view/MyView.h"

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

    answers.messages.clear();
    QFile::remove(source);
    answers.savePaths = {dir.filePath(QStringLiteral("site/y.pt"))};
    Trigger(ID_FILE_SAVE);
    EXPECT_EQ(answers.messages, QStringList{QStringLiteral("无法读取文件")});
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("site/y.pt"))));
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
