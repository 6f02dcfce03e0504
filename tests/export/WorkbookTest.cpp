#include "export/SummaryRows.h"
#include "export/XlsWorkbook.h"
#include "export/XlsxWorkbook.h"

#include "data/SystemReason.h"
#include "support/OddLengths.h"
#include "support/OfficeReaders.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"
#include "support/WithoutRights.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvell::exports {
namespace {

using test::ReadBook;
using test::ReadCell;

enum class Format { Xls, Xlsx };

const char* Extension(Format format) {
    return format == Format::Xls ? ".xls" : ".xlsx";
}

data::Status Write(Format format, const std::string& path, std::span<const SummaryRow> rows) {
    return format == Format::Xls ? WriteXlsWorkbook(path, rows) : WriteXlsxWorkbook(path, rows);
}

ReadBook ReadBack(Format format, const std::string& path) {
    return format == Format::Xls ? test::ReadXlsWithXlrd(path) : test::ReadXlsxWithOpenpyxl(path);
}

// The value printf's "%.3f" text reads back to.
double PrintfValue(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    return std::strtod(text, nullptr);
}

// The sheet a reader should find: the header, then texts and numbers of each row.
std::vector<std::vector<ReadCell>> Expected(std::span<const SummaryRow> rows) {
    std::vector<std::vector<ReadCell>> sheet{{}};
    for (const std::string_view name : kSummaryHeader)
        sheet[0].push_back(ReadCell::Text(std::string(name)));
    for (const SummaryRow& r : rows) {
        sheet.push_back({ReadCell::Text(r.project), ReadCell::Text(r.postNo),
                         ReadCell::Number(PrintfValue(r.totalLength)),
                         ReadCell::Number(PrintfValue(r.exposedLength)),
                         ReadCell::Number(PrintfValue(r.embeddedDepth))});
    }
    return sheet;
}

// Over 70,000 characters of text: long runs of one-byte and of wide characters, pairs of
// UTF-16 code units, and one text past the cell limit (cut there), so that the shared strings go on
// in several CONTINUE records.
std::vector<SummaryRow> LongTexts() {
    std::vector<SummaryRow> rows;
    std::string latin;
    std::string wide;
    std::string pairs;
    for (int i = 0; i < 3000; ++i) {
        latin += static_cast<char>('a' + i % 26);
        wide += i % 3 == 0 ? "长" : "度";
        pairs += "\xF0\x9F\x98\x80"; // U+1F600
    }
    rows.push_back({std::string(kMaxCellChars + 10, 'L'), "past the cell limit", 1.0f, 2.0f, 3.0f});
    for (int i = 0; i < 6; ++i) {
        const std::string tag = std::to_string(i);
        rows.push_back({tag + latin, tag + wide, 0.5f * i, 0.25f, 0.125f});
        rows.push_back({"Caf\xC3\xA9 " + tag + latin.substr(0, 777 * i), tag + pairs, 1.0f, 0, 0});
    }
    return rows;
}

struct SheetCase {
    const char* name;
    std::vector<SummaryRow> rows;
};

std::vector<SheetCase> SheetCases() {
    std::vector<SummaryRow> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({"项目" + std::to_string(i % 7), "P" + std::to_string(i), 0.001f * i, 1.5f,
                        100.0f + i});
    // Enough for the .xlsx to deflate its sheet in several pieces, side by side.
    std::vector<SummaryRow> thousands;
    for (int i = 0; i < 4000; ++i)
        thousands.push_back({"G15沈海高速K" + std::to_string(i / 10), "左幅-" + std::to_string(i),
                             0.001f * i, 1.5f + 0.25f * (i % 3), 0.5f * i});
    return {
        {"header only", {}},
        {"names and lengths",
         {{"G15沈海高速", "左幅-17", 2.5f, 0.8f, 1.7f},
          {"O'Brien's 'road'", "P'7", 1.2345f, 0.0f, -0.0004f},
          {"", "", 1e6f, 123.4567f, 0.001f},
          {"Caf\xC3\xA9", "G15沈海高速", 2.5f, 2.5f, 2.5f},
          {"2^40", "2^-10", 1099511627776.0f, 0.0009765625f, -1099511627776.0f}}},
        {"long texts", LongTexts()},
        {"many rows", many},
        {"thousands of rows", thousands},
    };
}

TEST(Workbook, ReadersFindTheSheetHeaderTextsAndNumbers) {
    test::TempFolder folder;
    for (const Format format : {Format::Xls, Format::Xlsx}) {
        for (const SheetCase& c : SheetCases()) {
            SCOPED_TRACE(std::string(c.name) + Extension(format));
            const std::string path = folder / (c.name + std::string(Extension(format)));
            const data::Status status = Write(format, path, c.rows);
            ASSERT_TRUE(status.ok()) << status.error().detail;

            auto expected = Expected(c.rows);
            if (std::string_view(c.name) == "long texts")
                expected[1][0] = ReadCell::Text(std::string(kMaxCellChars, 'L'));
            // The .xlsx leaves the cell of an empty text out; the reader sees an empty cell.
            for (auto& row : expected)
                for (auto& cell : row)
                    if (format == Format::Xlsx && cell == ReadCell::Text(""))
                        cell = ReadCell{};
            std::vector<ReadBook> books{ReadBack(format, path)};
            if (format == Format::Xlsx)
                books.push_back(test::ReadXlsxWithXlrd(path));
            for (const ReadBook& book : books) {
                ASSERT_EQ(book.problem, "");
                EXPECT_EQ(book.sheets, std::vector<std::string>{std::string(kSummarySheetName)});
                ASSERT_EQ(book.rows.size(), expected.size());
                for (std::size_t r = 0; r < expected.size(); ++r)
                    EXPECT_EQ(book.rows[r], expected[r]) << "row " << r;
            }
        }
    }
}

// LibreOffice opens both workbooks as an office user would; its CSV shows numbers as the
// sheet displays them, which must read back to the same values.
TEST(Workbook, LibreOfficeReadsBothWhole) {
    test::TempFolder folder;
    for (const Format format : {Format::Xls, Format::Xlsx})
        for (const SheetCase& c : SheetCases()) {
            SCOPED_TRACE(std::string(c.name) + Extension(format));
            const std::string path = folder / (std::string(c.name) + Extension(format));
            ASSERT_TRUE(Write(format, path, c.rows).ok());
            const test::CsvSheet sheet = test::ConvertWithLibreOffice(path, folder / "");
            ASSERT_EQ(sheet.problem, "");
            const auto expected = Expected(c.rows);
            ASSERT_EQ(sheet.rows.size(), expected.size());
            for (std::size_t r = 0; r < expected.size(); ++r) {
                ASSERT_EQ(sheet.rows[r].size(), expected[r].size()) << "row " << r;
                for (std::size_t col = 0; col < expected[r].size(); ++col) {
                    const ReadCell& want = expected[r][col];
                    const std::string& got = sheet.rows[r][col];
                    if (want.kind == ReadCell::Kind::Number)
                        EXPECT_EQ(std::strtod(got.c_str(), nullptr), want.number) << got;
                    else if (r == 1 && std::string_view(c.name) == "long texts" && col == 0)
                        EXPECT_EQ(got, std::string(kMaxCellChars, 'L'));
                    else
                        EXPECT_EQ(got, want.text) << "row " << r << " column " << col;
                }
            }
        }
}

// Texts a file may carry that the sheet's XML cannot hold or that readers of .xlsx take for an
// escaped character: the workbook still opens, characters XML cannot carry are shown as U+FFFD
// and every other character as it was typed, in every reader. The .xls keeps them as they are.
// openpyxl decodes no escape but drops every "x005F_" it reads, so a text that holds "x005F_"
// itself is checked in LibreOffice and xlrd only.
TEST(Workbook, OddTextsOpenAndReadBackAsTyped) {
    struct OddText {
        std::string typed;
        std::string xlsx; // what the .xlsx readers show
    };
    // LibreOffice breaks lines at a carriage return, and shows a line feed for it.
    const auto lineBreaks = [](std::string text) {
        for (std::size_t at = 0; (at = text.find('\r', at)) != std::string::npos;)
            text.replace(at, text.compare(at, 2, "\r\n") == 0 ? 2 : 1, "\n");
        return text;
    };
    const std::vector<OddText> texts{
        {"a\x01z", "a\xEF\xBF\xBDz"},             // C0 control
        {"\x1B[31m\x7F", "\xEF\xBF\xBD[31m\x7F"}, // escape, DEL (XML carries DEL)
        {"e\xEF\xBF\xBE-\xEF\xBF\xBF", "e\xEF\xBF\xBD-\xEF\xBF\xBD"}, // U+FFFE, U+FFFF
        {"tab\there\nnext line", "tab\there\nnext line"},             // kept
        {"\rcr\r\nlf\r", "\rcr\r\nlf\r"}, // a carriage return is no line feed, even at the ends
        {"_x0041_", "_x0041_"},           // reads as "A" unless escaped
        {"a_x00e9_b_x4E2D_", "a_x00e9_b_x4E2D_"},   // either letter case of hex
        {"_x005F_", "_x005F_"},                     // the escape of "_" itself
        {"__x0041__x0042_", "__x0041__x0042_"},     // back to back
        {"_x4_ _x41_ _x004_", "_x4_ _x41_ _x004_"}, // fewer digits: LibreOffice reads some
        {"_xZZZZ_ _x00411_ _X0041_ _x", "_xZZZZ_ _x00411_ _X0041_ _x"}, // not escapes
        {"项目\x02_x0031_\xEF\xBF\xBF末", "项目\xEF\xBF\xBD_x0031_\xEF\xBF\xBD末"},
    };
    std::vector<SummaryRow> rows;
    for (const OddText& t : texts)
        rows.push_back({t.typed, "P-" + t.typed, 1.0f, 0.5f, 0.5f});
    // A full cell ends in a text to escape, which takes six characters more: the cell keeps its
    // escaped underscore and no more.
    const std::string full(kMaxCellChars - 7, 'L');
    rows.push_back({full + "_x0041_", "full", 1.0f, 0.5f, 0.5f});
    test::TempFolder folder;
    const std::string xlsx = folder / "odd.xlsx";
    const std::string xls = folder / "odd.xls";
    ASSERT_TRUE(WriteXlsxWorkbook(xlsx, rows).ok());
    ASSERT_TRUE(WriteXlsWorkbook(xls, rows).ok());

    const ReadBook openpyxl = test::ReadXlsxWithOpenpyxl(xlsx);
    ASSERT_EQ(openpyxl.problem, "");
    const test::CsvSheet office = test::ConvertWithLibreOffice(xlsx, folder / "");
    ASSERT_EQ(office.problem, "");
    const ReadBook xlrdXlsx = test::ReadXlsxWithXlrd(xlsx);
    ASSERT_EQ(xlrdXlsx.problem, "");
    const ReadBook xlrd = test::ReadXlsWithXlrd(xls);
    ASSERT_EQ(xlrd.problem, "");
    ASSERT_EQ(openpyxl.rows.size(), rows.size() + 1);
    ASSERT_EQ(office.rows.size(), rows.size() + 1);
    ASSERT_EQ(xlrdXlsx.rows.size(), rows.size() + 1);
    ASSERT_EQ(xlrd.rows.size(), rows.size() + 1);
    EXPECT_EQ(openpyxl.rows.back()[0], ReadCell::Text(full + "_"));
    EXPECT_EQ(office.rows.back()[0], full + "_");
    EXPECT_EQ(xlrdXlsx.rows.back()[0], ReadCell::Text(full + "_"));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "text " << i);
        const std::string shown = texts[i].xlsx;
        if (shown.find("x005F_") == std::string::npos) {
            EXPECT_EQ(openpyxl.rows[i + 1][0], ReadCell::Text(shown));
            EXPECT_EQ(openpyxl.rows[i + 1][1], ReadCell::Text("P-" + shown));
        }
        EXPECT_EQ(openpyxl.rows[i + 1][2], ReadCell::Number(1.0));
        EXPECT_EQ(xlrdXlsx.rows[i + 1][0], ReadCell::Text(shown));
        EXPECT_EQ(xlrdXlsx.rows[i + 1][1], ReadCell::Text("P-" + shown));
        ASSERT_GE(office.rows[i + 1].size(), 3u);
        const std::string inOffice = lineBreaks(shown);
        EXPECT_EQ(office.rows[i + 1][0], inOffice);
        EXPECT_EQ(office.rows[i + 1][1], "P-" + inOffice);
        EXPECT_EQ(std::strtod(office.rows[i + 1][2].c_str(), nullptr), 1.0);
        EXPECT_EQ(xlrd.rows[i + 1][0], ReadCell::Text(texts[i].typed));
    }
}

