#pragma once

#include "gfx/RecordingSurface.h"
#include "plot/MyViewState.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QDialog;
class QMenu;
class QPainter;

namespace tarvell::view {

class DrawView;

// Commands of the view's context menu.
constexpr std::int32_t ID_MENU_TOP = 32795;
constexpr std::int32_t ID_MENU_OUT = 32796;
constexpr std::int32_t ID_MENU_BOTTOM = 32797;
constexpr std::int32_t ID_MENU_AMPLITUDE = 32798;
constexpr std::int32_t ID_MENU_SPEED = 32799;
constexpr std::int32_t ID_MENU_FILTER = 32800;
constexpr std::int32_t ID_MENU_CLEAR = 32801;
constexpr std::int32_t ID_MENU_CALIBRATE = 32802;    // wave speed from a known length
constexpr std::int32_t ID_MENU_ADOPT_BOTTOM = 32803; // the bottom at the suggested one (key A)
constexpr std::int32_t ID_MENU_EXPGAIN = 32804;      // end gain of the exponential amplification
constexpr std::int32_t ID_MENU_PREV_ECHO = 32805;    // the cursor on the previous echo (Ctrl+Left)
constexpr std::int32_t ID_MENU_NEXT_ECHO = 32806;    // the cursor on the next echo (Ctrl+Right)

// One channel of the open record as waveform or spectrum, with cursor, markers and readouts.
// Paints into one layer of its client size, which the window shows: the plot, the readout block
// and over them, in not-XOR mode, markers, peak marks and cursor. Since a not-XOR line drawn
// again takes itself away, an overlay that moves is drawn twice (old and new place) and nothing
// else; a changed readout block goes back to the plot kept from under it and is drawn anew.
class MyView : public QWidget {
    Q_OBJECT
public:
    MyView(DrawView& container, int channel);

    plot::MyViewState& State() { return m_state; }
    const plot::MyViewState& State() const { return m_state; }
    int ChannelIndex() const { return m_state.channelIndex; }

    // The area inside the one-pixel border, in widget coordinates.
    QRect ClientRect() const;

    // (Re)creates the layer at that size.
    void SizeBuffers(int width, int height);
    // The plot with the readout block, without the overlays: a copy of the shown layer with its
    // overlay lines drawn once more.
    QImage StaticLayer() const;
    const QImage& OverlayLayer() const { return m_overlay; }

    // Brings the layer up to date with the view and its container, redrawing the plot only
    // when something it shows has changed. Returns the part of the layer that changed.
    QRegion RenderLayers();
    // A complete paint on one fresh image of the layer's size, without any cached part.
    QImage RenderFull();
    // Forgets the cached plot, so the next render draws everything anew.
    void InvalidateLayers() { m_keyValid = false; }
    // Renders the layer and schedules the changed part of the window.
    void Repaint();
    // Copies `region` of a layer to the painter's device with the layer's origin at `at`.
    static void ShowLayer(QPainter& painter, const QImage& layer, QPoint at, const QRegion& region);
    // How often the plot under the readout block was drawn anew.
    int BasePaints() const { return m_basePaints; }

    // Context-menu commands (ID_MENU_TOP ... ID_MENU_EXPGAIN) for this view.
    void ExecCommand(int id);

