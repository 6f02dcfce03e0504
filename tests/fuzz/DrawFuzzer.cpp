// Any file the reader accepts, drawn on the recording surface: its report block in both render
// modes and its three channel views in both display modes. Whatever the file holds, the block
// draws only inside its slot and the views' marker, peak and cursor lines stay within a few
// pixels of the view; the sanitizers catch the arithmetic on the way.
#include "FuzzChecks.h"

#include "data/FileData.h"
#include "gfx/RecordingSurface.h"
#include "plot/ViewLogic.h"
#include "plot/ViewPainter.h"
#include "report/ReportChannel.h"
#include "report/ReportLayout.h"
#include "report/ReportRenderer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tarvell::fuzz {
namespace {

bool Inside(gfx::Point p, const gfx::Rect& r) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

void DrawBlock(data::FileData& record, int mode) {
    const gfx::Rect slot{40, 30, 2095, 1124};
    gfx::RecordingSurface s({2200, 1200}, mode == report::kPrintMode ? 600 : 96, 1080);
    report::DrawReportBlock(s, slot, record, report::ReportChannel(record), mode, 10);
    for (const gfx::DrawCall& call : s.Calls()) {
        switch (call.kind) {
        case gfx::DrawCall::Kind::LineTo:
            Check(Inside(call.from, slot) && Inside(call.to, slot), "block lines in the slot");
            break;
        case gfx::DrawCall::Kind::Rectangle:
        case gfx::DrawCall::Kind::FillSolidRect:
        case gfx::DrawCall::Kind::DrawText:
            Check(Inside({call.rect.left, call.rect.top}, slot) &&
                      Inside({call.rect.right, call.rect.bottom}, slot),
                  "block rectangles and text boxes in the slot");
            break;
        case gfx::DrawCall::Kind::TextOut:
            Check(Inside(call.to, slot), "block texts start in the slot");
            break;
        default:
            break;
        }
    }
}

void DrawViews(data::FileData& record) {
    constexpr gfx::Size kView{1200, 300};
    constexpr int kBeside = 4;
    plot::DisplayState display;
    display.m_bFileLoaded = 1;
    for (int channel = 0; channel < data::kChannels; ++channel) {
        auto state = std::make_unique<plot::MyViewState>();
        state->channelIndex = channel;
        plot::LoadViewFromRecord(*state, record, display);
        for (const std::int32_t spectrum : {0, 1}) {
            display.displayMode = spectrum != 0 ? plot::ID_MENU_LIST : plot::ID_MENU_DRAW;
            gfx::RecordingSurface s(kView);
            plot::PaintView(s, *state, {record, display, channel, spectrum});
            for (const gfx::Segment& line : s.Lines()) {
                if (line.mode != gfx::RasterMode::NotXor)
                    continue;
                for (const int x : {line.from.x, line.to.x})
                    Check(x >= -kBeside && x <= kView.width + kBeside, "overlays by the view");
            }
        }
    }
}

} // namespace
} // namespace tarvell::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvell;
    auto record = std::make_unique<data::FileData>();
    if (!data::ParsePt(std::span<const std::uint8_t>(data, size), *record).ok())
        return 0;
    fuzz::DrawBlock(*record, report::kPrintMode);
    fuzz::DrawBlock(*record, report::kPictureMode);
    fuzz::DrawViews(*record);
    return 0;
}
