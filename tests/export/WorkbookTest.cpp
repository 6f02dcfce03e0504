#include "export/SummaryRows.h"
#include "export/XlsWorkbook.h"
#include "export/XlsxWorkbook.h"

#include "support/OfficeReaders.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"
#include "support/WithoutRights.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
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
    return {
        {"header only", {}},
        {"names and lengths",
         {{"G15沈海高速", "左幅-17", 2.5f, 0.8f, 1.7f},
          {"O'Brien's 'road'", "P'7", 1.2345f, 0.0f, -0.0004f},
          {"", "", 1e6f, 123.4567f, 0.001f},
          {"Caf\xC3\xA9", "G15沈海高速", 2.5f, 2.5f, 2.5f}}},
        {"long texts", LongTexts()},
        {"many rows", many},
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

            const ReadBook book = ReadBack(format, path);
            ASSERT_EQ(book.problem, "");
            EXPECT_EQ(book.sheets, std::vector<std::string>{std::string(kSummarySheetName)});
            auto expected = Expected(c.rows);
            if (std::string_view(c.name) == "long texts")
                expected[1][0] = ReadCell::Text(std::string(kMaxCellChars, 'L'));
            // libxlsxwriter leaves the cell of an empty text out; the reader sees an empty cell.
            for (auto& row : expected)
                for (auto& cell : row)
                    if (format == Format::Xlsx && cell == ReadCell::Text(""))
                        cell = ReadCell{};
            ASSERT_EQ(book.rows.size(), expected.size());
            for (std::size_t r = 0; r < expected.size(); ++r)
                EXPECT_EQ(book.rows[r], expected[r]) << "row " << r;
        }
    }
}

// LibreOffice opens the .xls files as an office user would; its CSV shows numbers as the
// sheet displays them, which must read back to the same values.
TEST(Workbook, LibreOfficeReadsTheXlsWhole) {
    test::TempFolder folder;
    for (const SheetCase& c : SheetCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / (std::string(c.name) + ".xls");
        ASSERT_TRUE(WriteXlsWorkbook(path, c.rows).ok());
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
        EXPECT_EQ(refusal, test::StatusText(data::Error{data::ErrorCode::CannotCreate,
                                                        path + ": " + std::strerror(EACCES)}));
        EXPECT_EQ(test::ReadBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(folder.Entries(),
                  std::vector<std::string>{"summary" + std::string(Extension(format))});

        const std::string nowhere = folder / "no such folder/summary.xls";
        const data::Status missing = Write(format, nowhere, rows);
        ASSERT_FALSE(missing.ok());
        EXPECT_EQ(missing.error().code, data::ErrorCode::CannotCreate);
        EXPECT_EQ(missing.error().detail, nowhere + ": " + std::strerror(ENOENT));
    }
}

} // namespace
} // namespace tarvell::exports
