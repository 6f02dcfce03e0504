// The BIFF8 stream checked record by record against the file format's rules: the parts that
// tolerant readers skip (INDEX, DBCELL, EXTSST, how CONTINUE records split the strings) but
// that Excel relies on.
#include "export/XlsWorkbook.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace tarvell::exports {
namespace {

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kFont = 0x0031;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kExtSst = 0x00FF;
constexpr std::uint16_t kIndex = 0x020B;
constexpr std::uint16_t kDefColWidth = 0x0055;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kRow = 0x0208;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kDbCell = 0x00D7;
// Bytes one BIFF8 record may carry after its four-byte header; longer content has to go on in
// CONTINUE records.
constexpr std::size_t kMaxData = 8224;

struct Record {
    std::uint16_t type = 0;
    std::size_t pos = 0; // of the record header in the stream
    std::span<const std::uint8_t> data;

    std::uint32_t U8(std::size_t at) const { return data[at]; }
    // Values are little-endian and may lie at odd offsets, so they are put together byte by byte:
    // 34 12 reads as 0x1234. Nothing checks the range, so the caller must know that the record is
    // long enough.
    std::uint32_t U16(std::size_t at) const { return data[at] | data[at + 1] << 8; }
    std::uint32_t U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }
};

// The records of the substream that starts at `at`, up to its EOF.
std::vector<Record> Substream(const std::vector<std::uint8_t>& s, std::size_t at) {
    std::vector<Record> records;
    // A header takes four bytes, two for the type and two for the length, so fewer than that left
    // over cannot start a record.
    while (at + 4 <= s.size()) {
        Record r;
        r.type = static_cast<std::uint16_t>(s[at] | s[at + 1] << 8);
        const std::size_t length = s[at + 2] | s[at + 3] << 8;
        EXPECT_LE(length, kMaxData) << "record " << r.type << " at " << at;
        EXPECT_LE(at + 4 + length, s.size());
        r.pos = at;
        // The span points into the stream, which must outlive the records. A length that runs past
        // the end is reported above and cut here, so the span stays inside the buffer; the step
        // below then passes the end and the loop stops.
        r.data = std::span(s).subspan(at + 4, std::min(length, s.size() - at - 4));
        records.push_back(r);
        at += 4 + length;
        // Globals and sheet lie in the same stream, each with its own EOF; reading on would mix
        // the records of the two.
        if (r.type == kEof)
            break;
    }
    EXPECT_TRUE(!records.empty() && records.back().type == kEof) << "no EOF";
    return records;
}

// Keeps stream order, so an XF's place in the result is the index by which cells refer to it.
std::vector<Record> OfType(const std::vector<Record>& records, std::uint16_t type) {
    std::vector<Record> out;
    for (const Record& r : records)
        if (r.type == type)
            out.push_back(r);
    return out;
}

// The shared strings, read from SST and its CONTINUE records by the format's rules.
struct SharedStrings {
    // Counts the references from cells, not the different strings; CheckStream compares it with
    // the number of LABELSST records.
    std::uint32_t total = 0;
    std::vector<std::u16string> strings;
    std::vector<std::size_t> starts;       // stream position of each string
    std::vector<std::size_t> recordStarts; // position of the record it starts in
    int splits = 0;                        // strings that go on in a CONTINUE record
};

