#include "view/CalibrateSpeedDlg.h"
#include "view/DrawView.h"
#include "view/MyView.h"
#include "view/SetExpGainDlg.h"
#include "view/SetLvBoDlg.h"
#include "view/SetMVDlg.h"
#include "view/SetSpeedDlg.h"

#include "gen/PostSignal.h"
#include "gfx/RecordingSurface.h"
#include "plot/ViewLogic.h"
#include "plot/ViewPainter.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

using namespace tarvell;
using namespace tarvell::plot;
using namespace tarvell::view;

namespace {

constexpr QRgb kSelectedBackground = qRgb(204, 255, 255);
constexpr QRgb kWhite = qRgb(255, 255, 255);

// A decaying oscillation per channel; no filter, so the views show the raw samples.
data::FileData MakeRecord(int sampleCount = 1024, int intervalUs = 10, int waveSpeed = 4000) {
    data::FileData record;
    record.sampleCount = sampleCount;
    record.sampleInterval = intervalUs;
    record.waveSpeed = waveSpeed;
    record.exposedLengthHint = 1.0f;
    record.channelFilter = {0, 0, 0};
    for (int c = 0; c < data::kChannels; ++c) {
        for (int i = 0; i < sampleCount; ++i) {
            const double phase = 2.0 * std::numbers::pi * i / (48.0 + 8 * c);
            record.rawSamples[c][i] =
                static_cast<std::int16_t>(1500.0 * std::sin(phase) * std::exp(-i / 500.0));
        }
    }
    return record;
}

// Channel 0: a half-sine blow at sample 40 and its echo from a 3 m post at sample 160 (10 us,
// 5000 m/s).
data::FileData EchoRecord() {
    data::FileData record = MakeRecord(1024, 10, 5000);
    record.rawSamples[0].fill(0);
    for (int k = 0; k <= 10; ++k) {
        const double v = std::sin(std::numbers::pi * k / 10.0);
        record.rawSamples[0][40 + k] = static_cast<std::int16_t>(1000.0 * v);
        record.rawSamples[0][160 + k] = static_cast<std::int16_t>(400.0 * v);
    }
    return record;
}

// The generator's post of 2.2 m, its three blows on the three channels as the instrument
// leaves them: no markers.
data::FileData GeneratedPost(int sampleCount) {
    gen::PostModel post;
    post.sampleCount = sampleCount;
    post.seed = 17;
    data::FileData record;
    record.sampleCount = sampleCount;
    record.sampleInterval = post.intervalUs;
    record.waveSpeed = static_cast<std::int32_t>(std::lround(post.waveSpeed));
    record.exposedLengthHint = static_cast<float>(post.exposedLength);
    const auto blows = gen::DrawBlows(post);
    for (std::size_t c = 0; c < blows.size(); ++c) {
        const auto samples = gen::SynthesiseChannel(post, blows[c]);
        std::copy(samples.begin(), samples.end(), record.rawSamples[c].begin());
        record.channelFilter[c] = 10000;
    }
    return record;
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        container = std::make_unique<DrawView>(display);
        container->resize(660, 3 * 200 + 50); // views 640 x 200, clients 638 x 198
        container->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(container.get()));
    }

    void Load(const data::FileData& record) {
        display.m_bFileLoaded = 1;
        container->Load(record);
        Flush();
    }

    static void Flush() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }

    MyView& View(int c) { return *container->View(c); }
    MyViewState& State(int c) { return View(c).State(); }

    // Mouse positions are given in client coordinates (inside the one-pixel border).
    static QPoint At(int x, int y = 40) { return {x + 1, y + 1}; }
    void Click(int c, int x) {
        QTest::mouseClick(&View(c), Qt::LeftButton, {}, At(x));
        Flush();
    }
    void Key(int c, int key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(&View(c), static_cast<Qt::Key>(key), mods);
        Flush();
    }
    // Right-clicks view c and chooses the menu entry with that command id.
    void Menu(int c, int id) {
        View(c).menuRunner = [id](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* a : menu.actions()) {
                if (!a->isSeparator() && a->data().toInt() == id) {
                    return a;
                }
            }
            return nullptr;
        };
        QTest::mouseClick(&View(c), Qt::RightButton, {}, At(5));
        Flush();
    }
    // Whether the context menu of view c offers the entry of that command id enabled.
    bool MenuEnabled(int c, int id) {
        bool enabled = false;
        View(c).menuRunner = [&enabled, id](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* a : menu.actions()) {
                if (!a->isSeparator() && a->data().toInt() == id) {
                    enabled = a->isEnabled();
                }
            }
            return nullptr;
        };
        QTest::mouseClick(&View(c), Qt::RightButton, {}, At(5));
        Flush();
        return enabled;
    }
    // Dialogs of view c are answered by typing `typed` and pressing OK; a refusal leaves the
    // dialog open, which then counts as cancelled. Returns the messages shown.
    QStringList& AnswerDialogs(int c, const QString& typed) {
        answer = typed;
        View(c).dialogRunner = [this](QDialog& dialog) {
            auto& param = static_cast<ParamDialog&>(dialog);
            caption = dialog.windowTitle();
            offered = param.Edit()->text();
            param.SetMessageHook([this](QWidget*, const QString& m) { messages << m; });
            param.Edit()->setText(answer);
            param.accept();
            return dialog.result();
        };
        messages.clear();
        return messages;
    }

    DisplayState display;
    QString answer;
    QString caption;
    QString offered; // the edit's text as the dialog opened
    QStringList messages;
    std::unique_ptr<DrawView> container;
};

} // namespace

