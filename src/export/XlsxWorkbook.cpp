#include "export/XlsxWorkbook.h"

#include "data/SystemReason.h"
#include "data/TextCodec.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvell::exports {
namespace {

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

// Whether `utf8`, valid UTF-8 (a cell's text), holds nothing XlsxText would change: no
// underscore, no C0 control but tab, line feed and carriage return, no U+FFFE or U+FFFF.
bool IsPlainXml(std::string_view utf8) {
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if (byte == '_' || (byte < 0x20 && !XmlCarries(byte)))
            return false;
        if (byte == 0xEF && utf8.substr(at + 1, 2) >= "\xBF\xBE") // U+FFFE, U+FFFF
            return false;
    }
    return true;
}

// A cell's text as the sheet's XML can hold it and every reader shows it: characters XML cannot
// carry become U+FFFD, and the underscore of a text that reads as "_xHHHH_" is itself written
// escaped ("_x005F_"), so the text is shown as typed, as the .xls shows it. At most
// kMaxCellChars characters as written, escapes included: the text is cut before that.
std::string XlsxText(std::string_view utf8) {
    if (utf8.size() <= kMaxCellChars && IsPlainXml(utf8))
        return std::string(utf8);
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

// `text` as XML character data: the markup characters as entities, and a carriage return as a
// character reference, which a parser would otherwise read as a line feed.
void AppendXml(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const std::size_t plain = text.find_first_of("&<>\r");
        out.append(text.substr(0, plain));
        if (plain == std::string_view::npos)
            return;
        switch (text[plain]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += "&#13;";
            break;
        }
        text.remove_prefix(plain + 1);
    }
}

template <class T> void AppendNumber(std::string& out, T value) {
    std::array<char, 32> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

// The shortest text that reads back to `value`, without an exponent, as Excel writes numbers.
void AppendDouble(std::string& out, double value) {
    std::array<char, 400> digits{}; // the longest double in fixed notation, with room
    auto done = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                              std::chars_format::fixed);
    if (done.ec != std::errc{})
        done = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), done.ptr);
}

// A length, the value of a three-decimal text: that text, without its trailing zeros, when it
// reads back to `value` (every length under 10^12 m), else the shortest text.
void AppendLength(std::string& out, double value) {
    constexpr double kExact = 1e12; // thousandths well inside a double's 53 bits
    if (!(std::abs(value) < kExact) || value == 0.0) {
        AppendDouble(out, value);
        return;
    }
    const auto thousandths = static_cast<std::int64_t>(std::llround(value * 1000.0));
    // Both sides exact or correctly rounded: equal only when the text below reads back to value.
    if (static_cast<double>(thousandths) / 1000.0 != value) {
        AppendDouble(out, value);
        return;
    }
    const std::uint64_t magnitude = thousandths < 0 ? 0 - static_cast<std::uint64_t>(thousandths)
                                                    : static_cast<std::uint64_t>(thousandths);
    if (thousandths < 0)
        out += '-';
    AppendNumber(out, magnitude / 1000);
    const std::uint64_t decimals = magnitude % 1000;
    if (decimals == 0)
        return;
    char digits[4] = {'.', static_cast<char>('0' + decimals / 100),
                      static_cast<char>('0' + decimals / 10 % 10),
                      static_cast<char>('0' + decimals % 10)};
    std::size_t length = 4;
    while (digits[length - 1] == '0')
        --length;
    out.append(digits, length);
}

// The sheet's texts, each once, numbered in the order they are first used.
class SharedStrings {
public:
    std::uint32_t Index(std::string text) {
        ++uses_;
        const auto [at, added] =
            index_.try_emplace(std::move(text), static_cast<std::uint32_t>(order_.size()));
        if (added)
            order_.push_back(&at->first);
        return at->second;
    }

    std::string Xml() const {
        std::string xml;
        std::size_t bytes = 128;
        for (const std::string* text : order_)
            bytes += 32 + text->size() + text->size() / 8;
        xml.reserve(bytes);
        xml += kXmlDeclaration;
        xml += "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";
        AppendNumber(xml, uses_);
        xml += "\" uniqueCount=\"";
        AppendNumber(xml, order_.size());
        xml += "\">";
        for (const std::string* text : order_) {
            // A parser may drop white space at either end unless told to keep it.
            constexpr std::string_view kSpace = " \t\n\r";
            const bool keep = !text->empty() && (kSpace.find(text->front()) != kSpace.npos ||
                                                 kSpace.find(text->back()) != kSpace.npos);
            xml += keep ? "<si><t xml:space=\"preserve\">" : "<si><t>";
            AppendXml(xml, *text);
            xml += "</t></si>";
        }
        xml += "</sst>";
        return xml;
    }

