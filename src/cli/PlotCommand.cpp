/*
 * Renders the analysis pane for one file off screen and saves it as a PNG. RunPlot checks every
 * option before it loads the record, then builds a real DrawView widget, brings it into the wanted
 * state in the order the program would (file, zoom, mode, selection, click) and paints it into an
 * image. The pane and the plot code share one DisplayState. The PNG is encoded in memory and
 * replaces the output only when it is complete.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/GuiSupport.h"
#include "cli/ReportFiles.h"

#include "data/FileData.h"
#include "data/SafeFile.h"
#include "plot/DisplayState.h"
#include "plot/ViewLogic.h"
#include "view/DrawView.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>

namespace tarvell::cli {

namespace {

constexpr std::string_view kHelp =
    R"(Usage: tarvell-cli plot [--mode time|spectrum] [--size WxH] [--zoom-step K]
                        [--select C] [--cursor X] -o OUT.png FILE

Renders the three channel views of a measurement file exactly as the program paints them,
with the markers stored in the file, into a PNG of the analysis pane's size.

  --mode M       time (default) or spectrum
  --size WxH     size of the analysis pane in pixels, each side 1 to 8192: any screen or an A4
                 page at 600 dpi (default 1200x700)
  --zoom-step K  zoom step 0..4 for 0.5, 1, 2, 3 or 4 pixels per sample (default 1)
  --select C     the selected channel 0, 1 or 2 (default: none)
  --cursor X     a click at pixel X inside the selected view, as the left button places the
                 cursor there (needs --select); beyond the view's right edge, a click on its
                 last column
  -o OUT.png     the picture to write; replaced as a whole, never the file itself
)";

constexpr int kDefaultWidth = 1200;
constexpr int kDefaultHeight = 700;
} // namespace

int RunPlot(Args args, std::ostream& out, std::ostream& err) {
    static constexpr std::array<OptionDef, 7> kOptions{{{"--mode", true},
                                                        {"--size", true},
                                                        {"--zoom-step", true},
                                                        {"--select", true},
                                                        {"--cursor", true},
                                                        kOutputOption,
                                                        kOutputLongOption}};
    ParsedArgs parsed;
    if (const auto problem = ParseArgs(args, kOptions, parsed)) {
        return UsageError(err, "plot", *problem);
    }
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    if (parsed.operands.size() != 1) {
        return UsageError(err, "plot", "需要恰好一个文件");
    }
    const std::string output = OutputOf(parsed);
    if (output.empty()) {
        return UsageError(err, "plot", "需要 -o OUT.png");
    }
    if (const auto input = InputReplacedBy(output, parsed.operands)) {
        return UsageError(err, "plot", "图片将覆盖输入文件 " + *input);
    }
    int mode = plot::ID_MENU_DRAW;
    if (parsed.Has("--mode")) {
        const std::string m = parsed.Value("--mode");
        // Spectrum changes the mode, an explicit time keeps the default, and any other text is a
        // usage error.
        if (m == "spectrum") {
            mode = plot::ID_MENU_LIST;
        } else if (m != "time") {
            return UsageError(err, "plot", "--mode 须为 time 或 spectrum");
        }
    }
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    if (parsed.Has("--size") && !ParsePixelSize(parsed.Value("--size"), width, height)) {
        return UsageError(err, "plot",
                          "--size 须为 宽x高，每边 1.." + std::to_string(kMaxPixelSide));
    }
    std::int32_t zoomStep = 1;
    if (parsed.Has("--zoom-step")) {
        const auto k = ParseInt32(parsed.Value("--zoom-step"));
        // The upper bound comes from the table itself, so the index made from zoomStep further
        // down always lies inside kZoomTable.
        if (!k || *k < 0 || *k >= static_cast<std::int32_t>(plot::kZoomTable.size())) {
            return UsageError(err, "plot", "--zoom-step 须为 0..4");
        }
        zoomStep = *k;
    }
    // -1 stands for no selection; both the --cursor check and the drawing code test the sign.
    int select = -1;
    if (parsed.Has("--select")) {
        const auto c = ParseInt32(parsed.Value("--select"));
        if (!c || *c < 0 || *c >= data::kChannels) {
            return UsageError(err, "plot", "--select 须为 0、1 或 2");
        }
        select = *c;
    }
    // An optional rather than a number with a special value, because column 0 is a valid click.
    std::optional<std::int32_t> cursor;
    if (parsed.Has("--cursor")) {
        cursor = ParseInt32(parsed.Value("--cursor"));
        // Text that does not parse leaves cursor empty, so this one test refuses both bad text and
        // negative columns.
        if (!cursor || *cursor < 0) {
            return UsageError(err, "plot", "--cursor 须为 0 或更大的像素列");
        }
        if (select < 0) {
            return UsageError(err, "plot", "--cursor 需要 --select");
        }
    }

    if (!OutputUsable(err, output)) {
        return kExitFailed;
    }
    const std::string& path = parsed.operands.front();
    auto record = std::make_unique<data::FileData>();
    if (const auto status = record->LoadFromFile(path); !status) {
        ReportFailure(err, path, status.error(), true);
        return kExitFailed;
    }

    const auto app = EnsureApplication();
    // The pane is a QWidget, which needs a QApplication; a plain QCoreApplication or
    // QGuiApplication is not enough. The cast also gives null when there is no application object
    // at all.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        err << "tarvell-cli plot: 需要图形界面的应用程序对象\n";
        return kExitFailed;
    }
    // Declared before the pane that is built on it, so it is destroyed after the pane.
    plot::DisplayState display;
    view::DrawView pane(display);
    // Has to be set before show(), or the window would appear on a screen.
    pane.setAttribute(Qt::WA_DontShowOnScreen);
    pane.resize(width, height);
    pane.show(); // lays the views out; nothing reaches a screen
    pane.SetFilePath(QString::fromStdString(path), QString());
    display.m_bFileLoaded = 1;
    pane.Load(*record);
    // The zoom is kept in two places that must agree: the step in the shared display state, and
    // the table's value in each channel view. For example, --zoom-step 3 stores 3 here and
    // kZoomTable[3] in all the views.
    display.zoomStep = zoomStep;
    for (int c = 0; c < data::kChannels; ++c) {
        pane.View(c)->State().zoom = plot::kZoomTable[static_cast<std::size_t>(zoomStep)];
    }
    pane.SetDisplayMode(mode);
    if (select >= 0) {
        // Comes before the context below is built, because that context takes the selected view
        // and the spectrum flag from the pane at that moment.
        pane.SelectView(select);
        if (cursor) {
            // A click lands inside the view, as the mouse's does.
            const int lastColumn = std::max(pane.View(select)->width() - 1, 0);
            const plot::ViewContext ctx{pane.CurData(), display, pane.SelectedView(),
                                        pane.SpectrumShown()};
            // Calls the button logic directly on the view's state, with no mouse event. The column
            // is capped: in a view 1100 pixels wide, --cursor 5000 becomes 1099. The max with 0
            // above keeps the column from going negative if the view has no width.
            plot::ButtonUp(pane.View(select)->State(), ctx, std::min(*cursor, lastColumn));
        }
    }

    // The same size as the pane, so the picture is neither scaled nor cut.
    QImage picture(width, height, QImage::Format_RGB32);
    // A new QImage has undefined contents, so whatever the pane leaves unpainted would otherwise
    // show random pixels.
    picture.fill(Qt::white);
    pane.render(&picture);
    // Encoding goes to memory first, so a failed encode never touches the output. The span made
    // below only points into this array, which must stay alive and unchanged until the write is
    // done.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) {
        ReportFailure(err, output, {data::ErrorCode::CannotCreate, "cannot encode PNG"}, false);
        return kExitFailed;
    }
    // Through a temporary file and a rename: a failed write leaves the old picture whole.
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(png.constData()),
        static_cast<std::size_t>(png.size()));
    if (const auto written = data::ReplaceFileContents(output, bytes); !written) {
        ReportFailure(err, output, written.error(), false);
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace tarvell::cli