// A length that was not measured reads back as an empty cell in both readers and in
// LibreOffice; one that shows as 0.000 reads back as a zero without a minus sign.
TEST(Workbook, LengthsNotMeasuredAreEmptyCellsAndZerosHaveNoSign) {
    test::TempFolder folder;
    const std::vector<test::OddLength> cases = test::OddLengths();
    std::vector<SummaryRow> rows;
    for (const test::OddLength& c : cases)
        rows.push_back({"p", c.name, c.stored, c.stored, c.stored});
    for (const Format format : {Format::Xls, Format::Xlsx}) {
        SCOPED_TRACE(Extension(format));
        const std::string path = folder / (std::string("odd") + Extension(format));
        ASSERT_TRUE(Write(format, path, rows).ok());
        const ReadBook book = ReadBack(format, path);
        ASSERT_EQ(book.problem, "");
        ASSERT_EQ(book.rows.size(), cases.size() + 1);
        const test::CsvSheet csv = test::ConvertWithLibreOffice(path, folder / "");
        ASSERT_EQ(csv.problem, "");
        ASSERT_EQ(csv.rows.size(), cases.size() + 1);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const test::OddLength& c = cases[i];
            SCOPED_TRACE(c.name);
            ASSERT_EQ(book.rows[i + 1].size(), 5u);
            ASSERT_EQ(csv.rows[i + 1].size(), 5u);
            EXPECT_EQ(book.rows[i + 1][1], ReadCell::Text(c.name));
            for (std::size_t col = 2; col < 5; ++col) {
                const ReadCell& cell = book.rows[i + 1][col];
                const std::string& shown = csv.rows[i + 1][col];
                if (!c.text) {
                    EXPECT_EQ(cell, ReadCell{}) << "column " << col;
                    EXPECT_EQ(shown, "") << "column " << col;
                    continue;
                }
                const double value = std::strtod(c.text->c_str(), nullptr);
                ASSERT_EQ(cell, ReadCell::Number(value)) << "column " << col;
                EXPECT_EQ(std::signbit(cell.number), std::signbit(value)) << "column " << col;
                EXPECT_EQ(std::strtod(shown.c_str(), nullptr), value) << shown;
                EXPECT_EQ(shown.starts_with('-'), c.text->starts_with('-')) << shown;
            }
        }
    }
}