    static constexpr std::string_view kXmlDeclaration =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

private:
    std::unordered_map<std::string, std::uint32_t> index_;
    std::vector<const std::string*> order_; // keys of index_, which stay where they are
    std::size_t uses_ = 0;
};

// A column width as the sheet stores it: `chars` digit widths of the default font (7 pixels a
// digit) and the cell's padding of 5 pixels, in 1/256 of a digit, as Excel writes it.
double StoredWidth(double chars) {
    constexpr double kDigitPixels = 7.0;
    constexpr double kPaddingPixels = 5.0;
    const double pixels = chars < 1.0
                              ? static_cast<int>(chars * (kDigitPixels + kPaddingPixels) + 0.5)
                              : static_cast<int>(chars * kDigitPixels + 0.5) + kPaddingPixels;
    return static_cast<int>(pixels / kDigitPixels * 256.0) / 256.0;
}

void AppendCellStart(std::string& xml, std::size_t column, std::size_t row) {
    xml += "<c r=\"";
    xml += static_cast<char>('A' + column);
    AppendNumber(xml, row);
}

// The sheet up to its data: the used range and the columns' widths.
std::string SheetHead(std::size_t rowCount, const std::array<double, 5>& widths) {
    std::string xml(SharedStrings::kXmlDeclaration);
    xml += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<dimension ref=\"A1:E";
    AppendNumber(xml, rowCount + 1);
    xml += "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
           "<sheetFormatPr defaultRowHeight=\"15\"/><cols>";
    for (std::size_t c = 0; c < widths.size(); ++c) {
        xml += "<col min=\"";
        AppendNumber(xml, c + 1);
        xml += "\" max=\"";
        AppendNumber(xml, c + 1);
        xml += "\" width=\"";
        AppendDouble(xml, StoredWidth(widths[c]));
        xml += "\" customWidth=\"1\"/>";
    }
    xml += "</cols>";
    return xml;
}

// The rest of the sheet: the header row, then a row per SummaryRow; texts by their number among
// the shared strings, lengths in the length format (style 1).
std::string SheetData(std::span<const SummaryRow> rows, SharedStrings& strings) {
    std::string xml;
    xml.reserve(1024 + 200 * rows.size());
    xml += "<sheetData><row r=\"1\">";
    const auto text = [&](std::size_t column, std::size_t row, std::string value) {
        AppendCellStart(xml, column, row);
        xml += "\" t=\"s\"><v>";
        AppendNumber(xml, strings.Index(std::move(value)));
        xml += "</v></c>";
    };
    for (std::size_t c = 0; c < kSummaryHeader.size(); ++c)
        text(c, 1, std::string(kSummaryHeader[c]));
    xml += "</row>";
    std::size_t r = 2;
    for (const SummaryRow& row : rows) {
        xml += "<row r=\"";
        AppendNumber(xml, r);
        xml += "\">";
        std::size_t c = 0;
        for (const SummaryCell& cell : CellsOf(row)) {
            // A blank cell, or an empty text, is left out: the sheet has nothing there.
            if (cell.number) {
                AppendCellStart(xml, c, r);
                xml += "\" s=\"1\"><v>";
                AppendLength(xml, *cell.number);
                xml += "</v></c>";
            } else if (!cell.blank && !cell.text.empty()) {
                text(c, r, XlsxText(cell.text));
            }
            ++c;
        }
        xml += "</row>";
        ++r;
    }
    xml += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
           "header=\"0.3\" footer=\"0.3\"/></worksheet>";
    return xml;
}

// The one font everywhere (the Normal style's too), and the length format as cell style 1.
std::string StylesXml() {
    std::string xml(SharedStrings::kXmlDeclaration);
    xml += "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"";
    xml += kLengthFormat;
    xml += "\"/></numFmts><fonts count=\"1\"><font><sz val=\"";
    AppendNumber(xml, kSummaryFontPoints);
    xml += "\"/><name val=\"";
    xml += kSummaryFont;
    xml += "\"/><charset val=\"134\"/></font></fonts>" // GB2312, as in the .xls
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
           "</borders><cellStyleXfs count=\"1\">"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
           "xfId=\"0\"/><xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/></cellXfs><cellStyles count=\"1\">"
           "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
    return xml;
}

std::string WorkbookXml() {
    std::string xml(SharedStrings::kXmlDeclaration);
    xml += "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<bookViews><workbookView/></bookViews><sheets><sheet name=\"";
    xml += kSummarySheetName; // no character to escape
    xml += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets><calcPr fullCalcOnLoad=\"1\"/></workbook>";
    return xml;
}