TEST_F(ViewTest, LaysOutThreeViewsOnResizeAndSizesTheirLayers) {
    struct Case {
        int cx, cy;
    };
    for (const Case s : {Case{660, 650}, Case{1200, 700}, Case{300, 100}}) {
        container->resize(s.cx, s.cy);
        Flush();
        const int h = (s.cy - 50) / 3;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << s.cx << "x" << s.cy << " view " << i);
            EXPECT_EQ(View(i).geometry(), QRect(10, 10 + i * (h + 10), s.cx - 20, h));
            EXPECT_EQ(View(i).OverlayLayer().size(), QSize(s.cx - 22, h - 2));
            EXPECT_EQ(View(i).ChannelIndex(), i);
        }
    }
}

TEST(DrawViewCreation, LaysOutViewsBeforeTheFirstResize) {
    DisplayState display;
    QWidget parent;
    parent.resize(500, 400);
    DrawView container(display, &parent);
    const QSize size = container.size();
    EXPECT_EQ(container.View(0)->geometry(),
              QRect(10, 10, size.width() - 20, size.height() / 3 - 10));
    const int h = (size.height() - 10) / 3;
    EXPECT_EQ(container.View(1)->geometry().top(), size.height() / 3 + 10);
    EXPECT_EQ(container.View(1)->height(), h);
    EXPECT_EQ(container.View(2)->geometry().top(), size.height() / 3 + 10 + h + 10);
}

TEST_F(ViewTest, SelectedViewHasCyanBackgroundAndThePreviousOneIsRepaintedWhite) {
    Load(MakeRecord());
    QSignalSpy paints0(&View(0), &MyView::painted);
    Click(0, 100);
    EXPECT_EQ(container->SelectedView(), 0);
    const QPoint corner(3, 3); // no plot there
    EXPECT_EQ(View(0).OverlayLayer().pixel(corner), kSelectedBackground);
    EXPECT_EQ(View(1).OverlayLayer().pixel(corner), kWhite);

    paints0.clear();
    Click(1, 100);
    EXPECT_EQ(container->SelectedView(), 1);
    EXPECT_GE(paints0.count(), 1);
    EXPECT_EQ(View(0).OverlayLayer().pixel(corner), kWhite);
    EXPECT_EQ(View(1).OverlayLayer().pixel(corner), kSelectedBackground);
}

TEST_F(ViewTest, MarkerLinesShowTheirColoursAndTwoBlackLinesCancel) {
    Load(MakeRecord());
    Click(0, 50);
    Menu(0, ID_MENU_TOP);
    Click(0, 300);
    Menu(0, ID_MENU_BOTTOM); // also places the exposed marker at 100
    Click(2, 200);           // view 0 turns white
    ASSERT_EQ(State(0).topIndex, 50);
    ASSERT_EQ(State(0).bottomIndex, 300);
    ASSERT_EQ(State(0).exposedIndex, 100);

    const QImage& shown = View(0).OverlayLayer();
    const int y = 5; // above the trace, left of the legend
    EXPECT_EQ(shown.pixel(50, y), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(100, y), qRgb(128, 124, 124));
    EXPECT_EQ(shown.pixel(300, y), qRgb(255, 0, 0));

    // The cursor at the right edge coincides with the edge line: both black lines cancel.
    const int w = shown.width();
    Click(1, w - 1);
    Click(1, w - 1);
    ASSERT_EQ(State(1).cursorIndex, w - 1);
    for (int row = 0; row < shown.height(); ++row) {
        ASSERT_EQ(View(1).OverlayLayer().pixel(w - 1, row), View(1).StaticLayer().pixel(w - 1, row))
            << row;
    }
    // Over the selected view's background a black line shows the inverted background.
    Click(1, w - 2);
    EXPECT_EQ(View(1).OverlayLayer().pixel(w - 2, y), qRgb(255 - 204, 0, 0));
}

TEST_F(ViewTest, ButtonUpRoundsOddXUpForHalfSampledRecords) {
    struct Case {
        int sampleCount, x, index, time;
    };
    for (const Case k : {Case{512, 301, 302, 151 * 10}, Case{512, 300, 300, 150 * 10},
                         Case{1024, 301, 301, 301 * 10}}) {
        SCOPED_TRACE(k.sampleCount);
        Load(MakeRecord(k.sampleCount));
        Click(0, 50); // selects
        Click(0, k.x);
        EXPECT_EQ(State(0).mouseIndex, k.index);
        EXPECT_EQ(State(0).cursorIndex, k.index);
        EXPECT_EQ(State(0).cursorTime, k.time);
    }
}

TEST_F(ViewTest, DraggingMovesTheCursorOfTheViewWhereTheDragBegan) {
    Load(MakeRecord());
    Click(1, 10);
    QTest::mousePress(&View(0), Qt::LeftButton, {}, At(100));
    // The pointer has moved on over view 1 with the button held.
    QMouseEvent move(QEvent::MouseMove, QPointF(At(250)), View(1).mapToGlobal(QPointF(At(250))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&View(1), &move);
    Flush();
    EXPECT_EQ(State(0).cursorIndex, 250);
    EXPECT_EQ(State(0).cursorTime, 2500);
    EXPECT_EQ(State(1).cursorIndex, 10);
    QTest::mouseRelease(&View(0), Qt::LeftButton, {}, At(250));
}

// Moves and the release of a drag count for the view under the pointer, and only inside a view's
// client area: past the views the cursor stays where the drag last left it.
TEST_F(ViewTest, DragCountsOnlyOverTheClientAreaOfAView) {
    Load(MakeRecord(512));
    Click(0, 10);
    // Positions in view 0's coordinates; views are 200 high with 10 pixels between them.
    const QPoint pastTheRightEdge = At(700);
    const QPoint inTheGap = At(300, 203);
    const QPoint overView1 = At(301, 250);
    const auto moveTo = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), View(0).mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&View(0), &move);
        Flush();
    };

    QTest::mousePress(&View(0), Qt::LeftButton, {}, At(100));
    moveTo(At(200));
    EXPECT_EQ(State(0).cursorIndex, 200);
    moveTo(pastTheRightEdge);
    moveTo(inTheGap);
    EXPECT_EQ(State(0).cursorIndex, 200);
    moveTo(overView1);
    EXPECT_EQ(State(0).cursorIndex, 301); // no odd correction while dragging
    EXPECT_EQ(State(1).mouseIndex, 301);

    // Released over view 1: its own button-up, which places no cursor in an unselected view.
    QTest::mouseRelease(&View(0), Qt::LeftButton, {}, overView1);
    Flush();
    EXPECT_EQ(State(0).cursorIndex, 301);
    EXPECT_EQ(State(1).mouseIndex, 302);
    EXPECT_EQ(State(1).cursorSet, 0);

    QTest::mousePress(&View(0), Qt::LeftButton, {}, At(100));
    QTest::mouseRelease(&View(0), Qt::LeftButton, {}, pastTheRightEdge);
    Flush();
    EXPECT_EQ(State(0).cursorIndex, 301);

    // The border is not part of the client area: a click there selects nothing.
    QTest::mouseClick(&View(2), Qt::LeftButton, {}, QPoint(0, 50));
    Flush();
    EXPECT_EQ(container->SelectedView(), 0);
}

