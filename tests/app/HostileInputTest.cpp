// The program fed what a careless or hostile folder could hold: names from a Chinese Windows
// machine, a listed file swapped for a pipe, strings that look like markup, a code page setting
// that would put zero bytes into text.
#include "AppFixture.h"

#include "app/CTarvellApp.h"
#include "browserqt/BrowserPrompts.h"
#include "browserqt/MyTreeCtrl.h"
#include "data/RegularFile.h"
#include "data/TextCodec.h"
#include "printing/PrintSetDlg.h"
#include "support/SuggestRecords.h"

#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvell::app::test {
namespace {

using tarvell::test::PtBuilder;

// "测试.pt" in GBK, as files copied from a Chinese Windows machine are named.
const std::string kGbkName = "\xB2\xE2\xCA\xD4.pt";

QString Carried(const std::string& bytes) {
    return QString::fromStdU16String(data::LocalNameToUtf16(bytes));
}

// Clicks the label of the listed file `name` (as the listing gave it), as a user does.
void ClickListed(browser::MyLeftTreeView& view, const QString& name) {
    browser::MyTreeCtrl* tree = view.Tree();
    const QModelIndex index = tree->Model()->FileIndex(tree->Model()->FindFile(name));
    ASSERT_TRUE(index.isValid()) << name.toStdString();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->LabelRect(index).center());
}

TEST_F(FrameTest, FileNamedInGbkOpensFromTheTreeAndItsAnalysisAndPictureAreSaved) {
    PtBuilder gbk;
    gbk.fileText = "GBK";
    const std::string site = QFile::encodeName(dir.filePath(QStringLiteral("site"))).toStdString();
    gbk.WriteTo(site + "/" + kGbkName);
    Open(Write(QStringLiteral("P1.pt")));

    ClickListed(Tree(), Carried(kGbkName));
    Paint();
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.details.join('|').toStdString();
    EXPECT_EQ(Draw().CurData().fileText, "GBK");
    EXPECT_EQ(data::LocalNameFromUtf16(Draw().FilePath().toStdU16String()), site + "/" + kGbkName);
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("测试.pt - ")))
        << frame->windowTitle().toStdString();

    // The recent list keeps the name's bytes in the settings file, and reads them back there.
    EXPECT_EQ(settings->RecentFiles().value(0), Draw().FilePath());
    QFile::copy(dir.filePath(QStringLiteral("settings.ini")),
                dir.filePath(QStringLiteral("restarted.ini")));
    EXPECT_EQ(AppSettings(dir.filePath(QStringLiteral("restarted.ini"))).RecentFiles().value(0),
              Draw().FilePath());

    answers.savePaths = {dir.filePath(QStringLiteral("site/copy.pt"))};
    answers.questions = {true}; // saved although it has no markers
    Trigger(ID_FILE_SAVE);
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join('|').toStdString();
    data::FileData copy;
    ASSERT_TRUE(copy.LoadFromFile(site + "/copy.pt").ok());
    EXPECT_EQ(copy.fileText, "GBK");

    frame->m_reportChoice.m_bPrintReady = 1; // a report choice enables the picture commands
    frame->UpdateCommandStates();
    Trigger(ID_MENU_ONEPIC);
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_TRUE(answers.messages[0].startsWith(QStringLiteral("图片已保存至")));
    const std::string picture = site + "/\xB2\xE2\xCA\xD4.bmp";
    EXPECT_EQ(::unlink(picture.c_str()), 0) << "the picture beside the file";
    ::unlink((site + "/" + kGbkName).c_str()); // Qt cannot name it to clean up the folder
}

// A file listed in the tree and then replaced by a pipe: every way of opening refuses it at once
// with the same reason, and the open file stays open.
TEST_F(FrameTest, ListedFileSwappedForAPipeIsRefusedAtOnce) {
    const QString open = Write(QStringLiteral("a.pt"));
    const QString pipe = Write(QStringLiteral("b.pt"));
    Open(open);
    ASSERT_TRUE(QFile::remove(pipe));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    struct Way {
        const char* name;
        std::function<void()> open;
    };
    const Way ways[] = {
        {"tree", [&] { ClickListed(Tree(), QStringLiteral("b.pt")); }},
        {"open dialog",
         [&] {
             answers.openPaths = {pipe};
             Trigger(ID_FILE_OPEN);
         }},
        {"recent list", [&] { frame->OnRecentFile(pipe); }},
        {"a device by the open dialog",
         [&] {
             answers.openPaths = {QStringLiteral("/dev/urandom")};
             Trigger(ID_FILE_OPEN);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        answers.messages.clear();
        answers.details.clear();
        way.open();
        EXPECT_EQ(answers.messages, QStringList{QStringLiteral("无法读取文件")});
        EXPECT_EQ(answers.details, QStringList{QString::fromUtf8(data::kNotRegularFile)});
        EXPECT_EQ(Draw().FilePath(), open);
        EXPECT_EQ(Tree().m_strSelectPath, open);
    }
}

// Records of a shape that once froze the suggestion (the blow on the first sample: the window
// stopped answering) or read past its buffer (a late trigger whose echo the record's end cuts):
// PageDown opens each in turn, and every view suggests a bottom inside the record or none.
TEST_F(FrameTest, PageDownOntoRecordsOfHostileShapeOpensEachOfThem) {
    const auto records = tarvell::test::SuggestRecords();
    QStringList names;
    for (std::size_t i = 0; i < records.size(); ++i) {
        names
            << QStringLiteral("P%1-%2.pt").arg(i + 1).arg(QString::fromStdString(records[i].name));
        Write(names.back(), records[i].file);
    }
    Open(Write(QStringLiteral("P0.pt")));
    ClickView(0, 10);
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i].name);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        Paint();
        ASSERT_TRUE(Draw().FilePath().endsWith(names[static_cast<qsizetype>(i)]))
            << Draw().FilePath().toStdString();
        const int end = records[i].file.sampleCount == 512 ? 1024 : records[i].file.sampleCount;
        for (int c = 0; c < 3; ++c) {
            const auto& suggested = View(c).State().suggestedBottom;
            if (suggested) {
                EXPECT_LT(suggested->bottomIndex, end) << "channel " << c;
            }
        }
    }
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join('|').toStdString();
}