SharedStrings ReadSst(const std::vector<Record>& globals) {
    SharedStrings sst;
    std::size_t i = 0;
    while (i < globals.size() && globals[i].type != kSst)
        ++i;
    if (i == globals.size()) {
        ADD_FAILURE() << "no SST";
        return sst;
    }
    // The strings start after two four-byte counts: all references, then unique strings.
    std::size_t at = 8;
    const auto room = [&] { return globals[i].data.size() - at; };
    // Steps to the following record and is true only if that is a CONTINUE. Both lambdas work on
    // the shared `i` and `at`, so `room` then measures the new record.
    const auto next = [&] {
        ++i;
        at = 0;
        return i < globals.size() && globals[i].type == kContinue;
    };
    sst.total = globals[i].U32(0);
    const std::uint32_t unique = globals[i].U32(4);
    for (std::uint32_t k = 0; k < unique; ++k) {
        // A string may begin exactly at the start of a CONTINUE record. It then has its usual
        // count and flags, without the extra flags byte that a string carried over gets.
        if (room() == 0 && !next()) {
            ADD_FAILURE() << "strings end early at " << k;
            return sst;
        }
        // The two-byte count and the flags byte must lie in one record; only the characters may be
        // split.
        if (room() < 3) {
            ADD_FAILURE() << "the count and flags of string " << k << " are split";
            return sst;
        }
        // Position of the string's count field in the whole stream: record header, its four bytes,
        // then the offset in the data. EXTSST is checked against both values.
        sst.starts.push_back(globals[i].pos + 4 + at);
        sst.recordStarts.push_back(globals[i].pos);
        const std::size_t count = globals[i].U16(at);
        std::uint32_t flags = globals[i].U8(at + 2);
        EXPECT_EQ(flags & ~1u, 0u) << "no rich text or phonetic data is written";
        at += 3;
        std::u16string s;
        for (;;) {
            const std::size_t unit = (flags & 1) != 0 ? 2 : 1;
            // Takes the characters still missing or those that fit whole, whichever is fewer. With
            // 7 bytes left and two-byte characters, n is 3 and one byte stays behind, which the
            // check below reports.
            const std::size_t n = std::min(count - s.size(), room() / unit);
            for (std::size_t c = 0; c < n; ++c, at += unit)
                s += static_cast<char16_t>(unit == 2 ? globals[i].U16(at) : globals[i].U8(at));
            // Tested before moving on, so a string that exactly fills its record, or an empty one,
            // does not ask for a continuation.
            if (s.size() == count)
                break;
            EXPECT_EQ(room(), 0u) << "string " << k << " leaves part of a character behind";
            EXPECT_FALSE(!s.empty() && s.back() >= 0xD800 && s.back() <= 0xDBFF)
                << "string " << k << " is split inside a surrogate pair";
            if (!next()) {
                ADD_FAILURE() << "string " << k << " is not continued";
                return sst;
            }
            // The width is worked out anew on each pass because the part in a CONTINUE record may
            // use another one than the part before it.
            flags = globals[i].U8(0); // the continued part repeats the flags
            EXPECT_EQ(flags & ~1u, 0u);
            at = 1;
            // Counts crossings, so a string spread over three records adds two.
            ++sst.splits;
        }
        sst.strings.push_back(std::move(s));
    }
    EXPECT_EQ(room(), 0u) << "bytes after the last string";
    // `i` still stands on the last record that held strings, either the SST itself or its last
    // CONTINUE.
    EXPECT_TRUE(i + 1 < globals.size() && globals[i + 1].type == kExtSst) << "EXTSST follows";
    return sst;
}

// The value a number cell must hold: the float rounded to three decimals through text. 0.001f is
// 0.00100000004… as a double, but comes back as the double nearest 0.001, and the cells are
// compared for exact equality.
double PrintfValue(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    return std::strtod(text, nullptr);
}

