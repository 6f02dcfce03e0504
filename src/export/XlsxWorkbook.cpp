#include "export/XlsxWorkbook.h"

#include "data/SafeFile.h"
#include "data/SystemReason.h"
#include "data/TextCodec.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale.h>
#include <unistd.h>

#include <array>
#include <vector>

namespace tarvell::exports {
namespace {

// The C locale's numbers for this thread while it lives: the library prints numbers with
// printf, and a locale with a decimal comma would make them unreadable.
class CNumbers {
public:
    CNumbers() : c_(::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (c_ != static_cast<locale_t>(nullptr))
            old_ = ::uselocale(c_);
    }
    ~CNumbers() {
        if (c_ != static_cast<locale_t>(nullptr)) {
            ::uselocale(old_);
            ::freelocale(c_);
        }
    }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    locale_t c_;
    locale_t old_ = static_cast<locale_t>(nullptr);
};

// A file of our own in `folder`, removed when done, or by a signal that ends the program.
class ScratchFile {
public:
    explicit ScratchFile(const std::filesystem::path& folder) {
        std::string pattern = (folder / ".tarvell-xlsx-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            error_ = errno;
            return;
        }
        ::close(fd);
        path_ = pattern;
        ticket_ = data::KeepPendingFile(path_);
    }
    ~ScratchFile() {
        if (!path_.empty())
            ::unlink(path_.c_str());
        data::ReleasePendingFile(ticket_);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }
    int error() const { return error_; }

private:
    std::string path_;
    int error_ = 0;
    int ticket_ = -1;
};

// Where the workbook is put together: the temp folder (TMPDIR) when there is one, then the
// workbook's own folder, which must take the workbook anyway.
std::vector<std::filesystem::path> ScratchFolders(const std::string& path) {
    std::vector<std::filesystem::path> folders;
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (!ec)
        folders.push_back(temp);
    const std::filesystem::path own = std::filesystem::path(path).parent_path();
    folders.push_back(own.empty() ? std::filesystem::path(".") : own);
    return folders;
}

// XML 1.0 carries no C0 control but tab, line feed and carriage return, no U+FFFE or U+FFFF and
// no surrogate; one such character makes readers refuse the whole sheet.
bool XmlCarries(char32_t c) {
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    return c != 0xFFFE && c != 0xFFFF && (c < 0xD800 || c > 0xDFFF);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "_xHHHH_": readers of .xlsx take it for the character HHHH, some also with fewer digits
// ("_x4_").
bool StartsEscape(std::string_view s) {
    if (s.size() < 4 || s[0] != '_' || s[1] != 'x')
        return false;
    std::size_t digits = 0;
    while (digits < 4 && 2 + digits < s.size() && IsHexDigit(s[2 + digits]))
        ++digits;
    return digits > 0 && 2 + digits < s.size() && s[2 + digits] == '_';
}

// A cell's text as the sheet's XML can hold it and every reader shows it: characters XML cannot
// carry become U+FFFD, and the underscore of a text that reads as "_xHHHH_" is itself written
// escaped ("_x005F_"), so the text is shown as typed, as the .xls shows it. The library takes
// at most kMaxCellChars characters as written, escapes included: the text is cut before that.
std::string XlsxText(std::string_view utf8) {
    constexpr std::string_view kEscapedUnderscore = "_x005F_";
    std::string out;
    out.reserve(utf8.size());
    std::size_t chars = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        if (StartsEscape(utf8.substr(at))) {
            chars += kEscapedUnderscore.size();
            if (chars > kMaxCellChars)
                break;
            out += kEscapedUnderscore;
            ++at;
            continue;
        }
        if (++chars > kMaxCellChars)
            break;
        const data::Utf8Sequence next = data::ReadUtf8(utf8.substr(at));
        const std::size_t length = next.length > 0 ? next.length : 1;
        if (next.length > 0 && XmlCarries(next.code))
            out.append(utf8.substr(at, length));
        else
            data::AppendUtf8(out, 0xFFFD);
        at += length;
    }
    return out;
}

data::Error Failure(std::string reason) {
    return data::Error{data::ErrorCode::CannotCreate, std::move(reason)};
}

// The workbook at `file`: the library writes it whole when the workbook is closed, through
// scratch files of its own in `scratchFolder`.
data::Status WriteBook(const std::string& file, std::string scratchFolder,
                       std::span<const SummaryRow> rows) {
    const CNumbers numbers;
    lxw_workbook_options options{};
    options.tmpdir = scratchFolder.data();
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    if (book == nullptr)
        return Failure(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    lxw_error first = LXW_NO_ERROR;
    const auto keep = [&](lxw_error error) {
        if (first == LXW_NO_ERROR)
            first = error;
    };
    // The first format is the workbook's default (the Normal style and every cell without a
    // format of its own): its font becomes the sheet's only one.
    const std::string font(kSummaryFont);
    lxw_format* normal = STAILQ_FIRST(book->formats);
    lxw_format* length = workbook_add_format(book);
    for (lxw_format* format : {normal, length}) {
        format_set_font_name(format, font.c_str());
        format_set_font_size(format, kSummaryFontPoints);
    }
    format_set_num_format(length, std::string(kLengthFormat).c_str());
    if (lxw_worksheet* sheet =
            workbook_add_worksheet(book, std::string(kSummarySheetName).c_str())) {
        const std::array<double, 5> widths = ColumnWidths(rows);
        for (lxw_col_t c = 0; c < widths.size(); ++c) {
            keep(worksheet_set_column(sheet, c, c, widths[c], nullptr));
            keep(worksheet_write_string(sheet, 0, c, std::string(kSummaryHeader[c]).c_str(),
                                        nullptr));
        }
        lxw_row_t r = 1;
        for (const SummaryRow& row : rows) {
            lxw_col_t c = 0;
            for (const SummaryCell& cell : CellsOf(row)) {
                // A blank cell is left out: the sheet has nothing there.
                if (cell.number)
                    keep(worksheet_write_number(sheet, r, c, *cell.number, length));
                else if (!cell.blank)
                    keep(worksheet_write_string(sheet, r, c, XlsxText(cell.text).c_str(), nullptr));
                ++c;
            }
            ++r;
        }
    } else {
        keep(LXW_ERROR_MEMORY_MALLOC_FAILED); // the name is valid: only memory can fail
    }
    keep(workbook_close(book)); // frees the workbook, also after an error
    if (first != LXW_NO_ERROR)
        return Failure(lxw_strerror(first));
    return data::Ok();
}

} // namespace

data::Status WriteXlsxWorkbook(const std::string& path, std::span<const SummaryRow> rows) {
    // The library writes to a path of its own choosing; the house way of replacing a file
    // then puts the finished bytes in place. A temp folder that is missing, not a folder or
    // full gives way to the workbook's own folder.
    data::Error failure = Failure(tarvell::data::SystemReason(ENOENT));
    for (const std::filesystem::path& folder : ScratchFolders(path)) {
        const ScratchFile scratch(folder);
        if (scratch.path().empty()) {
            failure = Failure(tarvell::data::SystemReason(scratch.error()));
            continue;
        }
        if (auto status = WriteBook(scratch.path(), folder.string(), rows); !status) {
            failure = status.error();
            continue;
        }
        const auto bytes = data::ReadWholeFile(scratch.path());
        if (!bytes) {
            failure = Failure(bytes.error().detail);
            continue;
        }
        if (auto status = data::ReplaceFileContents(path, *bytes); !status)
            return ErrorAt(path, status.error());
        return data::Ok();
    }
    return ErrorAt(path, failure);
}

} // namespace tarvell::exports