std::string AppXml() {
    std::string xml(SharedStrings::kXmlDeclaration);
    xml += "<Properties "
           "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
           "<Application>Microsoft Excel</Application><HeadingPairs>"
           "<vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr>"
           "</vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant></vt:vector></HeadingPairs>"
           "<TitlesOfParts><vt:vector size=\"1\" baseType=\"lpstr\"><vt:lpstr>";
    xml += kSummarySheetName;
    xml += "</vt:lpstr></vt:vector></TitlesOfParts></Properties>";
    return xml;
}

// The document's creation time, now, in UTC.
std::string CoreXml() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string xml(SharedStrings::kXmlDeclaration);
    xml += "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
    for (const std::string_view element : {"created", "modified"}) {
        xml += "<dcterms:";
        xml += element;
        xml += " xsi:type=\"dcterms:W3CDTF\">";
        xml += stamp.data();
        xml += "</dcterms:";
        xml += element;
        xml += ">";
    }
    xml += "</cp:coreProperties>";
    return xml;
}

constexpr std::string_view kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/sharedStrings.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>";

constexpr std::string_view kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/><Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
    "core-properties\" Target=\"docProps/core.xml\"/><Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";

constexpr std::string_view kWorkbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/><Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/></Relationships>";

// Level 1: the sheet's XML repeats itself so much that more effort saves little.
constexpr int kDeflateLevel = 1;

// A piece of a part deflated on its own, raw: the last piece of a part ends the stream, every
// other one ends on a byte boundary with an empty stored block (a sync flush) and carries no
// reference to what went before, so the pieces laid end to end make one stream.
struct Deflated {
    std::vector<std::uint8_t> bytes;
    uLong crc = 0;
    bool ok = false;
};

Deflated Deflate(std::string_view text, bool last) {
    Deflated out;
    out.crc = crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    z_stream z{};
    if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return out;
    constexpr std::size_t kFlushBytes = 16; // the empty stored block and the bits before it
    out.bytes.resize(deflateBound(&z, static_cast<uLong>(text.size())) + kFlushBytes);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = out.bytes.data();
    z.avail_out = static_cast<uInt>(out.bytes.size());
    const int done = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    out.ok = last ? done == Z_STREAM_END : done == Z_OK && z.avail_in == 0 && z.avail_out > 0;
    out.bytes.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// One file of the package: its name and its text, in pieces to deflate side by side.
struct Part {
    std::string_view name;
    std::vector<std::string_view> pieces;
};

// `text` in up to `count` pieces of about the same size, none smaller than `least` bytes.
std::vector<std::string_view> Pieces(std::string_view text, std::size_t count, std::size_t least) {
    count = std::max<std::size_t>(1, std::min(count, text.size() / least));
    std::vector<std::string_view> pieces;
    const std::size_t size = text.size() / count;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        pieces.push_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    pieces.push_back(text);
    return pieces;
}

// The ZIP archive of `parts`, deflated (pieces of `threaded` bytes or more on threads of their
// own) and laid out in order with their central directory; every part is under 4 GiB. Nothing
// when zlib finds no memory.
std::optional<std::vector<std::uint8_t>> ZipArchive(std::span<const Part> parts,
                                                    std::size_t threaded) {
    std::vector<std::future<Deflated>> started;
    for (const Part& part : parts)
        for (std::size_t i = 0; i < part.pieces.size(); ++i)
            if (part.pieces[i].size() >= threaded)
                started.push_back(std::async(std::launch::async, Deflate, part.pieces[i],
                                             i + 1 == part.pieces.size()));

    struct Entry {
        std::string_view name;
        std::uint32_t crc = 0;
        std::uint32_t compressed = 0;
        std::uint32_t size = 0;
        std::uint32_t offset = 0;
    };
    std::vector<std::uint8_t> out;
    const auto put16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(static_cast<std::uint16_t>(v));
        put16(static_cast<std::uint16_t>(v >> 16));
    };
    const auto putName = [&](std::string_view name) {
        out.insert(out.end(), name.begin(), name.end());
    };
    constexpr std::uint16_t kVersion = 20;                      // deflate
    constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01, 00:00
    // From "version needed" to the name's length, the same in both headers.
    const auto putCommon = [&](const Entry& entry) {
        put16(kVersion);
        put16(0); // no flags
        put16(Z_DEFLATED);
        put16(0); // time
        put16(kDosDate);
        put32(entry.crc);
        put32(entry.compressed);
        put32(entry.size);
        put16(static_cast<std::uint16_t>(entry.name.size()));
    };

    std::vector<Entry> entries;
    std::size_t next = 0;
    bool ok = true;
    for (const Part& part : parts) {
        Entry entry{part.name, 0, 0, 0, static_cast<std::uint32_t>(out.size())};
        std::vector<Deflated> deflated;
        for (std::size_t i = 0; i < part.pieces.size(); ++i) {
            deflated.push_back(part.pieces[i].size() >= threaded
                                   ? started[next++].get()
                                   : Deflate(part.pieces[i], i + 1 == part.pieces.size()));
            const Deflated& piece = deflated.back();
            ok = ok && piece.ok;
            entry.crc = static_cast<std::uint32_t>(
                crc32_combine(entry.crc, piece.crc, static_cast<z_off_t>(part.pieces[i].size())));
            entry.compressed += static_cast<std::uint32_t>(piece.bytes.size());
            entry.size += static_cast<std::uint32_t>(part.pieces[i].size());
        }
        put32(0x04034B50);
        putCommon(entry);
        put16(0); // no extra field
        putName(entry.name);
        for (const Deflated& piece : deflated)
            out.insert(out.end(), piece.bytes.begin(), piece.bytes.end());
        entries.push_back(entry);
    }
    if (!ok)
        return std::nullopt;

    const auto directory = static_cast<std::uint32_t>(out.size());
    for (const Entry& entry : entries) {
        put32(0x02014B50);
        put16(kVersion); // made by
        putCommon(entry);
        for (int i = 0; i < 4; ++i)
            put16(0); // no extra field, no comment, disk 0, no internal attributes
        put32(0);     // no external attributes
        put32(entry.offset);
        putName(entry.name);
    }
    const auto directoryBytes = static_cast<std::uint32_t>(out.size() - directory);
    put32(0x06054B50);
    put16(0); // this disk
    put16(0); // the directory's disk
    put16(static_cast<std::uint16_t>(entries.size()));
    put16(static_cast<std::uint16_t>(entries.size()));
    put32(directoryBytes);
    put32(directory);
    put16(0); // no comment
    return out;
}

} // namespace

