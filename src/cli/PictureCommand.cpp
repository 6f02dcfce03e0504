/*
 * Draws one measurement file into one bitmap. RunPicture settles the view size, output name,
 * symbolic link policy and code page first, then checks the output, loads the record, and only
 * then sets up the application and draws. Wrong arguments therefore end as usage errors before the
 * file is read, and load or write failures end with kExitFailed.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/GuiSupport.h"
#include "cli/ReportFiles.h"

#include "data/FileData.h"
#include "export/Pictures.h"
#include "printing/PictureExport.h"

#include <array>
#include <memory>
#include <ostream>

namespace tarvell::cli {

namespace {

constexpr std::string_view kHelp =
    R"(Usage: tarvell-cli picture [--size WxH] [-o OUT.bmp] [--code-page CP] FILE

Draws the one picture of a measurement file as the program saves it: the report title, the
metadata table and the waveform of the file's channel with markers and length bars, half as
wide as the report view and as high, as a 24-bit BMP.

  --size WxH     the report view's client area the picture follows, each side 1 to 8192
                 (default 1600x900, which gives a picture of 800x900)
  --code-page CP legacy code page of the report lines in the file (default GB18030)
  -o OUT.bmp     the picture to write; replaced as a whole, never a file given, by any name
                 (default: beside the file, its .pt extension replaced by .bmp; a symbolic
                 link at that default name is refused and left as it is)
)";

constexpr int kDefaultWidth = 1600;
constexpr int kDefaultHeight = 900;

} // namespace

int RunPicture(Args args, std::ostream& out, std::ostream& err) {
    static constexpr std::array<OptionDef, 4> kOptions{
        {{"--size", true}, kCodePageOption, kOutputOption, kOutputLongOption}};
    ParsedArgs parsed;
    if (const auto problem = ParseArgs(args, kOptions, parsed))
        return UsageError(err, "picture", *problem);
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    // The single name is used below both as the input and as the base of the default output name.
    if (parsed.operands.size() != 1)
        return UsageError(err, "picture", "需要恰好一个文件");
    const std::string& file = parsed.operands.front();
    // Holds the defaults unless --size is given; ParsePixelSize then fills in both sides, and text
    // it refuses ends the command.
    gfx::Size view{kDefaultWidth, kDefaultHeight};
    if (parsed.Has("--size") && !ParsePixelSize(parsed.Value("--size"), view.width, view.height))
        return UsageError(err, "picture",
                          "--size 须为 宽x高，每边 1.." + std::to_string(kMaxPixelSide));
    // Empty means no -o was given. The link policy below is chosen from that, so it has to be read
    // before the default name is filled in.
    std::string output = OutputOf(parsed);
    // A name the command makes itself refuses a symbolic link; one typed after -o may be one.
    const data::LinkPolicy links =
        output.empty() ? data::LinkPolicy::Refuse : data::LinkPolicy::Follow;
    if (output.empty())
        output = exports::PicturePath(file);
    // Runs on the final name, so a default name that falls on the input is caught as well as one
    // typed after -o.
    if (InputReplacedBy(output, parsed.operands))
        return UsageError(err, "picture", "图片将覆盖输入文件 " + file);

    std::string codePage;
    if (const auto problem = CodePageOf(parsed, codePage))
        return UsageError(err, "picture", *problem);
    // Checked before loading, so an unusable output costs no reading or drawing.
    if (!OutputUsable(err, output, links))
        return kExitFailed;

    const auto record = std::make_unique<data::FileData>();
    if (const auto loaded = record->LoadFromFile(file, codePage); !loaded) {
        ReportFailure(err, file, loaded.error(), true);
        return kExitFailed;
    }
    // Held in a local until the function returns, so it outlives the drawing below.
    const auto app = EnsureApplication();
    // Gets the same link policy as the check above, so the write follows the rule the name was
    // checked under.
    if (const auto written =
            printing::WriteOnePicture(*record, view, output, kHeadlessScreenHeight, links);
        !written) {
        ReportWriteFailure(err, written.error());
        return kExitFailed;
    }
    out << "图片已保存至" << output << '\n';
    return kExitOk;
}

} // namespace tarvell::cli
