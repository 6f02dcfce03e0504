#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace tarvell::test {

// Workbooks read back by readers we did not write: xlrd (.xls) and openpyxl (.xlsx) through
// Python, and LibreOffice converting to CSV. A reader that is missing makes the read fail with
// a message saying what to install; it never passes silently.

// The system's interpreter: the readers are its Debian packages, and a python3 found earlier on
// PATH may not have them.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

struct CommandOutput {
    int status = -1; // exit status, -1 when it could not run or was killed
    std::string output;
};

// Runs a shell command line; stdout and stderr together.
inline CommandOutput RunCommand(const std::string& command) {
    CommandOutput result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A path in single quotes for the shell (the test folders' paths hold no quote).
inline std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// One cell as a reader saw it: a number, a text, or something else (empty, boolean...).
struct ReadCell {
    enum class Kind { Number, Text, Other };
    Kind kind = Kind::Other;
    double number = 0.0;
    std::string text; // UTF-8

    static ReadCell Number(double v) { return {Kind::Number, v, {}}; }
    static ReadCell Text(std::string t) { return {Kind::Text, 0.0, std::move(t)}; }
    bool operator==(const ReadCell&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ReadCell& cell) {
    switch (cell.kind) {
    case ReadCell::Kind::Number:
        return out << "number " << cell.number;
    case ReadCell::Kind::Text:
        return out << "text \""
                   << (cell.text.size() > 80 ? cell.text.substr(0, 80) + "…" : cell.text) << "\" ("
                   << cell.text.size() << " bytes)";
    case ReadCell::Kind::Other:
        break;
    }
    return out << "other";
}

// The sheet names and the cells of the first sheet; `problem` says why reading failed.
struct ReadBook {
    std::vector<std::string> sheets;
    std::vector<std::vector<ReadCell>> rows;
    std::string problem;
};

namespace detail {

// Prints "sheet HEX" per sheet, then "cell R C n:REPR", "cell R C s:HEX" or "cell R C x:" per
// cell of the first sheet; texts in hex so that nothing in them can break the lines.
inline constexpr const char* kReaderScript = R"(
import sys
kind, path = sys.argv[1], sys.argv[2]
package = "xlrd" if kind == "xls" else "openpyxl"
try:
    reader = __import__(package)
except ImportError as e:
    sys.exit("python3-%s is missing (scripts/install-deps --test installs it): %s" % (package, e))
def show(r, c, v):
    if v is None or isinstance(v, bool):
        print("cell %d %d x:" % (r, c))
    elif isinstance(v, (int, float)):
        print("cell %d %d n:%r" % (r, c, float(v)))
    else:
        print("cell %d %d s:%s" % (r, c, v.encode("utf-8").hex()))
if kind == "xls":
    book = reader.open_workbook(path)
    names = book.sheet_names()
    sheet = book.sheet_by_index(0)
    cells = [[sheet.cell(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)]
    known = (reader.XL_CELL_NUMBER, reader.XL_CELL_TEXT)
    rows = [[x.value if x.ctype in known else None for x in row] for row in cells]
else:
    book = reader.load_workbook(path)
    names = book.sheetnames
    rows = list(book.worksheets[0].iter_rows(values_only=True))
for name in names:
    print("sheet %s" % name.encode("utf-8").hex())
for r, row in enumerate(rows):
    for c, v in enumerate(row):
        show(r, c, v)
)";

inline std::string FromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

inline ReadBook ReadWithPython(const std::string& kind, const std::string& path) {
    ReadBook book;
    const CommandOutput run = RunCommand(std::string(kSystemPython) + " -c " +
                                         Quoted(kReaderScript) + " " + kind + " " + Quoted(path));
    if (run.status != 0) {
        book.problem = "the " + kind + " reader failed: " + run.output;
        return book;
    }
    std::istringstream lines(run.output);
    std::string word;
    while (lines >> word) {
        if (word == "sheet") {
            std::string hex;
            lines >> hex;
            book.sheets.push_back(FromHex(hex));
            continue;
        }
        std::size_t r = 0;
        std::size_t c = 0;
        std::string value;
        lines >> r >> c;
        std::getline(lines >> std::ws, value);
        if (book.rows.size() <= r)
            book.rows.resize(r + 1);
        auto& row = book.rows[r];
        if (row.size() <= c)
            row.resize(c + 1);
        if (value.starts_with("n:"))
            row[c] = ReadCell::Number(std::strtod(value.c_str() + 2, nullptr));
        else if (value.starts_with("s:"))
            row[c] = ReadCell::Text(FromHex(value.substr(2)));
    }
    return book;
}

// RFC 4180 fields, as LibreOffice writes them.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (ch == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else if (ch != '\r') {
            field += ch;
        }
    }
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace detail

inline ReadBook ReadXlsWithXlrd(const std::string& path) {
    return detail::ReadWithPython("xls", path);
}

inline ReadBook ReadXlsxWithOpenpyxl(const std::string& path) {
    return detail::ReadWithPython("xlsx", path);
}

// The first sheet as LibreOffice converts it to CSV (UTF-8): texts as they are, numbers as
// displayed. `scratch` is a folder of the test's own; the office profile goes there too, so
// runs in parallel do not meet.
struct CsvSheet {
    std::vector<std::vector<std::string>> rows;
    std::string problem;
};

inline CsvSheet ConvertWithLibreOffice(const std::string& path, const std::string& scratch) {
    CsvSheet sheet;
    if (RunCommand("command -v soffice").status != 0) {
        sheet.problem = "soffice is missing (scripts/install-deps --test installs "
                        "libreoffice-calc-nogui)";
        return sheet;
    }
    const std::filesystem::path folder = std::filesystem::path(scratch) / "csv";
    const std::string profile = (std::filesystem::path(scratch) / "office-profile").string();
    const CommandOutput run =
        RunCommand("soffice -env:UserInstallation=file://" + profile +
                   " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir " +
                   Quoted(folder.string()) + " " + Quoted(path));
    const auto csv = folder / std::filesystem::path(path).stem().concat(".csv");
    std::ifstream in(csv, std::ios::binary);
    if (run.status != 0 || !in) {
        sheet.problem = "LibreOffice could not convert " + path + ": " + run.output;
        return sheet;
    }
    sheet.rows = detail::ParseCsv(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    return sheet;
}

} // namespace tarvell::test