TEST_F(ViewTest, ArrowKeysMoveTheCursorWithinTheEdges) {
    struct Case {
        int sampleCount, startX, key, expected;
    };
    const int w = 638;
    const Case cases[] = {
        {1024, 2, Qt::Key_Left, 1},          {1024, 1, Qt::Key_Left, 1},
        {1024, w - 3, Qt::Key_Right, w - 2}, {1024, w - 2, Qt::Key_Right, w - 2},
        {512, 4, Qt::Key_Left, 2},           {512, 2, Qt::Key_Left, 2},
        {512, 100, Qt::Key_Right, 102},
    };
    for (const Case k : cases) {
        SCOPED_TRACE(testing::Message() << k.sampleCount << " from " << k.startX);
        Load(MakeRecord(k.sampleCount));
        Click(0, 50);
        Click(0, k.startX);
        Key(0, k.key);
        EXPECT_EQ(State(0).cursorIndex, k.expected);
        EXPECT_EQ(State(0).mouseIndex, k.expected);
    }
}

TEST_F(ViewTest, CtrlArrowsJumpToTheEchoesShiftArrowsMoveTenSamples) {
    Load(MakeRecord());
    Click(0, 50);
    Click(0, 5);
    const std::vector<std::int32_t> echoes = plot::EchoIndices(State(0), container->CurData());
    const auto next = std::upper_bound(echoes.begin(), echoes.end(), 5);
    ASSERT_NE(next, echoes.end());
    Key(0, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(State(0).cursorIndex, *next);
    Key(0, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(State(0).cursorIndex, *next == echoes.front() ? *next : *std::prev(next));
    Click(0, 100);
    Key(0, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(State(0).cursorIndex, 110);
    Key(0, Qt::Key_Left, Qt::ShiftModifier);
    Key(0, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(State(0).cursorIndex, 90);
}

TEST_F(ViewTest, UpAndDownStepTheAmplitudeWithinItsLimits) {
    Load(MakeRecord());
    Click(0, 10);
    State(0).amplitudeFullScale = 250;
    Key(0, Qt::Key_Up);
    EXPECT_EQ(State(0).amplitudeFullScale, 150);
    Key(0, Qt::Key_Up);
    EXPECT_EQ(State(0).amplitudeFullScale, 150);
    State(0).amplitudeFullScale = 9950;
    Key(0, Qt::Key_Down);
    EXPECT_EQ(State(0).amplitudeFullScale, 10050);
    Key(0, Qt::Key_Down);
    EXPECT_EQ(State(0).amplitudeFullScale, 10050);
}

TEST_F(ViewTest, ModeZoomAndPrintKeys) {
    Load(MakeRecord());
    Click(1, 10);
    QSignalSpy stateChanged(container.get(), &DrawView::displayStateChanged);
    QSignalSpy printSettings(container.get(), &DrawView::printSettingsRequested);

    Key(1, Qt::Key_Y);
    EXPECT_EQ(display.displayMode, ID_MENU_LIST);
    EXPECT_EQ(container->SpectrumShown(), 1);
    Key(1, Qt::Key_S);
    EXPECT_EQ(display.displayMode, ID_MENU_DRAW);
    EXPECT_EQ(container->SpectrumShown(), 0);

    Key(1, Qt::Key_BracketRight);
    Key(1, Qt::Key_BracketRight);
    EXPECT_EQ(display.zoomStep, 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(State(c).zoom, 3.0f);
    }
    Key(1, Qt::Key_BracketLeft);
    EXPECT_EQ(display.zoomStep, 2);
    EXPECT_EQ(State(0).zoom, 2.0f);
    EXPECT_EQ(stateChanged.count(), 5);

    Key(1, Qt::Key_R); // R alone does nothing
    EXPECT_EQ(printSettings.count(), 0);
    Key(1, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(printSettings.count(), 1);
    Key(1, Qt::Key_S, Qt::ControlModifier); // left to the frame's accelerators
    Key(1, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(display.displayMode, ID_MENU_DRAW);
}

TEST_F(ViewTest, ContextMenuOffersTheCommandsInOrderInTimeModeOnly) {
    Load(MakeRecord());
    QStringList texts;
    int menus = 0;
    View(2).menuRunner = [&](QMenu& menu, const QPoint&) -> QAction* {
        ++menus;
        for (QAction* a : menu.actions()) {
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        return nullptr;
    };
    QTest::mouseClick(&View(2), Qt::RightButton, {}, At(20));
    EXPECT_EQ(texts,
              (QStringList{"端      部    T", "外      露    W", "底      部    D",
                           "采用建议桩底    A", "上一个回波    Ctrl+←", "下一个回波    Ctrl+→", "-",
                           "幅      值", "波      速", "标定波速", "数字滤波    b",
                           "清除定位    Space", "-", "指数放大设置…"}));
    container->SetDisplayMode(ID_MENU_LIST);
    QTest::mouseClick(&View(2), Qt::RightButton, {}, At(20));
    EXPECT_EQ(menus, 1);
}

TEST_F(ViewTest, MarkerCommandsFollowTheirPreconditions) {
    Load(MakeRecord());
    Click(1, 10);

    Click(1, 300);
    Menu(1, ID_MENU_BOTTOM); // no top yet
    Menu(1, ID_MENU_OUT);    // nor top and bottom
    EXPECT_EQ(State(1).bottomSet, 0);
    EXPECT_EQ(State(1).exposedSet, 0);
    EXPECT_EQ(State(1).cursorSet, 1);

    Click(1, 50);
    Menu(1, ID_MENU_TOP);
    EXPECT_EQ(State(1).topIndex, 50);
    EXPECT_EQ(State(1).cursorSet, 0);
    EXPECT_FALSE(State(1).peakMarks.empty());
    Menu(1, ID_MENU_TOP); // without a cursor the top stays
    EXPECT_EQ(State(1).topIndex, 50);

    Click(1, 300);
    Menu(1, ID_MENU_BOTTOM);
    EXPECT_EQ(State(1).bottomIndex, 300);
    EXPECT_EQ(State(1).exposedIndex, 100); // 1.0 m at 4000 m/s and 10 µs
    EXPECT_EQ(State(1).exposedSet, 1);
    EXPECT_FLOAT_EQ(State(1).totalLength, 5.0f);
    EXPECT_FLOAT_EQ(State(1).exposedLength, 1.0f);
    EXPECT_FLOAT_EQ(State(1).embeddedDepth, 4.0f);

    Click(1, 120);
    Menu(1, ID_MENU_OUT);
    EXPECT_EQ(State(1).exposedIndex, 120);
    EXPECT_FLOAT_EQ(State(1).exposedLength,
                    1.399f); // 1.4 cut to the millimetre in single precision
}

TEST_F(ViewTest, ClearRemovesMarkersOnlyInTimeModeAndAlwaysRestoresTheChannel) {
    auto record = MakeRecord();
    record.channelAmplitude = {1200, 1200, 1200};
    for (const int mode : {ID_MENU_DRAW, ID_MENU_LIST}) {
        SCOPED_TRACE(mode);
        container->SetDisplayMode(ID_MENU_DRAW);
        display.zoomStep = 1;
        Load(record);
        Click(0, 10);
        Click(0, 50);
        Menu(0, ID_MENU_TOP);
        Click(0, 300);
        Menu(0, ID_MENU_BOTTOM);
        Click(0, 200);
        Key(0, Qt::Key_Up);
        Key(0, Qt::Key_BracketRight);
        State(0).filterHz = 3000;
        container->SetDisplayMode(mode);

        Key(0, Qt::Key_Space);
        const bool time = mode == ID_MENU_DRAW;
        EXPECT_EQ(State(0).topSet, time ? 0 : 1);
        EXPECT_EQ(State(0).bottomSet, time ? 0 : 1);
        EXPECT_EQ(State(0).cursorSet, time ? 0 : 1);
        EXPECT_EQ(State(0).totalLength, time ? 0.0f : 5.0f);
        EXPECT_EQ(State(0).amplitudeFullScale, 1200);
        EXPECT_EQ(State(0).filterHz, 0);
        EXPECT_EQ(State(0).zoom, 1.0f);
        EXPECT_EQ(State(1).zoom, 2.0f);
        EXPECT_EQ(display.zoomStep, 2);
    }
}

TEST_F(ViewTest, DialogsHandTheirValuesToTheViewOrTheRecord) {
    // Channel 0 is one pulse, so the filter's first outputs can be worked out by hand.
    auto record = MakeRecord();
    record.rawSamples[0].fill(0);
    record.rawSamples[0][1] = 1000;
    Load(record);
    Click(0, 10);
    // Each dialog is answered by typing into its edit and pressing OK or Cancel.
    QString typed;
    bool ok = true;
    QString caption;
    View(0).dialogRunner = [&](QDialog& dialog) {
        caption = dialog.windowTitle();
        auto& param = static_cast<ParamDialog&>(dialog);
        param.Edit()->setText(typed);
        if (ok) {
            param.accept();
        } else {
            param.reject();
        }
        return dialog.result();
    };

    typed = "2500";
    Menu(0, ID_MENU_AMPLITUDE);
    EXPECT_EQ(caption, "设置幅值");
    EXPECT_EQ(State(0).amplitudeFullScale, 2500);

    typed = "3500";
    Menu(0, ID_MENU_SPEED);
    EXPECT_EQ(caption, "设置波速");
    EXPECT_EQ(container->CurData().waveSpeed, 3500);

    typed = "2000";
    Key(0, Qt::Key_B);
    EXPECT_EQ(caption, "设置滤波");
    EXPECT_EQ(State(0).filterHz, 2000);
    // 2000 Hz at 10 µs: a = 0.1256, so 1000 x a = 125, then x (1 - a) each step: 109, 95.
    EXPECT_EQ(State(0).displaySamples[1], 125);
    EXPECT_EQ(State(0).displaySamples[2], 109);
    EXPECT_EQ(State(0).displaySamples[3], 95);

    ok = false;
    typed = "7";
    for (const int id : {ID_MENU_AMPLITUDE, ID_MENU_SPEED, ID_MENU_FILTER}) {
        Menu(0, id);
    }
    EXPECT_EQ(State(0).amplitudeFullScale, 2500);
    EXPECT_EQ(container->CurData().waveSpeed, 3500);
    EXPECT_EQ(State(0).filterHz, 2000);
}

TEST_F(ViewTest, CollectAnalysisTakesPlacedMarkersAndCurrentLengths) {
    Load(MakeRecord());
    Click(2, 10);
    Click(2, 50);
    Menu(2, ID_MENU_TOP);
    Click(2, 300);
    Menu(2, ID_MENU_BOTTOM);
    State(1).topIndex = 40;        // an index without its flag is not saved
    container->SetWaveSpeed(2000); // view 2 has not painted since

    const data::AnalysisBlock block = container->CollectAnalysis();
    EXPECT_EQ(block.selectedChannel, 2);
    EXPECT_EQ(block.waveSpeed, 2000);
    EXPECT_EQ(block.channels[1].topSet, 0);
    const data::ChannelAnalysis& c = block.channels[2];
    EXPECT_EQ(c.topIndex, 50);
    EXPECT_EQ(c.bottomIndex, 300);
    EXPECT_EQ(c.exposedIndex, 100);
    EXPECT_FLOAT_EQ(c.totalLength, 2.5f);
    EXPECT_FLOAT_EQ(c.embeddedDepth, 2.0f);
    EXPECT_EQ(c.topTime, 500);
    EXPECT_EQ(c.bottomTime, 3000);
    EXPECT_EQ(c.amplitudeFullScale, 1700);
}

TEST_F(ViewTest, PrepareViewsUsesTheThickPenOnlyForTheSelectedChannelOfAnAnalysedFile) {
    struct Case {
        int analysedFlag, selectedChannel;
        std::array<int, 3> pens;
    };
    for (const Case k : {Case{1, 1, {1, 2, 1}}, Case{0, 1, {1, 1, 1}}, Case{2, 0, {1, 1, 1}}}) {
        auto record = MakeRecord();
        record.analysedFlag = k.analysedFlag;
        record.selectedChannel = k.selectedChannel;
        Load(record);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(State(c).penWidth, k.pens[c]) << k.analysedFlag << " " << c;
        }
    }
}

// What the window shows after any sequence of actions must be exactly a full repaint, even
// though cursor moves redraw only the readout block and the overlays.
TEST_F(ViewTest, CachedPaintsShowExactlyTheFullRepaint) {
    Load(MakeRecord());
    // The dialogs are answered with `typed` and OK.
    QString typed;
    for (int c = 0; c < 3; ++c) {
        View(c).dialogRunner = [&typed](QDialog& dialog) {
            static_cast<ParamDialog&>(dialog).Edit()->setText(typed);
            dialog.accept();
            return dialog.result();
        };
    }
    const auto answer = [&typed](const char* value, std::function<void()> open) {
        return [&typed, value, open] {
            typed = QString::fromUtf8(value);
            open();
        };
    };
    const auto expectFullRepaint = [&](const char* step) {
        Flush();
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(testing::Message() << step << ", view " << c);
            // What the window holds, partial updates included, read back from the screen.
            const QRect client = View(c).ClientRect().translated(View(c).pos());
            const QImage shown = container->screen()
                                     ->grabWindow(container->winId(), client.x(), client.y(),
                                                  client.width(), client.height())
                                     .toImage()
                                     .convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(View(c).OverlayLayer(), shown);
            ASSERT_EQ(View(c).RenderFull(), shown);
        }
    };
    const auto steps = std::to_array<std::pair<const char*, std::function<void()>>>({
        {"select", [&] { Click(0, 10); }},
        {"cursor", [&] { Click(0, 120); }},
        {"arrow", [&] { Key(0, Qt::Key_Right); }},
        {"top", [&] { Menu(0, ID_MENU_TOP); }},
        {"cursor after top", [&] { Click(0, 310); }},
        {"bottom", [&] { Menu(0, ID_MENU_BOTTOM); }},
        // Amplified from here on, the peak marks with the trace.
        {"amplify", [&] { Key(0, Qt::Key_E); }},
        {"end gain", answer("25", [&] { Menu(0, ID_MENU_EXPGAIN); })},
        // The distance scale and the lengths follow the wave speed.
        {"wave speed", answer("3000", [&] { Menu(0, ID_MENU_SPEED); })},
        {"amplitude dialog", answer("2500", [&] { Menu(0, ID_MENU_AMPLITUDE); })},
        {"filter dialog", answer("2000", [&] { Menu(0, ID_MENU_FILTER); })},
        {"filter key", answer("500", [&] { Key(0, Qt::Key_B); })},
        {"cursor over a marker", [&] { Click(0, 100); }},
        {"cursor at the edge", [&] { Click(0, 637); }},
        {"arrow at the edge", [&] { Key(0, Qt::Key_Left); }},
        {"drag",
         [&] {
             QTest::mousePress(&View(0), Qt::LeftButton, {}, At(200));
             QTest::mouseMove(&View(0), At(230));
             QTest::mouseRelease(&View(0), Qt::LeftButton, {}, At(240));
         }},
        {"select another", [&] { Click(1, 60); }},
        {"fill", [&] { display.fillUpper = 1; container->RepaintAll(); }},
        {"amplitude", [&] { Key(1, Qt::Key_Up); }},
        {"zoom", [&] { Key(1, Qt::Key_BracketRight); }},
        {"cursor zoomed", [&] { Click(1, 333); }},
        {"spectrum", [&] { Key(1, Qt::Key_Y); }},
        {"spectrum click", [&] { Click(1, 150); }},
        {"spectrum arrow", [&] { Key(1, Qt::Key_Left); }},
        {"spectrum other view", [&] { Click(2, 400); }},
        {"time again", [&] { Key(2, Qt::Key_S); }},
        {"clear", [&] { Key(0, Qt::Key_Space); }},
    });
    for (const auto& [name, action] : steps) {
        action();
        expectFullRepaint(name);
    }

    // Cursor moves keep the plot under the readout block.
    Click(2, 10);
    const int before = View(2).BasePaints();
    for (const int x : {50, 51, 300, 2}) {
        Click(2, x);
    }
    Key(2, Qt::Key_Right);
    EXPECT_EQ(View(2).BasePaints(), before);
    expectFullRepaint("cursor moves");
}

// Marker positions come from files; one far beyond the view must neither crash the column
// bookkeeping of cursor moves nor leave stale pixels.
TEST_F(ViewTest, MarkersFarOutsideTheViewPaintLikeAFullRepaint) {
    auto record = MakeRecord();
    record.topIndex = {1'000'000'000, 5000, -40};
    record.bottomIndex = {2'147'483'647, 9000, 0};
    Load(record);
    for (int c = 0; c < 3; ++c) {
        Click(c, 10);
        Click(c, 20);
        Key(c, Qt::Key_Right);
        EXPECT_EQ(View(c).OverlayLayer(), View(c).RenderFull()) << c;
    }
}

// 标定波速: Tb - TO = 1000 us and a known 2.000 m give 4000 m/s, handed over as 设置波速 hands
// its value over, so the lengths and what the save writes follow. Refusals change nothing.
TEST_F(ViewTest, CalibrationSetsTheWaveSpeedFromAKnownLength) {
    Load(MakeRecord(1024, 10, 3000));
    QSignalSpy changes(&View(0), &MyView::analysisChanged);
    Click(0, 10);
    Click(0, 50);
    Menu(0, ID_MENU_TOP);
    EXPECT_FALSE(MenuEnabled(0, ID_MENU_CALIBRATE)) << "without a bottom";
    Click(0, 150);
    Menu(0, ID_MENU_BOTTOM);
    EXPECT_TRUE(MenuEnabled(0, ID_MENU_CALIBRATE));
    changes.clear();

    struct Refusal {
        const char* typed;
        QString message;
    };
    for (const Refusal& r : {Refusal{"0", kLengthNotPositiveText},
                             {"0.000", kLengthNotPositiveText},
                             {"", kEnterNumberText},
                             {".", kEnterNumberText}}) {
        const QStringList& shown = AnswerDialogs(0, r.typed);
        Menu(0, ID_MENU_CALIBRATE);
        EXPECT_EQ(shown, QStringList{r.message}) << r.typed;
    }
    EXPECT_EQ(container->CurData().waveSpeed, 3000);
    EXPECT_EQ(changes.count(), 0);

    const QStringList& shown = AnswerDialogs(0, "2.000");
    Menu(0, ID_MENU_CALIBRATE);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(caption, "标定波速");
    EXPECT_EQ(offered, "1.500"); // the length shown before, at 3000 m/s
    EXPECT_EQ(container->CurData().waveSpeed, 4000);
    EXPECT_FLOAT_EQ(State(0).totalLength, 2.0f);
    EXPECT_EQ(container->CollectAnalysis().waveSpeed, 4000);
    EXPECT_FLOAT_EQ(container->CollectAnalysis().channels[0].totalLength, 2.0f);
    EXPECT_EQ(changes.count(), 1);

    Click(0, 30);
    Menu(0, ID_MENU_BOTTOM); // now before the top
    AnswerDialogs(0, "2.000");
    Menu(0, ID_MENU_CALIBRATE);
    EXPECT_EQ(messages, QStringList{kBottomNotAfterTopText});
    EXPECT_EQ(container->CurData().waveSpeed, 4000);
}

// The suggested bottom is drawn from the impact, then from the top once it is placed, and
// becomes the bottom only when adopted, by key A or the menu, as a bottom placed with the menu
// (with the default exposed marker).
TEST_F(ViewTest, SuggestedBottomIsShownAndPlacedOnlyWhenAdopted) {
    Load(EchoRecord());
    QSignalSpy changes(&View(0), &MyView::analysisChanged);
    Click(0, 10);
    ASSERT_TRUE(State(0).suggestedBottom) << "from the impact at 45";
    EXPECT_EQ(View(0).OverlayLayer().pixel(165, 2), qRgb(200, 0, 200));
    EXPECT_TRUE(MenuEnabled(0, ID_MENU_ADOPT_BOTTOM));
    Click(0, 40);
    Menu(0, ID_MENU_TOP);
    ASSERT_TRUE(State(0).suggestedBottom);
    EXPECT_EQ(State(0).suggestedBottom->bottomIndex, 160);
    EXPECT_EQ(State(0).bottomSet, 0);
    EXPECT_TRUE(MenuEnabled(0, ID_MENU_ADOPT_BOTTOM));
    // Dashes of 8 pixels, 4 apart, from the top of the view at x = 160.
    EXPECT_EQ(View(0).OverlayLayer().pixel(160, 2), qRgb(200, 0, 200));
    EXPECT_EQ(View(0).OverlayLayer().pixel(160, 9), kSelectedBackground);

    changes.clear();
    Key(0, Qt::Key_A);
    EXPECT_EQ(State(0).bottomSet, 1);
    EXPECT_EQ(State(0).bottomIndex, 160);
    EXPECT_EQ(State(0).exposedIndex, 80); // 1.0 m at 5000 m/s and 10 us after the top
    EXPECT_FLOAT_EQ(State(0).totalLength, 3.0f);
    EXPECT_EQ(changes.count(), 1);

    Click(0, 200);
    Menu(0, ID_MENU_BOTTOM);
    Menu(0, ID_MENU_ADOPT_BOTTOM);
    EXPECT_EQ(State(0).bottomIndex, 160);
}

// Key E amplifies the trace in all three views for the eye only: the spectrum, V at the cursor
// and the record stay as they were (the saved bytes: tests/app). The end gain comes from its
// dialog.
TEST_F(ViewTest, ExponentialAmplificationChangesOnlyTheTrace) {
    Load(MakeRecord());
    Click(1, 10);
    Click(1, 300);
    QSignalSpy stateChanged(&View(1), &MyView::displayStateChanged);
    const auto layers = [this] {
        std::array<QImage, 3> images;
        for (int c = 0; c < 3; ++c) {
            images[static_cast<std::size_t>(c)] = View(c).OverlayLayer().copy();
        }
        return images;
    };
    const auto plain = layers();
    const float v = State(1).cursorAmplitude;
    const auto record = std::make_unique<data::FileData>(container->CurData());

    Key(1, Qt::Key_E);
    EXPECT_TRUE(display.expAmplify);
    EXPECT_EQ(stateChanged.count(), 1);
    const auto amplified = layers();
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_NE(amplified[c], plain[c]) << c;
    }
    EXPECT_EQ(State(1).cursorAmplitude, v);
    EXPECT_TRUE(container->CurData() == *record);

    Key(1, Qt::Key_Y);
    const QImage spectrumAmplified = View(1).RenderFull();
    Key(1, Qt::Key_E);
    EXPECT_FALSE(display.expAmplify);
    EXPECT_EQ(View(1).RenderFull(), spectrumAmplified);
    Key(1, Qt::Key_S);
    EXPECT_EQ(layers(), plain);

    AnswerDialogs(1, "2.5");
    Menu(1, ID_MENU_EXPGAIN);
    EXPECT_EQ(caption, "指数放大设置");
    EXPECT_EQ(offered, "10");
    EXPECT_EQ(display.expEndGain, 2.5f);
}

// T, W and D place 端部, 外露 and 底部 at the cursor as the context menu does, in time mode
// only; 512-sample records keep their clicks on even indices.
TEST_F(ViewTest, MarkerKeysPlaceTheMarkersAtTheCursor) {
    struct Case {
        int sampleCount, top, bottom, exposed, ground; // clicks at 51, 301, then 121
    };
    // 1.0 m at 4000 m/s and 10 us: 50 samples after the top, 100 indices for 512 samples.
    for (const Case c : {Case{1024, 51, 301, 101, 121}, Case{512, 52, 302, 152, 122}}) {
        SCOPED_TRACE(c.sampleCount);
        container->SetDisplayMode(ID_MENU_DRAW);
        Load(MakeRecord(c.sampleCount));
        QSignalSpy changes(container.get(), &DrawView::analysisChanged);
        Click(0, 10);
        Click(0, 301);
        Key(0, Qt::Key_D); // no top yet
        Key(0, Qt::Key_W);
        EXPECT_EQ(State(0).bottomSet, 0);
        EXPECT_EQ(State(0).exposedSet, 0);
        Click(0, 51);
        Key(0, Qt::Key_T);
        EXPECT_EQ(State(0).topSet, 1);
        EXPECT_EQ(State(0).topIndex, c.top);
        EXPECT_EQ(State(0).cursorSet, 0) << "taken by the marker";
        Click(0, 301);
        Key(0, Qt::Key_D);
        EXPECT_EQ(State(0).bottomIndex, c.bottom);
        EXPECT_EQ(State(0).exposedIndex, c.exposed) << "the default exposed marker";
        Click(0, 121);
        Key(0, Qt::Key_W);
        EXPECT_EQ(State(0).exposedIndex, c.ground);
        EXPECT_EQ(changes.count(), 3);

        // In the spectrum the keys, like the menu, place nothing.
        Click(0, 200);
        container->SetDisplayMode(ID_MENU_LIST);
        for (const int key : {Qt::Key_T, Qt::Key_W, Qt::Key_D}) {
            Key(0, key);
        }
        EXPECT_EQ(State(0).topIndex, c.top);
        EXPECT_EQ(State(0).bottomIndex, c.bottom);
        EXPECT_EQ(State(0).exposedIndex, c.ground);
        EXPECT_EQ(State(0).cursorSet, 1);
        Key(0, Qt::Key_T, Qt::ControlModifier); // not a marker key
        EXPECT_EQ(changes.count(), 3);
    }
}

// Home and End: the first and last sample the arrows reach, on the arrows' grid and within the
// view (clients 638, 639 or 1098 pixels wide).
TEST_F(ViewTest, HomeAndEndMoveTheCursorToTheFirstAndLastSample) {
    struct Case {
        int sampleCount, containerWidth, zoomSteps, home, end;
    };
    const Case cases[] = {
        {1024, 660, 0, 1, 636},   // the record runs past the view: its last column
        {1024, 1120, 0, 1, 1023}, // the whole record shown
        {512, 1120, 0, 2, 1022},  // sample 511
        {512, 660, 0, 2, 636},
        {512, 661, 0, 2, 636}, // last column 637: on the grid of even indices    {1024, 660, 1, 1,
                               // 318}, // zoomed twice: the last sample shown
    };
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << c.sampleCount << " in " << c.containerWidth);
        container->resize(c.containerWidth, 650);
        display.zoomStep = 1;
        Load(MakeRecord(c.sampleCount));
        Click(0, 10);
        for (int i = 0; i < c.zoomSteps; ++i) {
            Key(0, Qt::Key_BracketRight);
        }
        Click(0, 100);
        Key(0, Qt::Key_Home);
        EXPECT_EQ(State(0).cursorIndex, c.home);
        EXPECT_EQ(State(0).mouseIndex, c.home);
        EXPECT_EQ(State(0).cursorTime, 10);
        Key(0, Qt::Key_End);
        EXPECT_EQ(State(0).cursorIndex, c.end);
        const int sample = c.end / (c.sampleCount == 512 ? 2 : 1);
        EXPECT_EQ(State(0).cursorTime, sample * 10);
        EXPECT_EQ(State(0).cursorAmplitude, State(0).displaySamples[sample]);
        Key(0, Qt::Key_Left);
        EXPECT_EQ(State(0).cursorIndex, c.end - (c.sampleCount == 512 ? 2 : 1)) << "on the grid";
        Key(0, Qt::Key_Space);
    }
}

// Shift+F10 and the menu key open the context menu at the cursor, half-way down the view, or in
// the middle of a view without a cursor; in time mode only.
TEST_F(ViewTest, ShiftF10AndTheMenuKeyOpenTheContextMenuAtTheCursor) {
    Load(MakeRecord());
    std::vector<QPoint> opened;
    View(1).menuRunner = [&opened](QMenu&, const QPoint& pos) -> QAction* {
        opened.push_back(pos);
        return nullptr;
    };
    const auto global = [this](int clientX) {
        return View(1).mapToGlobal(QPoint(clientX + 1, View(1).height() / 2));
    };
    Key(1, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(opened, std::vector<QPoint>{global(638 / 2)}) << "no cursor";

    opened.clear();
    Click(1, 10);
    Click(1, 120);
    Key(1, Qt::Key_Menu);
    Key(1, Qt::Key_BracketRight); // zoom 2: the cursor's column doubles
    Key(1, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(opened, (std::vector<QPoint>{global(120), global(240)}));

    opened.clear();
    Key(1, Qt::Key_F10); // F10 alone, Ctrl+F10: not the menu
    Key(1, Qt::Key_F10, Qt::ControlModifier);
    container->SetDisplayMode(ID_MENU_LIST);
    Key(1, Qt::Key_Menu);
    Key(1, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(opened.empty());
}

// With no top, the suggestion is drawn from the impact as soon as the file is open; A places
// the top there and the suggested bottom with it, and one undo takes both back.
TEST_F(ViewTest, KeyAWithoutATopPlacesTopAndBottomAsOneUndoStep) {
    const gfx::Pen dashed{gfx::PenStyle::Dash, 1, {200, 0, 200}};
    for (const int samples : {1024, 512}) {
        SCOPED_TRACE(samples);
        Load(GeneratedPost(samples));
        ASSERT_TRUE(State(0).suggestedBottom);
        const BottomSuggestion suggestion = *State(0).suggestedBottom;
        EXPECT_NEAR(suggestion.totalLength, 2.2, 0.10);
        ASSERT_EQ(State(0).topSet, 0);

        // The dashed line and its label, as the view paints itself now.
        gfx::RecordingSurface surface({638, 198});
        MyViewState painted = State(0);
        PaintView(surface, painted, {container->CurData(), display, -1, 0});
        const auto lines = surface.LinesWith(dashed);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].from.x, suggestion.bottomIndex);
        const std::string label =
            "建议 " + std::to_string(std::lround(100.0f * suggestion.confidence)) + "% 同相";
        EXPECT_TRUE(surface.FindText(label)) << label;

        QSignalSpy changes(container.get(), &DrawView::analysisChanged);
        Key(0, Qt::Key_A);
        EXPECT_EQ(State(0).topSet, 1);
        EXPECT_EQ(State(0).topIndex, suggestion.topIndex);
        EXPECT_EQ(State(0).bottomSet, 1);
        EXPECT_EQ(State(0).bottomIndex, suggestion.bottomIndex);
        EXPECT_EQ(State(0).exposedSet, 1);
        EXPECT_FLOAT_EQ(container->CollectAnalysis().channels[0].totalLength,
                        suggestion.totalLength);
        EXPECT_EQ(changes.count(), 1);
        EXPECT_TRUE(container->Modified());

        ASSERT_TRUE(container->Undo());
        EXPECT_EQ(State(0).topSet, 0);
        EXPECT_EQ(State(0).bottomSet, 0);
        EXPECT_EQ(State(0).exposedSet, 0);
        EXPECT_FALSE(container->CanUndo()) << "top and bottom were one step";
        EXPECT_FALSE(container->Modified());
        ASSERT_TRUE(State(0).suggestedBottom);
        EXPECT_EQ(State(0).suggestedBottom->bottomIndex, suggestion.bottomIndex);
    }
}

// A calibrated speed outside 2500..6500 m/s is taken only when the user confirms it (是).
TEST_F(ViewTest, CalibrationAsksBeforeTakingAnUnusualSpeed) {
    struct Case {
        const char* length;
        bool answer;
        int speed;            // the record's after the command
        const char* question; // nullptr: none asked
    };
    // Tb - TO = 1000 us.
    const Case cases[] = {
        {"2.000", false, 4000, nullptr},
        {"1.250", false, 2500, nullptr},
        {"3.250", false, 6500, nullptr},
        {"50", false, 3000, "标定波速为 100000 m/s，超出常见范围（2500～6500 m/s），是否采用？"},
        {"50", true, 100000, "标定波速为 100000 m/s，超出常见范围（2500～6500 m/s），是否采用？"},
        {"1.000", false, 3000, "标定波速为 2000 m/s，超出常见范围（2500～6500 m/s），是否采用？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << (c.answer ? " 是" : " 否"));
        Load(MakeRecord(1024, 10, 3000));
        Click(0, 10);
        Click(0, 50);
        Key(0, Qt::Key_T);
        Click(0, 150);
        Key(0, Qt::Key_D);
        QSignalSpy changes(&View(0), &MyView::analysisChanged);
        QStringList asked;
        View(0).questionRunner = [&asked, &c](const QString& text) {
            asked << text;
            return c.answer;
        };
        AnswerDialogs(0, c.length);
        Menu(0, ID_MENU_CALIBRATE);
        EXPECT_EQ(asked, c.question ? QStringList{QString::fromUtf8(c.question)} : QStringList{});
        EXPECT_EQ(container->CurData().waveSpeed, c.speed);
        EXPECT_EQ(changes.count(), c.speed == 3000 ? 0 : 1);
    }
}
