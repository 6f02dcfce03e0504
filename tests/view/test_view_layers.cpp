#include "view/DrawView.h"
#include "view/MyView.h"

#include "plot/ViewLogic.h"
#include "plot/ViewPainter.h"

#include <QApplication>
#include <QScreen>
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

// Three channels of a decaying oscillation with a few clear extremes for the peak marks.
data::FileData Oscillation(int sampleCount) {
    data::FileData record;
    record.sampleCount = sampleCount;
    record.sampleInterval = 10;
    record.waveSpeed = 4000;
    record.exposedLengthHint = 1.0f;
    record.channelFilter = {0, 0, 0};
    for (int c = 0; c < data::kChannels; ++c) {
        for (int i = 0; i < sampleCount; ++i) {
            const double phase = 2.0 * std::numbers::pi * i / (40.0 + 10 * c);
            record.rawSamples[c][i] =
                static_cast<std::int16_t>(1400.0 * std::sin(phase) * std::exp(-i / 400.0));
        }
    }
    return record;
}

// A shown container whose view 0 is selected with top, bottom (and so exposed) markers and a
// cursor placed by the user.
class LayerTest : public ::testing::Test {
protected:
    void Open(int sampleCount) {
        container = std::make_unique<DrawView>(display);
        container->resize(720, 3 * 220 + 50); // clients 698 x 218
        container->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(container.get()));
        display.m_bFileLoaded = 1;
        display.fillUpper = 1;
        container->Load(Oscillation(sampleCount));
        Settle();
        ClickAt(50);
        Command(ID_MENU_TOP);
        ClickAt(300);
        Command(ID_MENU_BOTTOM);
        ClickAt(200);
    }

    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }
    MyView& View(int c = 0) { return *container->View(c); }
    void ClickAt(int x) {
        QTest::mouseClick(&View(), Qt::LeftButton, {}, QPoint(x + 1, 41));
        Settle();
    }
    void Command(int id) {
        View().ExecCommand(id);
        Settle();
    }
    void Press(int key) {
        QTest::keyClick(&View(), static_cast<Qt::Key>(key));
        Settle();
    }
    // What the window shows of view c, partial updates included.
    QImage Shown(int c) {
        const QRect client = View(c).ClientRect().translated(View(c).pos());
        return container->screen()
            ->grabWindow(container->winId(), client.x(), client.y(), client.width(),
                         client.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    DisplayState display;
    std::unique_ptr<DrawView> container;
};

// Whatever an action redraws of the layer, the window and the layer end up exactly as a full
// repaint of the state after it; the moves of the cursor and of the bottom marker leave the
// plot under the overlays as it was.
TEST_F(LayerTest, ChangesPaintExactlyLikeAFullRepaint) {
    struct Case {
        const char* name;
        int sampleCount;
        std::function<void()> action;
        bool keepsPlot;
    };
    const Case cases[] = {
        {"cursor move", 1024, [this] { ClickAt(201); }, true},
        {"cursor onto the bottom marker", 1024, [this] { ClickAt(300); }, true},
        {"cursor at the right edge", 1024, [this] { ClickAt(697); }, true},
        {"arrow", 1024, [this] { Press(Qt::Key_Right); }, true},
        {"bottom placed", 1024,
         [this] {
             ClickAt(420);
             Command(ID_MENU_BOTTOM);
         },
         true},
        {"top placed", 1024,
         [this] {
             ClickAt(90);
             Command(ID_MENU_TOP);
         },
         false},
        {"markers cleared", 1024, [this] { Press(Qt::Key_Space); }, false},
        {"zoom step", 1024, [this] { Press(Qt::Key_BracketRight); }, false},
        {"amplitude step", 1024, [this] { Press(Qt::Key_Up); }, false},
        {"512-sample record, cursor move", 512, [this] { ClickAt(251); }, true},
        // Another channel's filter can change how sure the suggestion is without moving it.
        {"the suggestion's confidence alone", 1024,
         [this] {
             MyViewState& state = View().State();
             BottomSuggestion shown;
             shown.bottomIndex = 250;
             shown.confidence = 0.9f;
             state.suggestedBottom = shown;
             state.suggestedBottoms = {shown};
             View().Repaint();
             Settle();
             state.suggestedBottom->confidence = 0.61f;
             state.suggestedBottoms.front().confidence = 0.61f;
             View().Repaint();
             Settle();
         },
         false},
        {"spectrum, cursor move", 1024,
         [this] {
             Press(Qt::Key_Y);
             ClickAt(120);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.sampleCount);
        const int before = View().BasePaints();
        c.action();
        if (c.keepsPlot) {
            EXPECT_EQ(View().BasePaints(), before);
        }
        for (int v = 0; v < data::kChannels; ++v) {
            SCOPED_TRACE(testing::Message() << "view " << v);
            const QImage full = View(v).RenderFull();
            ASSERT_EQ(View(v).OverlayLayer(), full);
            ASSERT_EQ(Shown(v), full);
        }
    }
}

// A cursor move touches the columns of the old and the new cursor line and the readout block,
// nothing else; the plot without the overlays is what it was.
TEST_F(LayerTest, ACursorMoveRedrawsOnlyItsColumnsAndTheReadout) {
    Open(1024);
    MyView& view = View();
    const QImage plot = view.StaticLayer();
    const ViewContext ctx{container->CurData(), display, container->SelectedView(),
                          container->SpectrumShown()};
    ButtonUp(view.State(), ctx, 400);
    const QRegion changed = view.RenderLayers();

    const QSize size = view.OverlayLayer().size();
    const QRect readout =
        QRect(QPoint(size.width() - size.width() / 6, 10), size) & QRect(QPoint(0, 0), size);
    for (const int x : {200, 400}) {
        EXPECT_TRUE(changed.contains(QPoint(x, size.height() / 2))) << x;
    }
    EXPECT_TRUE(changed.contains(readout));
    const QRegion allowed =
        QRegion(readout) + QRect(196, 0, 9, size.height()) + QRect(396, 0, 9, size.height());
    EXPECT_TRUE((changed - allowed).isEmpty()) << changed.boundingRect().width();
    EXPECT_EQ(view.OverlayLayer(), view.RenderFull());

    // The plot and readout under the overlays differ only inside the readout block.
    const QImage after = view.StaticLayer();
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < readout.left(); ++x) {
            ASSERT_EQ(after.pixel(x, y), plot.pixel(x, y)) << x << "," << y;
        }
    }
}

} // namespace