    // Runs the context menu at a global position and returns the chosen action; tests replace
    // it to choose without a pop-up.
    std::function<QAction*(QMenu&, const QPoint&)> menuRunner;
    // Runs a parameter dialog modally and returns its result code; replaceable for tests.
    std::function<int(QDialog&)> dialogRunner;
    // Asks a yes/no question (是/否) and returns true for 是; replaceable for tests.
    std::function<bool(const QString&)> questionRunner;

signals:
    void painted();
    void displayStateChanged();
    void printSettingsRequested();
    // An action that can change the open file's analysis (markers, amplitude, filter, wave
    // speed) has ended; whether it did is for the history to find out.
    void analysisChanged();
    // What an action did not do, or what its result lacks, for the status bar.
    void noted(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Everything the plot under the readout block is drawn from; equal keys give equal pixels.
    struct BaseKey {
        std::uint64_t generation = 0; // loads of the container
        bool loaded = false;
        std::int32_t displayMode = 0;
        std::int32_t spectrumShown = 0;
        bool selected = false;
        std::int32_t fillUpper = 0;
        std::int32_t fillLower = 0;
        QSize size;
        float zoom = 0.0f;
        std::int32_t penWidth = 0;
        std::int32_t filterHz = 0;
        std::int32_t amplitudeFullScale = 0;
        // The top marker alone: the distance scale and the exponential gain start there.
        std::int32_t topIndex = 0;
        std::int32_t topSet = 0;
        std::int32_t sampleCount = 0;
        std::int32_t sampleInterval = 0;
        std::int32_t waveSpeed = 0;
        std::array<std::int16_t, plot::kDisplaySlots> displaySamples{};
        std::array<std::int16_t, plot::kDisplaySlots> rawSamples{};
        bool expAmplify = false;
        float expEndGain = 0.0f;
        // The suggestion lines and labels: the shown one first, then every candidate, each by
        // its index, confidence and reflection (another channel's filter can change a
        // confidence without moving the line).
        struct Suggested {
            std::int32_t bottomIndex = -1;
            float confidence = 0.0f;
            std::int32_t reflection = 0;
            bool operator==(const Suggested&) const = default;
        };
        std::vector<Suggested> suggestions;
        bool operator==(const BaseKey&) const = default;
    };

    plot::ViewContext Context() const;
    void MakeKey(BaseKey& key) const;
    // The drawing calls of the readout block and of the overlays as they would be made now.
    void RecordReadoutAndOverlays(const plot::ViewContext& ctx);
    // Everything drawn anew; returns the whole layer.
    QRegion RenderAll(const plot::ViewContext& ctx);
    // With the plot unchanged: the overlays that moved drawn at their old and new places and a
    // changed readout block drawn again over the plot kept from under it. Nothing when the
    // overlays cannot be taken away line by line.
    std::optional<QRegion> RenderChanges(const plot::ViewContext& ctx);
    // The view of the container whose client area holds `pos` (this view's coordinates) and
    // the client x there; nothing over the borders, the gaps or outside the views.
    std::pair<MyView*, int> ViewUnder(QPointF pos) const;
    void OpenContextMenu(const QPoint& globalPos);
    // After a marker was placed: notes a default exposed marker left out (when the bottom was
    // placed) and a depth of 0 or less.
    void NoteMarkers(bool bottomPlaced);
    // Where Shift+F10 and the menu key open the context menu: at the cursor's column, or the
    // middle of the view without a cursor, half-way down the view; global coordinates.
    QPoint CursorMenuPosition() const;
    // The width the arrow, Home and End keys are bounded by.
    int LayerWidth() const;
    void RunAmplitudeDialog();
    void RunSpeedDialog();
    void RunFilterDialog();
    void RunCalibrateDialog();
    void RunExpGainDialog();
    // Key E: the exponential amplification on or off in all three views.
    void ToggleExpAmplify();
    // The record's new wave speed, as the 设置波速 dialog and the calibration hand it over.
    void ApplyWaveSpeed(int waveSpeed);

    DrawView& m_container;
    plot::MyViewState m_state;
    QImage m_overlay;     // what the window shows
    QRect m_readoutRect;  // where the readout block can draw
    QImage m_readoutBase; // the plot under m_readoutRect
    BaseKey m_key;
    bool m_keyValid = false;
    int m_basePaints = 0;
    // The calls of the readout block and overlays in the layer, and those of the current state.
    std::vector<gfx::DrawCall> m_readoutCalls;
    std::vector<gfx::DrawCall> m_overlayCalls;
    gfx::RecordingSurface m_readoutRecorder;
    gfx::RecordingSurface m_overlayRecorder;
};

} // namespace tarvell::view