// The sheet as typed, in every reader: lengths as numbers shown with three decimals (2.830, not
// 2.83), columns as wide as their longest text (a Chinese character two digits wide, a margin of
// two), and 宋体 as the workbook's only font.
TEST(Workbook, LengthsShowThreeDecimalsColumnsFitTheirTextsInOneFont) {
    const float unmeasured = std::nanf("");
    const std::vector<SummaryRow> rows{
        {"G15沈海高速K102+300段", "左幅-17", 2.83f, 1e6f, unmeasured},
        {"Caf\xC3\xA9", "P1", 0.8f, 0.5f, 1.2f},
    };
    // 项目..埋深(m) and the longest text of each column: 21, 7 ("左幅-17"), 7 ("总长(m)"),
    // 11 ("1000000.000") and 7 digit widths.
    const std::vector<double> chars{23, 9, 9, 13, 9};
    const std::vector<std::vector<std::string>> shown{
        {"G15沈海高速K102+300段", "左幅-17", "2.830", "1000000.000", ""},
        {"Caf\xC3\xA9", "P1", "0.800", "0.500", "1.200"},
    };
    const auto checkFormats = [&](const test::SheetStyles& styles) {
        ASSERT_EQ(styles.formats.size(), rows.size() + 1);
        for (std::size_t r = 0; r < styles.formats.size(); ++r) {
            ASSERT_GE(styles.formats[r].size(), 4u) << "row " << r;
            for (std::size_t c = 0; c < styles.formats[r].size(); ++c) {
                const bool length = r > 0 && c >= 2;
                if (length && shown[r - 1][c].empty())
                    continue; // a blank cell: no number to show
                EXPECT_EQ(styles.formats[r][c], length ? "0.000" : "General")
                    << "row " << r << " column " << c;
            }
        }
        EXPECT_EQ(styles.fonts, std::vector<std::string>{"宋体"});
    };
    test::TempFolder folder;
    for (const Format format : {Format::Xls, Format::Xlsx}) {
        SCOPED_TRACE(Extension(format));
        const std::string path = folder / (std::string("shown") + Extension(format));
        ASSERT_TRUE(Write(format, path, rows).ok());

        const test::SheetStyles own = format == Format::Xls ? test::ReadStylesWithXlrd(path)
                                                            : test::ReadStylesWithOpenpyxl(path);
        ASSERT_EQ(own.problem, "");
        ASSERT_EQ(own.widths.size(), chars.size());
        for (std::size_t c = 0; c < chars.size(); ++c) {
            // The .xlsx stores the width Excel shows plus the cell's padding, under a digit.
            EXPECT_GE(own.widths[c], chars[c]) << "column " << c;
            EXPECT_LT(own.widths[c], chars[c] + (format == Format::Xls ? 0.01 : 1.0))
                << "column " << c;
        }
        checkFormats(own);

        const test::SheetStyles office = test::ReadStylesWithLibreOffice(path, folder / "");
        ASSERT_EQ(office.problem, "");
        checkFormats(office);
        ASSERT_EQ(office.widths.size(), chars.size());
        for (std::size_t c = 1; c < chars.size(); ++c)
            EXPECT_NEAR(office.widths[c] / chars[c], office.widths[0] / chars[0],
                        0.05 * office.widths[0] / chars[0])
                << "column " << c << " is not as wide as its text, to scale";
        const test::CsvSheet csv = test::ConvertWithLibreOffice(path, folder / "");
        ASSERT_EQ(csv.problem, "");
        ASSERT_EQ(csv.rows.size(), rows.size() + 1);
        for (std::size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(csv.rows[r + 1], shown[r]) << "row " << r + 1;
    }
}

TEST(Workbook, TheXlsxRefusesMoreRowsThanItsSheetHolds) {
    test::TempFolder folder;
    const std::string path = folder / "summary.xlsx";
    test::PtBuilder::WriteBytes(path, {'o', 'l', 'd'});
    const std::vector<SummaryRow> rows(kMaxXlsxRows + 1, SummaryRow{"G15", "P", 2.5f, 0.5f, 2.0f});
    const data::Status refused = WriteXlsxWorkbook(path, rows);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, data::ErrorCode::DoesNotFit);
    EXPECT_TRUE(refused.error().detail.starts_with(path + ": ")) << refused.error().detail;
    EXPECT_NE(refused.error().detail.find("1048575"), std::string::npos) << refused.error().detail;
    EXPECT_EQ(test::ReadBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

TEST(Workbook, AnExistingFileIsReplacedWhole) {
    for (const Format format : {Format::Xls, Format::Xlsx}) {
        SCOPED_TRACE(Extension(format));
        test::TempFolder folder;
        const std::string path = folder / (std::string("summary") + Extension(format));
        ASSERT_TRUE(Write(format, path, LongTexts()).ok());
        const std::vector<SummaryRow> rows{{"G15", "P1", 2.5f, 0.5f, 2.0f}};
        const data::Status status = Write(format, path, rows);
        ASSERT_TRUE(status.ok()) << status.error().detail;

        const ReadBook book = ReadBack(format, path);
        ASSERT_EQ(book.problem, "");
        EXPECT_EQ(book.rows, Expected(rows));
        EXPECT_EQ(folder.Entries(),
                  std::vector<std::string>{"summary" + std::string(Extension(format))});
        if (format == Format::Xls) {
            EXPECT_EQ(test::ReadBytes(path), *EncodeXlsWorkbook(rows)) << "old bytes left";
        }
    }
}

// The program runs in the user's locale, where the decimal mark may be a comma; the files must
// not follow it.
TEST(Workbook, NumbersAreWrittenTheSameInAnyLocale) {
    test::TempFolder folder;
    const std::string locales = folder / "locales";
    std::filesystem::create_directory(locales);
    const auto made =
        test::RunCommand("localedef -i de_DE -f UTF-8 " + test::Quoted(locales) + "/de_DE.UTF-8");
    if (!std::filesystem::exists(locales + "/de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale to build (Debian package locales): " << made.output;
    ::setenv("LOCPATH", locales.c_str(), 1);
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
                       std::string(std::localeconv()->decimal_point) == ",";
    const std::vector<SummaryRow> rows{{"G15", "P1", 2.5f, 1.2345f, 0.1f}};
    const data::Status xls = WriteXlsWorkbook(folder / "de.xls", rows);
    const data::Status xlsx = WriteXlsxWorkbook(folder / "de.xlsx", rows);
    std::setlocale(LC_ALL, previous.c_str());
    ::unsetenv("LOCPATH");
    ASSERT_TRUE(comma) << "the locale built has no decimal comma";
    ASSERT_TRUE(xls.ok() && xlsx.ok());
    for (const ReadBook& book : {test::ReadXlsWithXlrd(folder / "de.xls"),
                                 test::ReadXlsxWithOpenpyxl(folder / "de.xlsx")}) {
        EXPECT_EQ(book.problem, "");
        EXPECT_EQ(book.rows, Expected(rows));
    }
}

TEST(Workbook, AFailedWriteNamesThePathAndLeavesTheOldFile) {
    const std::vector<SummaryRow> rows{{"G15", "P1", 2.5f, 0.5f, 2.0f}};
    for (const Format format : {Format::Xls, Format::Xlsx}) {
        SCOPED_TRACE(Extension(format));
        test::TempFolder folder;
        const std::string path = folder / (std::string("summary") + Extension(format));
        test::PtBuilder::WriteBytes(path, {'o', 'l', 'd'});

        ASSERT_EQ(::chmod((folder / "").c_str(), 0555), 0);
        const auto refusal = test::RunWithoutRights(
            folder / "", [&] { return test::StatusText(Write(format, path, rows)); });
        ::chmod((folder / "").c_str(), 0700);
        EXPECT_EQ(refusal,
                  test::StatusText(data::Error{data::ErrorCode::CannotCreate,
                                               path + ": " + tarvell::data::SystemReason(EACCES)}));
        EXPECT_EQ(test::ReadBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(folder.Entries(),
                  std::vector<std::string>{"summary" + std::string(Extension(format))});

        const std::string nowhere = folder / "no such folder/summary.xls";
        const data::Status missing = Write(format, nowhere, rows);
        ASSERT_FALSE(missing.ok());
        EXPECT_EQ(missing.error().code, data::ErrorCode::CannotCreate);
        EXPECT_EQ(missing.error().detail, nowhere + ": " + tarvell::data::SystemReason(ENOENT));
    }
}

} // namespace
} // namespace tarvell::exports