// Checks the whole stream of `rows`; returns the number of strings split by CONTINUE records.
int CheckStream(std::span<const SummaryRow> rows) {
    const auto encoded = EncodeXlsStream(rows);
    EXPECT_TRUE(encoded.ok());
    if (!encoded.ok())
        return 0;
    const std::vector<std::uint8_t>& stream = *encoded;
    // A compound file keeps streams shorter than 4,096 bytes in its mini stream, so even a sheet
    // with only a header must reach that size.
    EXPECT_GE(stream.size(), 4096u) << "kept out of the mini stream";

    // Globals.
    const auto globals = Substream(stream, 0);
    EXPECT_EQ(globals[0].type, kBof);
    EXPECT_EQ(globals[0].U16(0), 0x0600u) << "BIFF8";
    EXPECT_EQ(globals[0].U16(2), 0x0005u) << "workbook globals";
    const auto codePage = OfType(globals, kCodePage);
    EXPECT_TRUE(codePage.size() == 1 && codePage[0].U16(0) == 1200);
    EXPECT_GE(OfType(globals, kFont).size(), 4u);
    const auto xfs = OfType(globals, kXf);
    EXPECT_GE(xfs.size(), 16u);
    // Bit 2 of the word at offset 4 marks a style XF. The first fifteen are styles and number 15
    // is the default cell format; the bound keeps a short list from being read past its end.
    for (std::size_t x = 0; x < std::min<std::size_t>(xfs.size(), 15); ++x)
        EXPECT_NE(xfs[x].U16(4) & 4, 0u) << "XF " << x << " is a style XF";
    EXPECT_TRUE(xfs.size() > 15 && (xfs[15].U16(4) & 4) == 0) << "XF 15 is a cell XF";

    const auto sheets = OfType(globals, kBoundSheet);
    EXPECT_EQ(sheets.size(), 1u);
    if (sheets.size() != 1)
        return 0;
    const Record& bound = sheets[0];
    std::u16string name;
    // The sheet name has its length at offset 6, a width flag at 7 and its characters from 8 on,
    // so the second wide character is at offset 10.
    for (std::size_t c = 0; c < bound.U8(6); ++c)
        name += static_cast<char16_t>(bound.U8(7) != 0 ? bound.U16(8 + 2 * c) : bound.U8(8 + c));
    EXPECT_EQ(name, u"结果汇总表");

    const SharedStrings sst = ReadSst(globals);
    const auto ext = OfType(globals, kExtSst);
    EXPECT_EQ(ext.size(), 1u);
    if (ext.size() == 1) {
        const std::size_t perBucket = ext[0].U16(0);
        // After the two-byte bucket size come entries of eight bytes: the stream position of the
        // bucket's first string, its offset in the record and two unused bytes.
        const std::size_t buckets = (ext[0].data.size() - 2) / 8;
        EXPECT_GE(perBucket, 8u);
        EXPECT_LE(buckets, 128u);
        // Rounds up, because the last bucket may be partly filled: 20 strings at 8 per bucket need
        // 3 buckets.
        EXPECT_EQ(buckets, (sst.strings.size() + perBucket - 1) / perBucket);
        for (std::size_t b = 0; b < buckets && b * perBucket < sst.starts.size(); ++b) {
            const std::size_t k = b * perBucket;
            EXPECT_EQ(ext[0].U32(2 + 8 * b), sst.starts[k]) << "bucket " << b;
            // This offset counts from the record header, not from the data: the first string lies
            // behind 4 header bytes and 8 bytes of counts, so its offset is 12.
            EXPECT_EQ(ext[0].U16(6 + 8 * b), sst.starts[k] - sst.recordStarts[k]) << "bucket " << b;
        }
    }

    // The sheet, where BOUNDSHEET says it starts.
    const auto sheet = Substream(stream, bound.U32(0));
    EXPECT_EQ(sheet[0].type, kBof);
    EXPECT_EQ(sheet[0].U16(2), 0x0010u) << "worksheet";
    // Lets the file's stored positions be followed to records. A position where no record starts
    // gives an empty Record of type 0, which matches none of the expected types.
    std::map<std::size_t, Record> at;
    for (const Record& r : sheet)
        at[r.pos] = r;
    const std::size_t rowCount = rows.size() + 1;

    const auto dimensions = OfType(sheet, kDimensions);
    EXPECT_EQ(dimensions.size(), 1u);
    EXPECT_EQ(dimensions.at(0).U32(0), 0u);
    // The end row and end column are one past the last used, hence the row count here and 5 for
    // columns 0 to 4 below.
    EXPECT_EQ(dimensions.at(0).U32(4), rowCount);
    EXPECT_EQ(dimensions.at(0).U16(8), 0u);
    EXPECT_EQ(dimensions.at(0).U16(10), 5u);

    // INDEX → DEFCOLWIDTH and each block's DBCELL; DBCELL → the block's first ROW and each
    // row's first cell.
    const auto index = OfType(sheet, kIndex);
    EXPECT_EQ(index.size(), 1u);
    EXPECT_EQ(index.at(0).U32(4), 0u);
    EXPECT_EQ(index.at(0).U32(8), rowCount);
    EXPECT_EQ(at[index.at(0).U32(12)].type, kDefColWidth);
    // The DBCELL positions follow 16 bytes of fixed fields, four bytes each. A block covers 32
    // rows, so 33 rows need two.
    const std::size_t blocks = (index.at(0).data.size() - 16) / 4;
    EXPECT_EQ(blocks, (rowCount + 31) / 32);
    for (std::size_t b = 0; b < blocks; ++b) {
        const Record db = at[index.at(0).U32(16 + 4 * b)];
        EXPECT_EQ(db.type, kDbCell) << "block " << b;
        if (db.type != kDbCell)
            continue;
        // DBCELL stores the distance back to its block's first ROW record, whereas INDEX stores
        // absolute positions.
        const std::size_t firstRow = db.pos - db.U32(0);
        EXPECT_EQ(at[firstRow].type, kRow);
        EXPECT_EQ(at[firstRow].U16(0), 32 * b);
        // A ROW record takes 20 bytes with its header, and the first offset counts from the end of
        // the block's first one. In a block of two rows with the cells right behind, the first
        // cell is 40 bytes after the first ROW, so that offset is 20.
        std::size_t cell = firstRow + 20;
        for (std::size_t r = 0; r < (db.data.size() - 4) / 2; ++r) {
            // Each later offset counts from the first cell of the row before, so the sum has to be
            // carried along.
            cell += db.U16(4 + 2 * r);
            const Record& first = at[cell];
            EXPECT_TRUE(first.type == kLabelSst || first.type == kNumber) << "block " << b;
            EXPECT_EQ(first.U16(0), 32 * b + r);
            EXPECT_EQ(first.U16(2), 0u);
        }
        EXPECT_EQ((db.data.size() - 4) / 2, std::min<std::size_t>(32, rowCount - 32 * b));
    }

    // The cells: header, then texts and numbers of each row.
    std::vector<std::vector<std::pair<bool, double>>> numbers(rowCount);
    std::vector<std::vector<std::u16string>> texts(rowCount);
    std::size_t labels = 0;
    for (const Record& r : sheet) {
        if (r.type != kLabelSst && r.type != kNumber)
            continue;
        const std::size_t row = r.U16(0);
        EXPECT_LT(row, rowCount);
        if (row >= rowCount)
            continue;
        // The column must equal the number of cells already read for this row, so cells come from
        // left to right without gaps.
        EXPECT_EQ(r.U16(2), texts[row].size() + numbers[row].size()) << "row " << row;
        if (r.type == kLabelSst) {
            ++labels;
            // Row, column and XF index take two bytes each, so the string index, like the double
            // of a NUMBER record, starts at offset 6.
            const std::size_t k = r.U32(6);
            EXPECT_LT(k, sst.strings.size());
            texts[row].push_back(k < sst.strings.size() ? sst.strings[k] : u"");
        } else {
            double v = 0.0;
            std::memcpy(&v, r.data.data() + 6, 8);
            numbers[row].push_back({true, v});
        }
    }
    // Every use counts, repeated texts too: five for the header and two per data row, so 1,500
    // rows make 3,005.
    EXPECT_EQ(sst.total, labels);
    EXPECT_EQ(texts[0],
              (std::vector<std::u16string>{u"项目", u"编号", u"总长(m)", u"外露(m)", u"埋深(m)"}));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SummaryRow& row = rows[i];
        EXPECT_EQ(texts[i + 1],
                  (std::vector{Utf16Of(CellText(row.project)), Utf16Of(CellText(row.postNo))}))
            << "row " << i + 1;
        EXPECT_EQ(numbers[i + 1],
                  (std::vector<std::pair<bool, double>>{{true, PrintfValue(row.totalLength)},
                                                        {true, PrintfValue(row.exposedLength)},
                                                        {true, PrintfValue(row.embeddedDepth)}}))
            << "row " << i + 1;
    }
    return sst.splits;
}

