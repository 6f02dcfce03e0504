// Paint costs of one channel view of 1900 x 320 pixels against one plain copy of a layer.
#include "Ratio.h"

#include "plot/ViewLogic.h"
#include "view/DrawView.h"
#include "view/MyView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

using namespace tarvell;
using namespace tarvell::plot;
using namespace tarvell::view;

namespace {

constexpr int kWidth = 1900;
constexpr int kHeight = 320;

// A container whose view 0 is selected and analysed: markers, peak marks and a cursor.
struct Scene {
    DisplayState display;
    std::unique_ptr<DrawView> container = std::make_unique<DrawView>(display);
    QImage window{kWidth, kHeight, QImage::Format_RGB32};

    explicit Scene(int mode) {
        const auto loaded = std::make_unique<data::FileData>();
        data::FileData& record = *loaded;
        record.sampleCount = 1024;
        record.sampleInterval = 10;
        record.waveSpeed = 4000;
        record.exposedLengthHint = 1.0f;
        for (int c = 0; c < data::kChannels; ++c) {
            for (int i = 0; i < 1024; ++i) {
                const double phase = 2.0 * std::numbers::pi * i / 40.0;
                record.rawSamples[c][i] =
                    static_cast<std::int16_t>(1600.0 * std::sin(phase) * std::exp(-i / 600.0));
            }
            record.topIndex[c] = 60;
            record.exposedIndex[c] = 110;
            record.bottomIndex[c] = 700;
        }
        display.m_bFileLoaded = 1;
        display.fillUpper = 1;
        container->Load(record);
        container->SelectView(0);
        container->SetDisplayMode(mode);
        MyView& view = *container->View(0);
        view.SizeBuffers(kWidth, kHeight);
        RebuildPeakMarks(view.State(), container->CurData());
        view.State().mouseIndex = 500;
        PlaceCursor(view.State(), Context());
        view.RenderLayers();
    }

    ViewContext Context() {
        return {container->CurData(), display, container->SelectedView(),
                container->SpectrumShown()};
    }

    // What the widget's paint does after the layers are current: the overlay to the window.
    void Show(const QRegion& region) {
        QPainter painter(&window);
        MyView::ShowLayer(painter, container->View(0)->OverlayLayer(), QPoint(0, 0), region);
    }
};

void BM_LayerCopy(benchmark::State& state) {
    QImage from(kWidth, kHeight, QImage::Format_RGB32);
    QImage to(kWidth, kHeight, QImage::Format_RGB32);
    from.fill(Qt::white);
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), static_cast<std::size_t>(from.sizeInBytes()));
        benchmark::DoNotOptimize(to.bits());
        benchmark::ClobberMemory();
    }
}

// Everything drawn anew and copied to the window.
void FullRepaint(benchmark::State& state, int mode) {
    Scene scene(mode);
    MyView& view = *scene.container->View(0);
    for (auto _ : state) {
        view.InvalidateLayers();
        scene.Show(view.RenderLayers());
    }
}

void BM_FullRepaintTime(benchmark::State& state) {
    FullRepaint(state, ID_MENU_DRAW);
}
void BM_FullRepaintSpectrum(benchmark::State& state) {
    FullRepaint(state, ID_MENU_LIST);
}

// A drag step of the cursor as the mouse handler runs it and the layers brought up to date;
// `shown` also copies the changed columns on to the window, as the widget's paint does.
void CursorMove(benchmark::State& state, bool shown) {
    Scene scene(ID_MENU_DRAW);
    MyView& view = *scene.container->View(0);
    const ViewSet views = scene.container->Views();
    int x = 400;
    for (auto _ : state) {
        x = x == 400 ? 401 : 400;
        Drag(views, 0, scene.Context(), x);
        const QRegion changed = view.RenderLayers();
        if (shown) {
            scene.Show(changed);
        }
        benchmark::DoNotOptimize(changed);
    }
}

void BM_CursorMove(benchmark::State& state) {
    CursorMove(state, false);
}
void BM_CursorMoveShown(benchmark::State& state) {
    CursorMove(state, true);
}

// The bottom marker stepped between two samples as PlaceBottom leaves the view (a marker that
// moves, the readout with it), the changed part copied on to the window.
void BM_MarkerMove(benchmark::State& state) {
    Scene scene(ID_MENU_DRAW);
    MyView& view = *scene.container->View(0);
    for (auto _ : state) {
        view.State().bottomIndex = view.State().bottomIndex == 700 ? 701 : 700;
        scene.Show(view.RenderLayers());
    }
}

} // namespace

BENCHMARK(BM_LayerCopy);
BENCHMARK(BM_FullRepaintTime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaintSpectrum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CursorMoveShown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkerMove)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    tarvell::bench::CompareTo("BM_FullRepaintTime", "BM_LayerCopy", 8.0);
    tarvell::bench::CompareTo("BM_FullRepaintSpectrum", "BM_LayerCopy", 8.0);
    tarvell::bench::CompareTo("BM_CursorMove", "BM_LayerCopy", 3.0);
    tarvell::bench::CompareTo("BM_CursorMoveShown", "BM_LayerCopy");
    tarvell::bench::CompareTo("BM_MarkerMove", "BM_LayerCopy", 3.0);
    return tarvell::bench::RunBenchmarks(argc, argv);
}
