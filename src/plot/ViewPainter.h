#pragma once

#include "gfx/Surface.h"
#include "plot/MyViewState.h"

#include <functional>

// Painting a channel view on a Surface. A full paint is: RefreshReadouts, then for a loaded
// record PrepareSpectrum (spectrum plot only), PaintBase, PaintReadout and PaintOverlays; before
// any load PaintUnloaded. A cursor move changes nothing PaintBase draws: the overlays are
// not-XOR lines, which drawing again takes away, and ReadoutRect restored from the plot under it
// takes PaintReadout anew.
namespace tarvell::plot {

// Whether the view shows the spectrum plot (spectrum shown, in spectrum mode).
bool ShowsSpectrumPlot(const ViewContext& ctx);

// The spectrum plot's data for a plot of `size`: the channel filtered as the view shows it, its
// spectrum, peak, resolution and scales, into the view. Runs before PaintBase when the spectrum
// plot is shown; painting only reads it.
void PrepareSpectrum(MyViewState& view, const ViewContext& ctx, gfx::Size size);

// The view's spectrum pair made the display state's last pair, which the readout shows.
void PublishSpectrum(const MyViewState& view, DisplayState& display);

// Background, then legend (with a note while the trace is amplified), centre line, waveform
// (times the exponential gain while it is on), the suggested bottom (from the top, or from the
// impact while no top is placed), and distance scale (time domain) or the spectrum plot
// (spectrum mode, from PrepareSpectrum).
void PaintBase(gfx::Surface& surface, const MyViewState& view, const ViewContext& ctx);

// The readout block, time form or spectrum form after the mode shown.
void PaintReadout(gfx::Surface& surface, const MyViewState& view, const ViewContext& ctx);

// Marker lines, peak marks and cursor in not-XOR mode.
void PaintOverlays(gfx::Surface& surface, const MyViewState& view, const ViewContext& ctx);

// The picture of a view before any record is loaded: background, legend (time domain only),
// centre line and readout block.
void PaintUnloaded(gfx::Surface& surface, const MyViewState& view, const ViewContext& ctx);

// Everything PaintReadout can touch on a surface of that size, in the mode shown.
gfx::Rect ReadoutRect(gfx::Size size, const ViewContext& ctx);

// A whole paint on one surface (readouts refreshed, static content, then overlays): what the
// window shows. For pictures and tools without layers.
void PaintView(gfx::Surface& surface, MyViewState& view, const ViewContext& ctx);

// Background colour of a view: light cyan when it is the selected one, else white.
gfx::Color BackgroundColor(const MyViewState& view, const ViewContext& ctx);

// The smallest size, in tenths of a point, the time readout is ever shrunk to.
constexpr int kReadoutFloorTenths = 90;

// Font size in tenths of a point for `lines` readout lines that start at y = 10 and must end
// above the distance scale of a view `height` pixels high (y = height - height / 10):
// `normalTenths` where they fit, else the largest smaller size that fits, but never below
// kReadoutFloorTenths. `lineHeight` gives the line spacing in pixels of a size and must not
// shrink as the size grows.
int FitReadoutTenths(int normalTenths, int height, int lines,
                     const std::function<int(int tenths)>& lineHeight);

} // namespace tarvell::plot
