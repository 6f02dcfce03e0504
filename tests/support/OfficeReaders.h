#pragma once

#include <algorithm>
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

// Workbooks read back by readers we did not write: xlrd (.xls, and .xlsx where its version reads
// them) and openpyxl (.xlsx) through Python, and LibreOffice converting to CSV. A reader that is
// missing makes the read fail with a message saying what to install; it never passes silently.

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
package = "openpyxl" if kind == "xlsx" else "xlrd"
try:
    reader = __import__(package)
except ImportError as e:
    sys.exit("python3-%s is missing (scripts/install-deps --test installs it): %s" % (package, e))
if kind == "xlsx-xlrd" and int(reader.__VERSION__.split(".")[0]) >= 2:
    sys.exit("xlrd %s reads no .xlsx, xlrd 1 does" % reader.__VERSION__)
def show(r, c, v):
    if v is None or isinstance(v, bool):
        print("cell %d %d x:" % (r, c))
    elif isinstance(v, (int, float)):
        print("cell %d %d n:%r" % (r, c, float(v)))
    else:
        print("cell %d %d s:%s" % (r, c, v.encode("utf-8").hex()))
if kind != "xlsx":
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

// How a sheet is shown: the widths of its first five columns, the number format of each cell of
// the first sheet ("General", or a format code such as "0.000") and every font the workbook
// names, as a reader sees them.
struct SheetStyles {
    std::vector<double> widths; // xlrd and openpyxl: characters; LibreOffice: inches
    std::vector<std::vector<std::string>> formats;
    std::vector<std::string> fonts; // sorted, each once
    std::string problem;
};

namespace detail {

// Prints "width C W" for the first five columns, "format R C HEX" per cell and "font HEX" per
// font: xlrd's colinfo, XFs and font list; openpyxl's column dimensions, cell styles and fonts;
// or, for "fods", LibreOffice's flat document, each cell's style followed to its number style
// and through its parents to its font.
inline constexpr const char* kStyleScript = R"(
import sys
kind, path = sys.argv[1], sys.argv[2]
hexed = lambda t: t.encode("utf-8").hex()
fonts = set()
if kind == "xls":
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    for c in range(5):
        info = sheet.colinfo_map.get(c)
        print("width %d %r" % (c, info.width / 256 if info else -1.0))
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            xf = book.xf_list[sheet.cell_xf_index(r, c)]
            print("format %d %d %s" % (r, c, hexed(book.format_map[xf.format_key].format_str)))
    fonts = {f.name for f in book.font_list}
elif kind == "xlsx":
    import openpyxl
    from openpyxl.utils import get_column_letter
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    for c in range(5):
        d = sheet.column_dimensions.get(get_column_letter(c + 1))
        print("width %d %r" % (c, float(d.width) if d is not None and d.customWidth else -1.0))
    for r, row in enumerate(sheet.iter_rows()):
        for c, cell in enumerate(row):
            print("format %d %d %s" % (r, c, hexed(cell.number_format)))
            fonts.add(cell.font.name)
    fonts |= {f.name for f in book._fonts}
else:
    import xml.etree.ElementTree as ET
    ns = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
          "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
          "number": "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"}
    q = lambda prefix, name: "{%s}%s" % (ns[prefix], name)
    root = ET.parse(path).getroot()
    styles = {s.get(q("style", "name")): s for s in root.iter(q("style", "style"))}
    numbers = {s.get(q("style", "name")): s for s in root.iter(q("number", "number-style"))}
    default = next((s for s in root.iter(q("style", "default-style"))
                    if s.get(q("style", "family")) == "table-cell"), None)
    def font(name):
        while name in styles:
            text = styles[name].find("style:text-properties", ns)
            if text is not None and text.get(q("style", "font-name")):
                return text.get(q("style", "font-name"))
            name = styles[name].get(q("style", "parent-style-name"))
        text = default.find("style:text-properties", ns) if default is not None else None
        return text.get(q("style", "font-name")) if text is not None else ""
    def number_format(name):
        data = styles[name].get(q("style", "data-style-name")) if name in styles else None
        number = numbers[data].find("number:number", ns) if data in numbers else None
        if number is None:
            return "General"
        decimals = int(number.get(q("number", "decimal-places"), "0"))
        digits = int(number.get(q("number", "min-integer-digits"), "1"))
        return "0" * digits + ("." + "0" * decimals if decimals else "")
    table = next(root.iter(q("table", "table")))
    columns = []
    for col in table.iter(q("table", "table-column")):
        repeat = int(col.get(q("table", "number-columns-repeated"), "1"))
        columns += [col] * min(repeat, 64)
    for c in range(5):
        props = styles[columns[c].get(q("table", "style-name"))].find(
            "style:table-column-properties", ns)
        width = props.get(q("style", "column-width"))
        inches = float(width[:-2]) / (2.54 if width.endswith("cm") else 1.0)
        print("width %d %r" % (c, inches))
    used = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}value-type"
    for r, row in enumerate(table.iter(q("table", "table-row"))):
        if not any(cell.get(used) for cell in row):
            break # the empty rows after the last used one
        c = 0
        for cell in row:
            repeat = int(cell.get(q("table", "number-columns-repeated"), "1"))
            if c >= 5:
                break
            for _ in range(min(repeat, 5 - c)):
                name = cell.get(q("table", "style-name")) or \
                    columns[c].get(q("table", "default-cell-style-name"))
                print("format %d %d %s" % (r, c, hexed(number_format(name))))
                fonts.add(font(name))
                c += 1
