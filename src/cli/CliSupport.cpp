/*
 * Helpers the subcommands share: splitting a command line, reading numbers and sizes, writing
 * floats and JSON strings, and reporting failures. ParseArgs fills a ParsedArgs that CodePageOf
 * and OutputOf then query. Where a function returns an optional string, the string is the
 * complaint and an empty optional means success; the caller hands the complaint to UsageError.
 * Reports take their lead text from FixedText and pass names and reasons through TerminalText.
 */
#include "cli/CliSupport.h"

#include "cli/Commands.h"
#include "data/FileData.h"
#include "data/SafeFile.h"
#include "data/TextCodec.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace tarvell::cli {

// An absent option and a flag both give an empty string, so only Has tells them apart.
std::string ParsedArgs::Value(std::string_view name) const {
    const auto it = options.find(name);
    return it == options.end() ? std::string{} : it->second;
}

std::optional<std::string> ParseArgs(std::span<const std::string> args,
                                     std::span<const OptionDef> defs, ParsedArgs& out) {
    bool operandsOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" are shorter than two characters and count as operands.
        // "-5" standing by itself is looked up as an option unless "--" came before it.
        if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
            out.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            out.help = true;
            continue;
        }
        const auto equals = arg.find('=');
        // Without a '=' the position is npos and substr takes the whole argument. For
        // "--code-page=GBK" it is 11, so the name is the first 11 characters and the value starts
        // at 12.
        const std::string name = arg.substr(0, equals);
        const OptionDef* def = nullptr;
        for (const auto& candidate : defs) {
            if (candidate.name == name) {
                def = &candidate;
            }
        }
        if (def == nullptr) {
            return "未知选项 " + name;
        }
        if (!def->takesValue) {
            if (equals != std::string::npos) {
                return "选项 " + name + " 不带值";
            }
            out.options[name] = "";
        } else if (equals != std::string::npos) {
            // Only the first '=' splits, so a value may contain more of them. "--output=" stores
            // an empty value, and Has is still true for it.
            out.options[name] = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is the value whatever it looks like, even "--" or "-h"; the
            // increment keeps it from being parsed again. A repeated option overwrites the earlier
            // value.
            out.options[name] = args[++i];
        } else {
            return "选项 " + name + " 需要一个值";
        }
    }
    return std::nullopt;
}

std::optional<std::string> CodePageOf(const ParsedArgs& parsed, std::string& codePage) {
    // codePage is assigned before the check, so after a complaint it holds the rejected name.
    codePage = parsed.Has(kCodePageOption.name) ? parsed.Value(kCodePageOption.name)
                                                : std::string(data::kDefaultCodePage);
    if (const auto usable = data::CheckLegacyCodePage(codePage); !usable)
        return std::string(kCodePageOption.name) + " " + codePage + ": " + usable.error().detail;
    return std::nullopt;
}