data::Result<std::vector<std::uint8_t>> EncodeXlsxWorkbook(std::span<const SummaryRow> rows) {
    if (rows.size() > kMaxXlsxRows)
        return TooManyRows(rows.size(), kMaxXlsxRows, ".xlsx");
    // Where the machine has cores, the widths are measured while the rows are written, and the
    // sheet is deflated in pieces side by side, beside the shared strings.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    constexpr std::size_t kLeastPiece = 128 * 1024; // smaller pieces are not worth a thread
    std::future<std::array<double, 5>> widths =
        std::async(cores > 1 ? std::launch::async : std::launch::deferred,
                   [rows] { return ColumnWidths(rows); });
    SharedStrings strings;
    const std::string sheetData = SheetData(rows, strings);
    const std::string head = SheetHead(rows.size(), widths.get());
    const std::string shared = strings.Xml();
    constexpr std::size_t kMaxPart = std::numeric_limits<std::uint32_t>::max() / 4;
    if (sheetData.size() > kMaxPart || shared.size() > kMaxPart)
        return data::Error{data::ErrorCode::DoesNotFit, "文字过多, .xlsx 工作簿放不下"};
    const std::string workbook = WorkbookXml();
    const std::string styles = StylesXml();
    const std::string core = CoreXml();
    const std::string app = AppXml();
    std::vector<std::string_view> sheet{head};
    for (const std::string_view piece :
         Pieces(sheetData, std::min<std::size_t>(cores, 4), kLeastPiece))
        sheet.push_back(piece);
    const std::vector<Part> parts{
        {"[Content_Types].xml", {kContentTypes}},
        {"_rels/.rels", {kPackageRels}},
        {"xl/_rels/workbook.xml.rels", {kWorkbookRels}},
        {"xl/workbook.xml", {workbook}},
        {"xl/styles.xml", {styles}},
        {"docProps/core.xml", {core}},
        {"docProps/app.xml", {app}},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/sharedStrings.xml", {shared}},
    };
    auto zip = ZipArchive(parts, cores > 1 ? kLeastPiece : std::numeric_limits<std::size_t>::max());
    if (!zip)
        return data::Error{data::ErrorCode::CannotCreate, data::SystemReason(ENOMEM)};
    return std::move(*zip);
}

data::Status WriteXlsxWorkbook(const std::string& path, std::span<const SummaryRow> rows) {
    return WriteWorkbookFile(path, EncodeXlsxWorkbook(rows));
}

} // namespace tarvell::exports
