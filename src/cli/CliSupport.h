#pragma once

#include "data/FileData.h"
#include "data/Result.h"
#include "data/SafeFile.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvell::cli {

// An option a command accepts: a flag, or a name followed by a value.
struct OptionDef {
    std::string_view name; // with the leading dashes: "--channel"
    bool takesValue = false;
};

// A command line split into options and operands (the files).
struct ParsedArgs {
    std::map<std::string, std::string, std::less<>> options; // flags map to ""
    std::vector<std::string> operands;
    bool help = false;

    bool Has(std::string_view name) const { return options.find(name) != options.end(); }
    std::string Value(std::string_view name) const;
};

// Accepts "--name value", "--name=value", "-h"/"--help", and "--" before operands that start
// with a dash. Returns the complaint when the line is wrong.
std::optional<std::string> ParseArgs(std::span<const std::string> args,
                                     std::span<const OptionDef> defs, ParsedArgs& out);

std::optional<std::int32_t> ParseInt32(std::string_view text);

// The file to write, as -o or --output gives it (-o when both); empty when neither does.
inline constexpr OptionDef kOutputOption{"-o", true};
inline constexpr OptionDef kOutputLongOption{"--output", true};
std::string OutputOf(const ParsedArgs& parsed);

// "WxH" (or "WXH"): a size in pixels, each side 1 to kMaxPixelSide. False when the text is not
// one. 8192 covers any screen and an A4 page at 600 dpi; larger pictures only cost minutes and
// gigabytes.
inline constexpr int kMaxPixelSide = 8192;
bool ParsePixelSize(std::string_view text, int& width, int& height);

// The legacy code page of the text in the files, as the program's setting chooses it.
inline constexpr OptionDef kCodePageOption{"--code-page", true};

// The code page given with --code-page, else the program's default; the complaint when the code
// page cannot hold the files' text (data::CheckLegacyCodePage).
std::optional<std::string> CodePageOf(const ParsedArgs& parsed, std::string& codePage);

// Text from a file or a file name as it may go to a terminal: control characters (C0, DEL, C1)
// and bytes that are not UTF-8 shown escaped (\x1b, \u009b), so a file cannot send escape
// sequences to the terminal.
std::string TerminalText(std::string_view text);

// The shortest text that reads back as the same float; JSON has no NaN or infinity, so
// `json` turns them into null.
std::string FormatFloat(float value, bool json = false);

// A JSON string literal. Valid UTF-8 is kept as it is; a byte that is not part of valid
// UTF-8 stands for the character with that number, as the instrument's one-byte strings do.
std::string JsonString(std::string_view text);

// The program's fixed message for a failure; empty when it has none. A load failure is
// always "无法读取文件", whatever the cause.
std::string_view FixedText(const data::Error& error, bool loading);

// "tarvell-cli: FILE: fixed text: reason" on `err`.
void ReportFailure(std::ostream& err, std::string_view path, const data::Error& error,
                   bool loading);

// "tarvell-cli: fixed text: reason" on `err`, for a file that could not be written and whose
// reason names it already.
void ReportWriteFailure(std::ostream& err, const data::Error& error);

// Names on `err` each file an export could not read, as the user gave it (`inputs`, in the
// export's order). kExitFailed when there is any, else kExitOk.
int ReportSkipped(std::ostream& err, std::span<const data::SkippedFile> skipped,
                  std::span<const std::string> inputs);

// Whether `output` may be written (data::CheckOutputFile with `links`: Refuse for a name the
// command makes itself); when not, says why on `err` as "tarvell-cli: OUT: 无法创建文件: reason".
// Commands ask before they read or draw anything.
bool OutputUsable(std::ostream& err, const std::string& output,
                  data::LinkPolicy links = data::LinkPolicy::Follow);

// "tarvell-cli CMD: message" plus a pointer to --help; returns kExitUsage.
int UsageError(std::ostream& err, std::string_view command, std::string_view message);

} // namespace tarvell::cli