TEST(XlsStream, HeaderOnly) {
    CheckStream({});
}

// Over 1,024 different texts (more than 128 buckets of 8), long one-byte, wide and surrogate-pair
// texts that cross record ends at every alignment, and over 32 rows per block.
TEST(XlsStream, ManyTextsAcrossContinueRecords) {
    std::vector<SummaryRow> rows;
    std::string pairs;
    for (int i = 0; i < 1500; ++i) {
        const std::string n = std::to_string(i);
        // The Chinese characters force two-byte storage, and the changing number of dots shifts
        // where the following strings start.
        std::string project = "项目 " + n + std::string(static_cast<std::size_t>(i % 41), '.');
        if (i % 97 == 0)
            project = n + std::string(2000 + static_cast<std::size_t>(i), 'x');
        // `pairs` keeps growing, by 500 UTF-16 units each time, and reaches 8,500 at i = 1424. At
        // two bytes each that is 17,000 bytes, more than two full records.
        if (i % 89 == 0) {
            for (int k = 0; k < 100; ++k)
                pairs += "\xF0\x9F\x98\x80\xF0\x9F\x98\x81"
                         "a"; // odd lengths shift the pairs
            project = n + pairs;
        }
        // The é takes two bytes in UTF-8 but is U+00E9, so a one-byte string can still hold it.
        rows.push_back({project, "P\xC3\xA9" + n, 0.001f * static_cast<float>(i), 1.5f, -2.25f});
    }
    EXPECT_GT(CheckStream(rows), 5) << "texts split across CONTINUE records";
}

TEST(XlsStream, TheLargestSheetAndOneRowMore) {
    std::vector<SummaryRow> rows(kMaxXlsRows, SummaryRow{"G15", "P", 2.5f, 0.5f, 2.0f});
    CheckStream(rows);

    rows.push_back(rows.back());
    const auto refused = EncodeXlsWorkbook(rows);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, data::ErrorCode::DoesNotFit);
    // A BIFF8 sheet has 65,536 rows and the header takes one, which leaves the limit that the
    // message must name.
    EXPECT_NE(refused.error().detail.find("65535"), std::string::npos) << refused.error().detail;
}

} // namespace
} // namespace tarvell::exports