TEST_F(FrameTest, StringsFromTheFileAndItsNameAreShownAsText) {
    PtBuilder file;
    file.projectText = "<b>K1</b><img src=x>";
    file.fileText = "<i>P7";
    const QString path = Write(QStringLiteral("a[*]<u>.pt"), file);
    Open(path);

    const QStringList texts = frame->StatusTexts();
    EXPECT_EQ(texts.value(1), QStringLiteral("项目;<b>K1</b><img src=x>"));
    EXPECT_EQ(texts.value(2), QStringLiteral("文件;<i>P7"));
    for (const QLabel* pane : frame->statusBar()->findChildren<QLabel*>())
        EXPECT_EQ(pane->textFormat(), Qt::PlainText) << pane->text().toStdString();
    ASSERT_NE(frame->windowHandle(), nullptr);
    EXPECT_EQ(frame->windowHandle()->title(), QStringLiteral("a[*]<u>.pt - Veltrin"));
}

// Closes every message box that comes up, after noting the formats of the labels that hold the
// texts it was given.
class BoxCloser {
public:
    explicit BoxCloser(QStringList texts) : m_texts(std::move(texts)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            for (const QLabel* label : box->findChildren<QLabel*>())
                if (m_texts.contains(label->text()))
                    formats << label->textFormat();
            box->done(0);
        });
        m_timer.start(10);
    }
    QList<Qt::TextFormat> formats;

private:
    QStringList m_texts;
    QTimer m_timer;
};

TEST(MessageBoxes, ShowFileNamesAndStringsAsText) {
    const QString text = QStringLiteral("<b>K1</b><img src=x>");
    const QString detail = QStringLiteral("<i>P7</i>");
    struct Case {
        const char* name;
        int texts;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"main window's message", 2,
         [&] {
             DefaultFrameHooks().message(nullptr, Message{text, detail});
         }},
        {"main window's question", 2,
         [&] {
             DefaultFrameHooks().question(nullptr, Message{text, detail});
         }},
        {"file browser's message", 1, [&] { browser::DefaultPrompts().message(nullptr, text); }},
        {"file browser's question", 1, [&] { browser::DefaultPrompts().confirm(nullptr, text); }},
        {"print settings' message", 2,
         [&] { printing::ShowPrintSetMessage(nullptr, text, detail); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxCloser closer({text, detail});
        c.show();
        EXPECT_EQ(closer.formats, QList<Qt::TextFormat>(c.texts, Qt::PlainText));
    }
}

CTarvellApp& App() {
    return *static_cast<CTarvellApp*>(QCoreApplication::instance());
}

// The setting is used only for a code page whose text holds no zero byte; otherwise the program
// keeps to GB18030 and says so once the window is up.
TEST(CodePageSetting, APageThatPutsZeroBytesIntoTextIsRefused) {
    struct Case {
        const char* page;
        const char* used;
        bool refused;
    };
    const Case cases[] = {
        {"", "GB18030", false},
        {"BIG5", "BIG5", false},
        {"UTF-16", "GB18030", true},
        {"UCS-4", "GB18030", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("settings.ini"));
        QSettings(ini, QSettings::IniFormat).setValue("Settings/CodePage", c.page);
        const AppSettings settings(ini);
        EXPECT_EQ(settings.CodePage(), c.used);
        const QString refusal = settings.CodePageRefusal();
        EXPECT_EQ(!refusal.isEmpty() && refusal.contains(QString::fromLatin1(c.page)), c.refused);
    }

    QSettings user(QSettings::NativeFormat, QSettings::UserScope,
                   QString::fromUtf8(AppSettings::kOrganisation),
                   QString::fromUtf8(AppSettings::kApplication));
    user.setValue("Settings/CodePage", "UTF-16");
    user.sync();
    Answers answers;
    App().Hooks() = Answering(answers);
    ASSERT_TRUE(App().InitInstance({QStringLiteral("tarvell")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.messages.isEmpty(); }));
    App().ExitInstance();
    user.remove("Settings/CodePage");
    user.sync();
    EXPECT_EQ(answers.messages, QStringList{QStringLiteral("设置的代码页无法使用，改用 GB18030")});
    EXPECT_TRUE(answers.details.value(0).contains(QStringLiteral("UTF-16")));
}

} // namespace
} // namespace tarvell::app::test