std::string OutputOf(const ParsedArgs& parsed) {
    // Presence decides, not content: an empty -o still wins over a filled --output.
    return parsed.Has(kOutputOption.name) ? parsed.Value(kOutputOption.name)
                                          : parsed.Value(kOutputLongOption.name);
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "12a" is caught by ptr != end.
    // "2147483648" sets ec as out of range. A leading minus is accepted; a plus sign or a space is
    // not.
    if (ec != std::errc{} || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

bool ParsePixelSize(std::string_view text, int& width, int& height) {
    const auto x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return false;
    const auto w = ParseInt32(text.substr(0, x));
    // "800x600" splits at 3 into 800 and 600. In "1x2x3" the second part is "2x3", which
    // ParseInt32 refuses. width and height keep their old values on every false return.
    const auto h = ParseInt32(text.substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > kMaxPixelSide || *h > kMaxPixelSide)
        return false;
    width = *w;
    height = *h;
    return true;
}

std::string FormatFloat(float value, bool json) {
    if (json && !std::isfinite(value)) {
        return "null";
    }
    std::array<char, 64> buffer{};
    // This overload works in float precision, so 0.1f comes out as "0.1" and not as the longer
    // digits of its double value. The shortest form of a float fits easily in 64 characters.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

namespace {

void AppendEscape(std::string& out, unsigned value) {
    std::array<char, 8> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "\\u%04x", value);
    out += buffer.data();
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const auto ch = static_cast<unsigned char>(text[i]);
        // The order of the tests matters: quote, backslash and control characters are single-byte
        // UTF-8 as well, so they must be handled before the branch that copies valid sequences
        // unchanged.
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
            ++i;
        } else if (ch == '\n') {
            out += "\\n";
            ++i;
        } else if (ch == '\t') {
            out += "\\t";
            ++i;
        } else if (ch == '\r') {
            out += "\\r";
            ++i;
        } else if (ch < 0x20 || ch == 0x7F) {
            AppendEscape(out, ch);
            ++i;
        } else if (const std::size_t length = data::Utf8SequenceLength(text.substr(i));
                   length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            AppendEscape(out, ch);
            ++i;
        }
    }
    out += '"';
    return out;
}

std::string TerminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const data::Utf8Sequence next = data::ReadUtf8(text.substr(i));
        std::array<char, 8> escaped{};
        // Newline and tab are below 0x20 and are escaped too, so a name or reason stays on one
        // line. Reading text[i] is enough here, because a code below 0x80 is a single byte.
        if (next.length == 0 || next.code < 0x20 || next.code == 0x7F)
            std::snprintf(escaped.data(), escaped.size(), "\\x%02x",
                          static_cast<unsigned char>(text[i]));
        else if (next.code >= 0x80 && next.code <= 0x9F)
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", unsigned{next.code});
        if (escaped[0] != '\0')
            out += escaped.data();
        else
            out.append(text.substr(i, next.length));
        i += next.length > 0 ? next.length : 1;
    }
    return out;
}

std::string_view FixedText(const data::Error& error, bool loading) {
    if (loading) {
        return "无法读取文件";
    }
    switch (error.code) {
    case data::ErrorCode::CannotRead:
    case data::ErrorCode::BadFormat:
        return "无法读取文件";
    case data::ErrorCode::CannotCreate:
    case data::ErrorCode::RecordingChanged:
        return "无法创建文件";
    // No fixed text applies, so callers print the detail alone, without a leading colon.
    case data::ErrorCode::DoesNotFit:
        break;
    }
    return {};
}

void ReportFailure(std::ostream& err, std::string_view path, const data::Error& error,
                   bool loading) {
    err << "tarvell-cli: " << TerminalText(path) << ": ";
    const std::string_view fixed = FixedText(error, loading);
    if (!fixed.empty()) {
        err << fixed;
        if (!error.detail.empty()) {
            err << ": ";
        }
    }
    err << TerminalText(error.detail) << '\n';
}

int ReportSkipped(std::ostream& err, std::span<const data::SkippedFile> skipped,
                  std::span<const std::string> inputs) {
    // file.index refers to the caller's inputs; an index beyond them falls back to the name stored
    // with the skipped file.
    for (const data::SkippedFile& file : skipped)
        ReportFailure(err, file.index < inputs.size() ? inputs[file.index] : file.name, file.error,
                      true);
    return skipped.empty() ? kExitOk : kExitFailed;
}

void ReportWriteFailure(std::ostream& err, const data::Error& error) {
    const std::string_view fixed = FixedText(error, false);
    err << "tarvell-cli: " << fixed << (fixed.empty() ? "" : ": ") << TerminalText(error.detail)
        << '\n';
}

bool OutputUsable(std::ostream& err, const std::string& output, data::LinkPolicy links) {
    if (const auto usable = data::CheckOutputFile(output, links); !usable) {
        ReportFailure(err, output, usable.error(), false);
        return false;
    }
    return true;
}

int UsageError(std::ostream& err, std::string_view command, std::string_view message) {
    err << "tarvell-cli " << command << ": " << TerminalText(message) << "（用法见 tarvell-cli "
        << command << " --help）\n";
    return kExitUsage;
}

} // namespace tarvell::cli
