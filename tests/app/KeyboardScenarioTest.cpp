#include "AppFixture.h"

#include "data/PtLayout.h"
#include "view/MyView.h"

#include <QFileInfo>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarvell::app::test {
namespace {

// Writes a post of the generator into `path`; `extra` are further options.
void Generate(const QString& path, double length, double exposed, int seed,
              const QStringList& extra = {}) {
    const int status = QProcess::execute(
        QStringLiteral(TARVELL_GEN),
        QStringList{QStringLiteral("--out"), path, QStringLiteral("--length"),
                    QString::number(length), QStringLiteral("--exposed"), QString::number(exposed),
                    QStringLiteral("--seed"), QString::number(seed), QStringLiteral("--post"),
                    QFileInfo(path).completeBaseName()} +
            extra);
    ASSERT_EQ(status, 0) << path.toStdString();
}

data::FileData ReadBack(const QString& path) {
    data::FileData record;
    EXPECT_TRUE(record.LoadFromFile(QFile::encodeName(path).toStdString())) << path.toStdString();
    return record;
}

// Keys pressed as a user presses them, counted.
struct KeyCounter {
    int keys = 0;
    void Press(QWidget* to, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        ASSERT_NE(to, nullptr);
        QTest::keyClick(to, key, mods);
        ++keys;
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        Press(QApplication::focusWidget(), key, mods);
    }
};

// Posts of the generator, interpreted and saved without the mouse: Ctrl+O opens the first,
// then each post takes A (the suggested top and bottom) and Ctrl+Return (saved into the file
// itself, the next one opened); the folder question takes one more key, Enter for 是. A post
// without a suggestion and one whose suggestion lies above the instrument's ground line are not
// saved by Ctrl+Return (the status bar says why, PageDown passes them), and Ctrl+S asks before
// it writes one; an analysed file saved unchanged keeps every byte.
TEST_F(FrameTest, PostsInterpretedWithTwoKeysEachAndNoResultNeverSaved) {
    struct Post {
        const char* name;
        double length;
        double exposed;
        int seed;
        QStringList extra;
    };
    const Post posts[] = {
        {"P1.pt", 2.2, 0.8, 101, {}},
        {"P2.pt", 2.5, 0.9, 102, {}},
        {"P3.pt", 2.0, 0.7, 103, {}},
        {"P4.pt", 2.4, 0.8, 104, {}},
        {"P5.pt", 2.3, 0.75, 105, {}},
        // Stiff soil and noise swallow the toe echo: no suggestion on any channel.
        {"P6.pt", 4.5, 0.8, 7, {"--soil", "5", "--noise", "20"}},
        // The instrument's exposed length is more than the post is long.
        {"P7.pt", 2.0, 0.7, 106, {"--exposed-hint", "2.5"}},
        // Analysed and saved on channel 2.
        {"P8.pt", 2.4, 0.8, 108, {"--analysed", "2"}},
    };
    const auto pathOf = [this](const Post& p) {
        return dir.filePath(QStringLiteral("site/") + QString::fromLatin1(p.name));
    };
    for (const Post& p : posts)
        ASSERT_NO_FATAL_FAILURE(Generate(pathOf(p), p.length, p.exposed, p.seed, p.extra));
    QList<QByteArray> before;
    for (const Post& p : posts)
        before << FileBytes(pathOf(p));
    // The folder question as the program asks it, answered by a key in the box.
    frame->Hooks().confirm = DefaultFrameHooks().confirm;
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));

    KeyCounter k;
    std::vector<int> keysOfPost;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget())
            k.Press(box, Qt::Key_Return);
    });
    answerer.start(20);
    const auto note = [this] { return frame->statusBar()->currentMessage(); };
    const auto at = [this](const char* name) {
        Paint();
        return Draw().FilePath().endsWith(QString::fromLatin1(name));
    };
    const auto inView = [] {
        return qobject_cast<view::MyView*>(QApplication::focusWidget()) != nullptr;
    };

    answers.openPaths = {pathOf(posts[0])};
    k.Press(frame.get(), Qt::Key_O, Qt::ControlModifier);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(posts[i].name);
        const int start = k.keys;
        ASSERT_TRUE(at(posts[i].name));
        ASSERT_TRUE(inView()) << "the keys are in a channel view";
        k.Press(Qt::Key_A);
        k.Press(Qt::Key_Return, Qt::ControlModifier);
        keysOfPost.push_back(k.keys - start);
    }
    answerer.stop();
    EXPECT_LE(k.keys, 1 + 2 * 5 + 1);

    {
        SCOPED_TRACE("no suggestion");
        const int start = k.keys;
        ASSERT_TRUE(at("P6.pt"));
        k.Press(Qt::Key_A);
        EXPECT_TRUE(note().startsWith(QStringLiteral("此通道没有可采用的建议：")))
            << note().toStdString();
        EXPECT_FALSE(Draw().Modified()) << "A did nothing";
        k.Press(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(note(), QStringLiteral("所选通道没有桩顶和桩底，未保存；PageDown 跳过"));
        EXPECT_TRUE(at("P6.pt")) << "it stays on the file";
        EXPECT_TRUE(inView());
        EXPECT_EQ(FileBytes(pathOf(posts[5])), before[5]) << "nothing written";
        k.Press(Qt::Key_PageDown);
        keysOfPost.push_back(k.keys - start);
    }
    {
        SCOPED_TRACE("bottom above the ground line");
        const int start = k.keys;
        ASSERT_TRUE(at("P7.pt"));
        // A bottom placed by hand on an echo above the recorded ground line (the suggestion
        // never lies there).
        k.Press(Qt::Key_Home);
        k.Press(Qt::Key_Right, Qt::ControlModifier); // the blow
        k.Press(Qt::Key_T);
        k.Press(Qt::Key_Right, Qt::ControlModifier);
        k.Press(Qt::Key_D);
        ASSERT_LT(Draw().View(Draw().SelectedView())->State().totalLength, 2.5f);
        EXPECT_EQ(note(), QStringLiteral("仪器记录的外露长度不在桩顶与桩底之间，未放置外露；"
                                         "埋深不为正（桩底不在地面线以下）"));
        const auto& view = Draw().View(Draw().SelectedView())->State();
        EXPECT_EQ(view.bottomSet, 1);
        EXPECT_EQ(view.exposedSet, 0);
        k.Press(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(note(),
                  QStringLiteral("埋深不为正（桩底不在地面线以下），未保存；PageDown 跳过"));
        EXPECT_TRUE(at("P7.pt"));
        // Ctrl+S asks first; 否 (the default) writes nothing and opens no dialog.
        k.Press(Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(answers.questionTexts.size(), 1);
        EXPECT_TRUE(answers.questionTexts[0].startsWith(
            QStringLiteral("埋深不为正（桩底不在地面线以下）")));
        EXPECT_TRUE(answers.saveSuggestions.isEmpty());
        EXPECT_EQ(FileBytes(pathOf(posts[6])), before[6]);
        k.Press(Qt::Key_PageDown); // the unsaved markers: 不保存
        EXPECT_EQ(answers.saveChoiceTexts.size(), 1);
        keysOfPost.push_back(k.keys - start);
    }
    {
        SCOPED_TRACE("analysed on channel 2, saved unchanged");
        const int start = k.keys;
        ASSERT_TRUE(at("P8.pt"));
        EXPECT_EQ(Draw().SelectedView(), 2);
        EXPECT_EQ(QApplication::focusWidget(), Draw().View(2));
        k.Press(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(FileBytes(pathOf(posts[7])), before[7]) << "no byte changed";
        keysOfPost.push_back(k.keys - start);
    }
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.details.join('|').toStdString();
    EXPECT_TRUE(answers.saveSuggestions.isEmpty()) << "no save dialog";

    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(posts[i].name);
        const data::FileData record = ReadBack(pathOf(posts[i]));
        EXPECT_EQ(record.analysedFlag, 1);
        ASSERT_GE(record.selectedChannel, 0);
        const auto c = static_cast<std::size_t>(record.selectedChannel);
        EXPECT_GT(record.topIndex[c], 0);
        EXPECT_GT(record.bottomIndex[c], record.topIndex[c]);
        EXPECT_LT(std::abs(record.totalLength[c] - posts[i].length), 0.10) << record.totalLength[c];
        EXPECT_GT(record.embeddedDepth[c], 0.0f);
    }
    std::string perPost;
    for (const int n : keysOfPost)
        perPost += std::to_string(n) + " ";
    RecordProperty("keysPerPost", perPost);
    std::printf("keys per post (P1..P8): %s; all %d\n", perPost.c_str(), k.keys);
}

// A generated post with a strong early echo (a copy of its blow 1.7 m down, as a reflector there
// would give) gets a wrong first suggestion; from the adopted bottom Ctrl+→ reaches
// the toe echo and D puts the bottom there, in at most five keys after A.
TEST_F(FrameTest, AWrongSuggestionIsCorrectedByJumpsAndD) {
    const QString path = dir.filePath(QStringLiteral("site/J1.pt"));
    ASSERT_NO_FATAL_FAILURE(Generate(path, 4.6, 0.8, 111));
    QByteArray bytes = FileBytes(path);
    constexpr std::size_t kDelay = 67;    // samples: 1.7 m at 5100 m/s and 10 us
    constexpr std::size_t kBlowFrom = 20; // the blow's pulse, around the impact at 46
    constexpr std::size_t kBlowTo = 75;
    for (int c = 0; c < data::kChannels; ++c) {
        std::int16_t s[data::pt::kSamplesPerChannel];
        char* at = bytes.data() + data::pt::SamplesOffset(c);
        std::memcpy(s, at, sizeof s);
        std::int16_t echoed[data::pt::kSamplesPerChannel];
        for (std::size_t i = 0; i < data::pt::kSamplesPerChannel; ++i) {
            const bool blow = i >= kDelay + kBlowFrom && i < kDelay + kBlowTo;
            const double v = s[i] + (blow ? 0.8 * s[i - kDelay] : 0.0);
            echoed[i] = static_cast<std::int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
        }
        std::memcpy(at, echoed, sizeof echoed);
    }
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.close();

    Open(path);
    ASSERT_NE(qobject_cast<view::MyView*>(QApplication::focusWidget()), nullptr);
    KeyCounter k;
    k.Press(Qt::Key_A);
    Paint();
    const auto& view = Draw().View(Draw().SelectedView())->State();
    const float wrong = view.totalLength;
    ASSERT_LT(wrong, 2.0f) << "the first suggestion is the early echo";

    const int start = k.keys;
    // Next echo until the cursor length reads the post's length, as the user watches L.
    while (k.keys - start < 4 && std::abs(view.cursorLength - 4.6f) > 0.10f) {
        k.Press(Qt::Key_Right, Qt::ControlModifier);
        Paint();
    }
    k.Press(Qt::Key_D);
    Paint();
    const int correction = k.keys - start;
    EXPECT_LE(correction, 5);
    EXPECT_LT(std::abs(view.totalLength - 4.6f), 0.10f) << view.totalLength;
    EXPECT_GT(view.embeddedDepth, 0.0f);
    RecordProperty("correctionKeys", correction);
    std::printf("correction: %d keys after A (wrong bottom %.3f m, corrected %.3f m)\n", correction,
                static_cast<double>(wrong), static_cast<double>(view.totalLength));
}

} // namespace
} // namespace tarvell::app::test