for f in sorted(fonts):
    print("font %s" % hexed(f))
)";

inline SheetStyles StylesFromScript(const std::string& kind, const std::string& path) {
    SheetStyles styles;
    const CommandOutput run = RunCommand(std::string(kSystemPython) + " -c " +
                                         Quoted(kStyleScript) + " " + kind + " " + Quoted(path));
    if (run.status != 0) {
        styles.problem = "the " + kind + " style reader failed: " + run.output;
        return styles;
    }
    std::istringstream lines(run.output);
    std::string word;
    while (lines >> word) {
        if (word == "width") {
            std::size_t c = 0;
            double width = 0.0;
            lines >> c >> width;
            styles.widths.resize(std::max(styles.widths.size(), c + 1));
            styles.widths[c] = width;
        } else if (word == "format") {
            std::size_t r = 0;
            std::size_t c = 0;
            std::string hex;
            lines >> r >> c >> hex;
            styles.formats.resize(std::max(styles.formats.size(), r + 1));
            styles.formats[r].resize(std::max(styles.formats[r].size(), c + 1));
            styles.formats[r][c] = FromHex(hex);
        } else if (word == "font") {
            std::string hex;
            lines >> hex;
            styles.fonts.push_back(FromHex(hex));
        }
    }
    return styles;
}

} // namespace detail

inline SheetStyles ReadStylesWithXlrd(const std::string& path) {
    return detail::StylesFromScript("xls", path);
}

inline SheetStyles ReadStylesWithOpenpyxl(const std::string& path) {
    return detail::StylesFromScript("xlsx", path);
}

inline ReadBook ReadXlsWithXlrd(const std::string& path) {
    return detail::ReadWithPython("xls", path);
}

inline ReadBook ReadXlsxWithOpenpyxl(const std::string& path) {
    return detail::ReadWithPython("xlsx", path);
}

// xlrd before version 2 reads .xlsx too; it decodes every "_xHHHH_" in a text as the
// character HHHH.
inline ReadBook ReadXlsxWithXlrd(const std::string& path) {
    return detail::ReadWithPython("xlsx-xlrd", path);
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

// The workbook as LibreOffice opens it, saved as a flat document in `scratch` and read there.
inline SheetStyles ReadStylesWithLibreOffice(const std::string& path, const std::string& scratch) {
    SheetStyles styles;
    if (RunCommand("command -v soffice").status != 0) {
        styles.problem = "soffice is missing (scripts/install-deps --test installs "
                         "libreoffice-calc-nogui)";
        return styles;
    }
    const std::filesystem::path folder = std::filesystem::path(scratch) / "fods";
    const std::string profile = (std::filesystem::path(scratch) / "office-profile").string();
    const CommandOutput run = RunCommand("soffice -env:UserInstallation=file://" + profile +
                                         " --headless --convert-to fods --outdir " +
                                         Quoted(folder.string()) + " " + Quoted(path));
    const auto fods = folder / std::filesystem::path(path).stem().concat(".fods");
    if (run.status != 0 || !std::filesystem::exists(fods)) {
        styles.problem = "LibreOffice could not convert " + path + ": " + run.output;
        return styles;
    }
    return detail::StylesFromScript("fods", fods.string());
}

} // namespace tarvell::test
