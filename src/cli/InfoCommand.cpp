/*
 * Prints the contents of measurement files, either as an aligned listing or as JSON. RunInfo loads
 * the files one after another into a record and passes each to InfoText or InfoJson, which return
 * the finished text. Both compute the bottom suggestions afresh from the loaded record through
 * SuggestAll and turn them into strings with SuggestionTexts, so the two forms differ in layout
 * and in how they show a missing value. A file that fails to load is reported and skipped.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include "data/FileData.h"
#include "data/TextCodec.h"
#include "gfx/FormatText.h"
#include "plot/SuggestBottom.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace tarvell::cli {

namespace {

// The suggestion names and their null rule described here are produced by InfoJson, so text and
// code have to change together.
constexpr std::string_view kHelp =
    R"(Usage: tarvell-cli info [--json] [--code-page CP] FILE...

Shows every field of each measurement file: the instrument header, the saved analysis of the
three channels and the report metadata; then, per channel, the bottom marker the program
suggests and the total length it gives, measured from the channel's top marker or, when it has
none, from the impact peak (the suggestion's top index says which; none of the three without a
plausible toe echo). A length that is NaN or infinite was not measured and is shown as "—";
a negative zero is shown as 0.

  --json   one JSON object per file (an array for several files), with the record's field
           names; floats read back to the same single-precision value, and NaN or an
           infinity (a length not measured) is null; the suggestion as suggestionTopIndex,
           suggestedBottomIndex, suggestedTotalLength and suggestionConfidence, 0..1 (all
           four null for none), and every candidate bottom per channel, the suggestion
           first, in suggestionCandidates: index, length, confidence and sign (1 for an echo
           of the impact's sign, a toe softer than the post; -1 for the other, a stiffer
           one); an empty array for none. path is the file name as given, as text: each byte that does
           not begin a valid UTF-8 sequence (a name from a GBK system, say) is read as one
           U+FFFD; pathHex, always present, holds the name's bytes in lower-case hex, so the
           exact name can be recovered
  --code-page CP   legacy code page of the text in the files (default GB18030)
)";

// Strings are inserted without quotes or escapes, so a caller must pass finished JSON such as
// "null", a number or a whole array. Floats go through FormatFloat in JSON mode, which keeps NaN
// and infinities out of the output.
template <class T> std::string JsonArray(const std::array<T, data::kChannels>& values) {
    std::string out = "[";
    for (std::size_t c = 0; c < values.size(); ++c) {
        out += c == 0 ? "" : ", ";
        if constexpr (std::is_same_v<T, float>) {
            out += FormatFloat(values[c], true);
        } else if constexpr (std::is_same_v<T, std::string>) {
            out += values[c]; // already JSON
        } else {
            out += std::to_string(values[c]);
        }
    }
    return out + "]";
}

using Suggestions = std::array<plot::ChannelSuggestion, data::kChannels>;

Suggestions SuggestAll(const data::FileData& r) {
    Suggestions all;
    for (int c = 0; c < data::kChannels; ++c) {
        // The position in the result is the channel number, which later code relies on to line the
        // suggestions up with the record's own arrays.
        all[static_cast<std::size_t>(c)] = plot::SuggestForChannel(r, c);
    }
    return all;
}

// Each channel's suggested top index, bottom index, total length and confidence as text; all
// four `none` where there is no suggestion. The bottom decides: a top index of 0 is an impact
// peak on the first sample, and a top without a bottom suggests nothing.
std::array<std::array<std::string, data::kChannels>, 4>
SuggestionTexts(const Suggestions& all, const std::string& none, bool json) {
    // The first index is the quantity and the second the channel, so each row can go straight to
    // JsonArray or ChannelRow. Both callers address the rows by number, 0 to 3, and depend on this
    // order.
    std::array<std::array<std::string, data::kChannels>, 4> texts;
    for (std::size_t c = 0; c < all.size(); ++c) {
        const auto& s = all[c];
        texts[0][c] = s.bottom ? std::to_string(s.topIndex) : none;
        texts[1][c] = s.bottom ? std::to_string(s.bottom->bottomIndex) : none;
        texts[2][c] = s.bottom ? FormatFloat(s.bottom->totalLength, json) : none;
        texts[3][c] = s.bottom ? FormatFloat(s.bottom->confidence, json) : none;
    }
    return texts;
}

// Each channel's candidate bottoms as a JSON array, the suggestion first: bottom index, total
// length, confidence and the echo's sign against the impact's (1 the same, -1 the other).
std::array<std::string, data::kChannels> CandidateTexts(const Suggestions& all) {
    std::array<std::string, data::kChannels> texts;
    for (std::size_t c = 0; c < all.size(); ++c) {
        std::string& out = texts[c];
        out = "[";
        for (const plot::BottomSuggestion& candidate : all[c].candidates) {
            // The opening bracket alone has size 1, so the first candidate gets no comma. A
            // channel without candidates ends up as "[]".
            out += out.size() > 1 ? ", " : "";
            out += "{\"index\": " + std::to_string(candidate.bottomIndex) +
                   ", \"length\": " + FormatFloat(candidate.totalLength, true) +
                   ", \"confidence\": " + FormatFloat(candidate.confidence, true) + ", \"sign\": " +
                   (candidate.reflection == plot::ToeReflection::Inverted ? "-1" : "1") + "}";
        }
        out += "]";
    }
    return texts;
}

std::string LowerHex(std::string_view bytes) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (const char c : bytes) {
        // Without the cast a byte such as 0xE9 could be negative and index outside the digits. As
        // unsigned it gives 0xE and 0x9, written "e9".
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

// A stored length in the listing: the shortest text that reads back to it, "0" also for -0.0,
// and the mark of a length that was not measured for NaN and the infinities.
std::string LengthListed(float metres) {
    if (!gfx::IsMeasured(metres))
        return std::string(gfx::kNotMeasured);
    // -0.0f compares equal to 0.0f, so both take the fixed "0"; FormatFloat would write "-0".
    return metres == 0.0f ? "0" : FormatFloat(metres);
}

// Characters, not bytes: the columns line up also with "—" in them.
std::size_t ShownWidth(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // UTF-8 continuation bytes have the form 10xxxxxx, which the mask reduces to 0x80. "—" is
        // the three bytes E2 80 94, and only E2 is counted, giving width 1.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string InfoJson(const std::string& path, const data::FileData& r) {
    std::ostringstream o;
    // The value is written as it stands, so it must be JSON already; text goes through JsonString
    // first. Only the closing field may pass `last`, as JSON allows no trailing comma.
    const auto field = [&](std::string_view name, const std::string& value, bool last = false) {
        o << "  " << JsonString(name) << ": " << value << (last ? "\n" : ",\n");
    };
    const auto integer = [](std::int32_t v) { return std::to_string(v); };
    o << "{\n";
    // ValidUtf8 runs first so that JsonString does not meet an invalid byte and escape it in its
    // own way. The next field takes the untouched bytes of the same path.
    field("path", JsonString(data::ValidUtf8(path)));
    field("pathHex", JsonString(LowerHex(path)));
    field("highPass", integer(r.highPass));
    field("lowPass", integer(r.lowPass));
    field("sampleInterval", integer(r.sampleInterval));
    field("sampleCount", integer(r.sampleCount));
    field("deviceParam1", integer(r.deviceParam1));
    field("deviceParam2", integer(r.deviceParam2));
    field("deviceParam3", integer(r.deviceParam3));
    field("deviceParam4", integer(r.deviceParam4));
    field("deviceParam5", integer(r.deviceParam5));
    field("deviceParam6", integer(r.deviceParam6));
    field("deviceParam7", integer(r.deviceParam7));
    field("waveSpeed", integer(r.waveSpeed));
    field("deviceWaveSpeed", integer(r.deviceWaveSpeed));
    field("projectText", JsonString(r.projectText));
    field("fileText", JsonString(r.fileText));
    field("exposedLengthHint", FormatFloat(r.exposedLengthHint, true));
    field("testDate", JsonString(data::FormatDate(r.testDate)));
    field("channelAmplitude", JsonArray(r.channelAmplitude));
    field("channelFilter", JsonArray(r.channelFilter));
    field("topIndex", JsonArray(r.topIndex));
    field("exposedIndex", JsonArray(r.exposedIndex));
    field("bottomIndex", JsonArray(r.bottomIndex));
    field("topTime", JsonArray(r.topTime));
    field("bottomTime", JsonArray(r.bottomTime));
    field("totalLength", JsonArray(r.totalLength));
    field("exposedLength", JsonArray(r.exposedLength));
    field("embeddedDepth", JsonArray(r.embeddedDepth));
    field("postNoOverride", integer(r.postNoOverride));
    field("selectedChannel", integer(r.selectedChannel));
    field("analysedFlag", integer(r.analysedFlag));
    field("hasReportInfo", integer(r.hasReportInfo));
    const auto& info = r.reportInfo;
    // Written whatever hasReportInfo says, so a reader has to look at that field to know whether
    // the record carries metadata.
    o << "  \"reportInfo\": {\n"
      << "    \"title\": " << JsonString(info.title) << ",\n"
      << "    \"project\": " << JsonString(info.project) << ",\n"
      << "    \"postNo\": " << JsonString(info.postNo) << ",\n"
      << "    \"testTime\": " << JsonString(info.testTime) << ",\n"
      << "    \"unit\": " << JsonString(info.unit) << ",\n"
      << "    \"inspector\": " << JsonString(info.inspector) << "\n"
      << "  },\n";
    // Computed once and used for the chosen suggestion and for the candidate list, so both come
    // from the same result.
    const Suggestions all = SuggestAll(r);
    const auto suggested = SuggestionTexts(all, "null", true);
    field("suggestionTopIndex", JsonArray(suggested[0]));
    field("suggestedBottomIndex", JsonArray(suggested[1]));
    field("suggestedTotalLength", JsonArray(suggested[2]));
    field("suggestionConfidence", JsonArray(suggested[3]));
    // Carries the `last` flag; a field added after it must take the flag over, or the object loses
    // a comma.
    field("suggestionCandidates", JsonArray(CandidateTexts(all)), true);
    o << "}";
    return o.str();
}

// The longest labels, such as "Instrument wave speed", have 21 characters, which leaves one blank
// before the value. setw never cuts, so a label of 22 or more would run into its value.
constexpr int kLabelWidth = 22;
constexpr int kColumnWidth = 12;

void Line(std::ostream& o, std::string_view label, const std::string& value) {
    // The value may be text from the file, so it is escaped here for all callers. The width
    // applies to the label alone.
    o << "  " << std::left << std::setw(kLabelWidth) << label << TerminalText(value) << '\n';
}

template <class T>
void ChannelRow(std::ostream& o, std::string_view label, const std::array<T, data::kChannels>& v) {
    o << "  " << std::left << std::setw(kLabelWidth) << label;
    for (const T& value : v) {
        std::string text;
        if constexpr (std::is_same_v<T, float>) {
            text = LengthListed(value);
        } else if constexpr (std::is_same_v<T, std::string>) {
            text = value;
        } else {
            text = std::to_string(value);
        }
        // The leading space keeps columns apart even when a value outgrows its width.
        const std::size_t width = ShownWidth(text);
        const auto column = static_cast<std::size_t>(kColumnWidth - 1);
        // The padding is worked out by hand because setw would count the bytes of "—". With a
        // column of 11, "—" gets ten blanks. The comparison comes before the subtraction, as the
        // unsigned difference would wrap round to a huge count for a longer value.
        o << ' ' << std::string(width < column ? column - width : 0, ' ') << text;
    }
    o << '\n';
}

// Any nonzero flag reads as yes, and the stored number stays visible: 2 gives "yes (2)".
std::string YesNo(std::int32_t flag) {
    return (flag != 0 ? "yes (" : "no (") + std::to_string(flag) + ")";
}

// Ends each line itself, the last included, unlike InfoJson, which leaves the line end to RunInfo.
std::string InfoText(const std::string& path, const data::FileData& r) {
    std::ostringstream o;
    const auto& info = r.reportInfo;
    o << TerminalText(path) << '\n';
    Line(o, "Project", r.projectText);
    Line(o, "Post name", r.fileText);
    Line(o, "Test date", data::FormatDate(r.testDate));
    Line(o, "Samples",
         std::to_string(r.sampleCount) + " per channel, every " + std::to_string(r.sampleInterval) +
             " us");
    Line(o, "High-pass", std::to_string(r.highPass) + " Hz");
    Line(o, "Low-pass", std::to_string(r.lowPass) + " Hz");
    // Until a file is analysed the instrument's wave speed is the one in use, and the record
    // keeps no separate copy of it.
    const bool analysed = r.analysedFlag != 0;
    Line(o, "Wave speed",
         std::to_string(r.waveSpeed) + " m/s" +
             (analysed ? " (saved analysis)" : " (set on the instrument)"));
    Line(o, "Instrument wave speed",
         analysed ? std::to_string(r.deviceWaveSpeed) + " m/s"
                  : std::to_string(r.deviceWaveSpeed) + " (kept only for analysed files)");
    // The unit is added only to a measured length, so the mark for a missing one stands alone.
    Line(o, "Exposed length hint",
         LengthListed(r.exposedLengthHint) + (gfx::IsMeasured(r.exposedLengthHint) ? " m" : ""));
    Line(o, "Device words 1-7",
         std::to_string(r.deviceParam1) + " " + std::to_string(r.deviceParam2) + " " +
             std::to_string(r.deviceParam3) + " " + std::to_string(r.deviceParam4) + " " +
             std::to_string(r.deviceParam5) + " " + std::to_string(r.deviceParam6) + " " +
             std::to_string(r.deviceParam7));
    Line(o, "Analysed", YesNo(r.analysedFlag));
    // Only -1 is treated as no choice. Other values are printed as stored, counted from 0 like the
    // channel header below.
    Line(o, "Selected channel",
         r.selectedChannel == -1 ? std::string("none (-1)") : std::to_string(r.selectedChannel));
    o << "  " << std::left << std::setw(kLabelWidth) << "Channel";
    for (int c = 0; c < data::kChannels; ++c) {
        // One blank plus a width of kColumnWidth - 1 matches ChannelRow, so the numbers stand over
        // their columns. setw is enough here because digits are single bytes. std::right stays in
        // force on the stream, which is why the rows set std::left again.
        o << ' ' << std::right << std::setw(kColumnWidth - 1) << c;
    }
    o << '\n';
    ChannelRow(o, "Amplitude (mV)", r.channelAmplitude);
    ChannelRow(o, "Filter (Hz)", r.channelFilter);
    ChannelRow(o, "Top index", r.topIndex);
    ChannelRow(o, "Exposed index", r.exposedIndex);
    ChannelRow(o, "Bottom index", r.bottomIndex);
    ChannelRow(o, "TO (us)", r.topTime);
    ChannelRow(o, "Tb (us)", r.bottomTime);
    ChannelRow(o, "Total length (m)", r.totalLength);
    ChannelRow(o, "Exposed length (m)", r.exposedLength);
    ChannelRow(o, "Embedded depth (m)", r.embeddedDepth);
    // These rows are strings, so ChannelRow prints them without LengthListed. "-" means there is
    // no suggestion, as distinct from the "—" of a length that was not measured.
    const auto suggested = SuggestionTexts(SuggestAll(r), "-", false);
    ChannelRow(o, "Suggestion from top", suggested[0]);
    ChannelRow(o, "Suggested bottom", suggested[1]);
    ChannelRow(o, "Suggested length (m)", suggested[2]);
    ChannelRow(o, "Suggestion confidence", suggested[3]);
    Line(o, "Report metadata", YesNo(r.hasReportInfo));
    Line(o, "  Title", info.title);
    Line(o, "  Project", info.project);
    Line(o, "  Post number", info.postNo);
    Line(o, "  Test time", info.testTime);
    Line(o, "  Testing unit", info.unit);
    Line(o, "  Inspector", info.inspector);
    Line(o, "Post number override", YesNo(r.postNoOverride));
    return o.str();
}

} // namespace

int RunInfo(Args args, std::ostream& out, std::ostream& err) {
    static constexpr std::array<OptionDef, 2> kOptions{{{"--json", false}, kCodePageOption}};
    ParsedArgs parsed;
    if (const auto problem = ParseArgs(args, kOptions, parsed)) {
        return UsageError(err, "info", *problem);
    }
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    if (parsed.operands.empty()) {
        return UsageError(err, "info", "没有给出文件");
    }
    const bool json = parsed.Has("--json");
    std::string codePage;
    if (const auto problem = CodePageOf(parsed, codePage)) {
        return UsageError(err, "info", *problem);
    }
    // Decided by the files given, not by those that load: two files of which one fails still give
    // an array, with one element, and two failures give an empty array.
    const bool array = json && parsed.operands.size() > 1;
    int code = kExitOk;
    int shown = 0;
    if (array) {
        out << "[\n";
    }
    for (const auto& path : parsed.operands) {
        // A new record for each file, so nothing from the previous one can show up in the next.
        data::FileData record;
        const auto status = record.LoadFromFile(path, codePage);
        if (!status) {
            ReportFailure(err, path, status.error(), true);
            // Later successes do not reset the code, so one bad file makes the whole run return 1
            // while the others are still shown.
            code = kExitFailed;
            continue;
        }
        if (json) {
            // The separator depends on what has been shown, not on the position in the list, so a
            // failed first file leaves no stray comma or blank line.
            out << (shown > 0 ? ",\n" : "") << InfoJson(path, record);
        } else {
            out << (shown > 0 ? "\n" : "") << InfoText(path, record);
        }
        ++shown;
    }
    if (array) {
        out << "\n]\n";
    } else if (json && shown > 0) {
        // InfoJson stops at its closing brace, so a single object gets its line end here. When the
        // only file failed, nothing is written to out.
        out << '\n';
    }
    return code;
}

} // namespace tarvell::cli
