#include "export/XlsWorkbook.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace tarvell::exports {
namespace {

// Record types.
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kWindow1 = 0x003D;
constexpr std::uint16_t kFont = 0x0031;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kStyle = 0x0293;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kExtSst = 0x00FF;
constexpr std::uint16_t kIndex = 0x020B;
constexpr std::uint16_t kDefColWidth = 0x0055;
constexpr std::uint16_t kColInfo = 0x007D;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kRow = 0x0208;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kBlank = 0x0201;
constexpr std::uint16_t kDbCell = 0x00D7;
constexpr std::uint16_t kWindow2 = 0x023E;

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kGlobalsKind = 0x0005;
constexpr std::uint16_t kSheetKind = 0x0010;

constexpr std::size_t kMaxRecordData = 8224; // longer data goes on in CONTINUE records
constexpr std::size_t kRecordHeader = 4;
constexpr std::size_t kRowRecordBytes = kRecordHeader + 16;
constexpr std::size_t kRowsPerBlock = 32; // one DBCELL per block
constexpr std::size_t kSstHeader = 3;     // character count and option flags of a string
constexpr std::uint16_t kColumns = 5;
constexpr std::uint16_t kCellXf = 15;             // the default cell XF, after the 15 style XFs
constexpr std::uint16_t kLengthXf = 16;           // the lengths' cells: kLengthFormat
constexpr std::uint16_t kLengthFormatIndex = 164; // the first number format a file may define
constexpr std::size_t kFirstLengthColumn = 2;
constexpr std::uint16_t kFontHeight = 20 * kSummaryFontPoints; // twips
constexpr std::uint16_t kRowHeight = 285; // twips: the default row of a 12-point 宋体
// A smaller stream would be kept in the compound file's mini stream, where Excel does not look
// for a workbook; zero bytes after the last EOF fill it up.
constexpr std::size_t kMinStreamBytes = 4096;
// Stream positions are 32 bits; this much text stays far below that.
constexpr std::size_t kMaxStringBytes = std::size_t{1} << 30;

// Little-endian records, each opened with Begin and closed with End, which fills its length.
class BiffWriter {
public:
    std::size_t Pos() const { return bytes_.size(); }
    std::size_t RecordStart() const { return start_; }
    std::size_t Room() const { return kMaxRecordData - (Pos() - start_ - kRecordHeader); }

    void Begin(std::uint16_t type) {
        start_ = bytes_.size();
        U16(type);
        U16(0);
    }
    void End() { Put(start_ + 2, static_cast<std::uint16_t>(Pos() - start_ - kRecordHeader)); }

    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v) { Append(v); }
    void U32(std::uint32_t v) { Append(v); }
    void F64(double v) { Append(std::bit_cast<std::uint64_t>(v)); }
    void Patch32(std::size_t at, std::size_t v) { Put(at, static_cast<std::uint32_t>(v)); }

    // Characters as one byte each (all below U+0100) or as UTF-16.
    void Chars(std::u16string_view s, bool wide) {
        for (const char16_t c : s) {
            if (wide)
                U16(c);
            else
                U8(static_cast<std::uint8_t>(c));
        }
    }

    void Reserve(std::size_t size) { bytes_.reserve(size); }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }
    void PadTo(std::size_t size) {
        if (bytes_.size() < size)
            bytes_.resize(size, 0);
    }

private:
    template <class T> void Append(T v) {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    template <class T> void Put(std::size_t at, T v) {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t start_ = 0;
};

bool NeedsWide(std::u16string_view s) {
    return std::any_of(s.begin(), s.end(), [](char16_t c) { return c > 0xFF; });
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// A name of up to 255 characters: count, flags, characters.
void ShortString(BiffWriter& w, std::u16string_view s) {
    const bool wide = NeedsWide(s);
    w.U8(static_cast<std::uint8_t>(s.size()));
    w.U8(wide ? 1 : 0);
    w.Chars(s, wide);
}

void Bof(BiffWriter& w, std::uint16_t kind) {
    w.Begin(kBof);
    w.U16(kBiff8);
    w.U16(kind);
    w.U16(0x0DBB); // build and year of the application that wrote the file: Excel 97's
    w.U16(0x07CC);
    w.U32(0);
    w.U32(6); // lowest BIFF version that can read the file
    w.End();
}

void Eof(BiffWriter& w) {
    w.Begin(kEof);
    w.End();
}

void Window1(BiffWriter& w) {
    w.Begin(kWindow1);
    for (const std::uint16_t v : {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258})
        w.U16(v); // position, size, scroll bars and tabs shown, first tab active and selected
    w.End();
}

// A text of up to 65,535 characters: count, flags, characters.
void LongString(BiffWriter& w, std::u16string_view s) {
    const bool wide = NeedsWide(s);
    w.U16(static_cast<std::uint16_t>(s.size()));
    w.U8(wide ? 1 : 0);
    w.Chars(s, wide);
}

void Font(BiffWriter& w) {
    w.Begin(kFont);
    w.U16(kFontHeight);
    w.U16(0);      // not italic, not struck out
    w.U16(0x7FFF); // the window text colour
    w.U16(400);    // normal weight
    w.U16(0);      // no super- or subscript
    w.U8(0);       // no underline
    w.U8(0);       // any family
    w.U8(0x86);    // GB2312 character set
    w.U8(0);
    ShortString(w, Utf16Of(kSummaryFont));
    w.End();
}

void LengthFormat(BiffWriter& w) {
    w.Begin(kFormat);
    w.U16(kLengthFormatIndex);
    LongString(w, Utf16Of(kLengthFormat));
    w.End();
}

// Cell and style formats: bottom aligned, no borders, the default pattern colours; General
// unless `format` says otherwise.
void Xf(BiffWriter& w, std::uint16_t font, bool style, std::uint8_t attributes,
        std::uint16_t format = 0) {
    w.Begin(kXf);
    w.U16(font);
    w.U16(format);
    w.U16(style ? 0xFFF5 : 0x0001); // locked; a style's parent is 0xFFF, a cell's is style 0
    w.U8(0x20);
    w.U8(0);
    w.U8(0);
    w.U8(attributes);
    w.U32(0);
    w.U32(0);
    w.U16(0x20C0);
    w.End();
}

void Xfs(BiffWriter& w) {
    Xf(w, 0, true, 0x00);
    // Style XFs 1 to 14: the first four on fonts 1 and 2, as Excel's default set has them.
    for (std::uint16_t i = 1; i < kCellXf; ++i)
        Xf(w, i <= 2 ? 1 : i <= 4 ? 2 : 0, true, 0xF4);
    Xf(w, 0, false, 0x00);
    Xf(w, 0, false, 0x04, kLengthFormatIndex); // 0x04: its own number format, not the style's
}

void NormalStyle(BiffWriter& w) {
    w.Begin(kStyle);
    w.U16(0x8000); // built-in style on XF 0
    w.U8(0);       // Normal
    w.U8(0xFF);
    w.End();
}

// Returns where the sheet's stream position is to be filled in.
std::size_t BoundSheet(BiffWriter& w, std::u16string_view name) {
    w.Begin(kBoundSheet);
    const std::size_t at = w.Pos();
    w.U32(0);
    w.U8(0); // visible
    w.U8(0); // worksheet
    ShortString(w, name);
    w.End();
    return at;
}

// The shared strings: SST, then CONTINUE records whenever one is full. A string's count and
// flags never leave its first character behind; characters are never cut, nor is a surrogate
// pair; a string that goes on in a CONTINUE record repeats its flags byte there.
class SstWriter {
public:
    SstWriter(BiffWriter& w, std::size_t total, std::size_t unique) : w_(w) {
        w_.Begin(kSst);
        w_.U32(static_cast<std::uint32_t>(total));
        w_.U32(static_cast<std::uint32_t>(unique));
    }

    // `bucket`: EXTSST points at this string.
    void Add(std::u16string_view s, bool bucket) {
        const bool wide = NeedsWide(s);
        const std::size_t unit = wide ? 2 : 1;
        const std::size_t first =
            s.empty() ? 0 : (wide && IsHighSurrogate(s[0]) && s.size() > 1 ? 4 : unit);
        if (w_.Room() < kSstHeader + first)
            Continue();
        if (bucket)
            buckets_.push_back({w_.Pos(), w_.Pos() - w_.RecordStart()});
        w_.U16(static_cast<std::uint16_t>(s.size()));
        w_.U8(wide ? 1 : 0);
        for (;;) {
            std::size_t n = std::min(s.size(), w_.Room() / unit);
            if (n > 0 && n < s.size() && IsHighSurrogate(s[n - 1]))
                --n;
            w_.Chars(s.substr(0, n), wide);
            s.remove_prefix(n);
            if (s.empty())
                break;
            Continue();
            w_.U8(wide ? 1 : 0);
        }
    }

    void Finish() { w_.End(); }

    struct Bucket {
        std::size_t pos;    // stream position of the string
        std::size_t offset; // from the start of its record, header included
    };
    const std::vector<Bucket>& Buckets() const { return buckets_; }

private:
    void Continue() {
        w_.End();
        w_.Begin(kContinue);
    }

    BiffWriter& w_;
    std::vector<Bucket> buckets_;
};

// What a cell of the sheet holds: a number, the index of its shared string, or nothing.
struct CellValue {
    bool isNumber = false;
    double number = 0.0;
    std::uint32_t sst = 0;
    bool isBlank = false;
};

// The cells of the sheet, row after row, and the strings they share.
struct SheetModel {
    std::vector<CellValue> cells; // kColumns per row, the header first
    std::vector<std::u16string> strings;
    std::size_t textCells = 0;
    std::size_t stringBytes = 0;
    std::array<double, kColumns> widths{};
};

SheetModel ModelOf(std::span<const SummaryRow> rows) {
    SheetModel model;
    std::unordered_map<std::string, std::uint32_t> index;
    const auto text = [&](const std::string& utf8) {
        ++model.textCells;
        const auto [it, added] =
            index.try_emplace(utf8, static_cast<std::uint32_t>(model.strings.size()));
        if (added) {
            model.strings.push_back(Utf16Of(utf8));
            model.stringBytes += kSstHeader + 2 * model.strings.back().size();
        }
        model.cells.push_back({false, 0.0, it->second});
    };
    model.widths = ColumnWidths(rows);
    model.cells.reserve(kColumns * (rows.size() + 1));
    for (const std::string_view name : kSummaryHeader)
        text(std::string(name));
    for (const SummaryRow& row : rows) {
        for (const SummaryCell& cell : CellsOf(row)) {
            if (cell.blank)
                model.cells.push_back({false, 0.0, 0, true});
            else if (cell.number)
                model.cells.push_back({true, *cell.number, 0});
            else
                text(cell.text);
        }
    }
    return model;
}

void Globals(BiffWriter& w, const SheetModel& model, std::size_t& sheetPosAt) {
    Bof(w, kGlobalsKind);
    w.Begin(kCodePage);
    w.U16(1200); // UTF-16
    w.End();
    Window1(w);
    // Four fonts, numbered 0, 1, 2, 3: BIFF has no font 4.
    for (int i = 0; i < 4; ++i)
        Font(w);
    LengthFormat(w);
    Xfs(w);
    NormalStyle(w);
    sheetPosAt = BoundSheet(w, Utf16Of(kSummarySheetName));

    // EXTSST holds at most 128 buckets of at least 8 strings.
    const std::size_t unique = model.strings.size();
    const std::size_t perBucket = std::max<std::size_t>(8, (unique + 127) / 128);
    SstWriter sst(w, model.textCells, unique);
    for (std::size_t i = 0; i < unique; ++i)
        sst.Add(model.strings[i], i % perBucket == 0);
    sst.Finish();
    w.Begin(kExtSst);
    w.U16(static_cast<std::uint16_t>(perBucket));
    for (const auto& bucket : sst.Buckets()) {
        w.U32(static_cast<std::uint32_t>(bucket.pos));
        w.U16(static_cast<std::uint16_t>(bucket.offset));
        w.U16(0);
    }
    w.End();
    Eof(w);
}

// The width of one column, in 1/256 of the font's digit width.
void ColInfo(BiffWriter& w, std::uint16_t column, double chars) {
    w.Begin(kColInfo);
    w.U16(column);
    w.U16(column);
    w.U16(static_cast<std::uint16_t>(std::lround(chars * 256.0)));
    w.U16(kCellXf);
    w.U16(0); // shown, not collapsed, no outline
    w.U16(0);
    w.End();
}

void Row(BiffWriter& w, std::size_t row) {
    w.Begin(kRow);
    w.U16(static_cast<std::uint16_t>(row));
    w.U16(0);
    w.U16(kColumns);
    w.U16(kRowHeight);
    w.U16(0);
    w.U16(0);
    w.U16(0x0100); // no outline, not hidden, height not set by hand; the byte that must be 1
    w.U16(kCellXf);
    w.End();
}

// A blank cell is a BLANK record, so that every row keeps its five cells for the DBCELL.
void Cell(BiffWriter& w, std::size_t row, std::size_t column, const CellValue& cell) {
    w.Begin(cell.isBlank ? kBlank : cell.isNumber ? kNumber : kLabelSst);
    w.U16(static_cast<std::uint16_t>(row));
    w.U16(static_cast<std::uint16_t>(column));
    w.U16(row > 0 && column >= kFirstLengthColumn ? kLengthXf : kCellXf);
    if (cell.isNumber)
        w.F64(cell.number);
    else if (!cell.isBlank)
        w.U32(cell.sst);
    w.End();
}

void Sheet(BiffWriter& w, const SheetModel& model) {
    const std::size_t rows = model.cells.size() / kColumns;
    const std::size_t blocks = (rows + kRowsPerBlock - 1) / kRowsPerBlock;
    Bof(w, kSheetKind);

    // INDEX: the rows used, where DEFCOLWIDTH is and where each block's DBCELL is.
    w.Begin(kIndex);
    w.U32(0);
    w.U32(0);
    w.U32(static_cast<std::uint32_t>(rows));
    const std::size_t defColWidthAt = w.Pos();
    w.U32(0);
    const std::size_t dbCellsAt = w.Pos();
    for (std::size_t b = 0; b < blocks; ++b)
        w.U32(0);
    w.End();

    w.Patch32(defColWidthAt, w.Pos());
    w.Begin(kDefColWidth);
    w.U16(8);
    w.End();
    for (std::uint16_t c = 0; c < kColumns; ++c)
        ColInfo(w, c, model.widths[c]);

    w.Begin(kDimensions);
    w.U32(0);
    w.U32(static_cast<std::uint32_t>(rows));
    w.U16(0);
    w.U16(kColumns);
    w.U16(0);
    w.End();

    // Blocks of 32 rows: the ROW records, the cells row by row, then a DBCELL that points back
    // at the first ROW and at each row's first cell.
    std::vector<std::size_t> firstCells;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t begin = b * kRowsPerBlock;
        const std::size_t end = std::min(rows, begin + kRowsPerBlock);
        const std::size_t firstRow = w.Pos();
        for (std::size_t r = begin; r < end; ++r)
            Row(w, r);
        firstCells.clear();
        for (std::size_t r = begin; r < end; ++r) {
            firstCells.push_back(w.Pos());
            for (std::size_t c = 0; c < kColumns; ++c)
                Cell(w, r, c, model.cells[r * kColumns + c]);
        }
        const std::size_t dbCell = w.Pos();
        w.Patch32(dbCellsAt + 4 * b, dbCell);
        w.Begin(kDbCell);
        w.U32(static_cast<std::uint32_t>(dbCell - firstRow));
        // The first offset counts from the end of the first ROW, the others from the cell
        // the previous offset points at.
        std::size_t from = firstRow + kRowRecordBytes;
        for (const std::size_t at : firstCells) {
            w.U16(static_cast<std::uint16_t>(at - from));
            from = at;
        }
        w.End();
    }

    w.Begin(kWindow2);
    // Grid, headers, zeros and outline shown in the default colour; selected and active.
    for (const std::uint16_t v : {0x06B6, 0, 0, 0x0040, 0, 0, 0, 0, 0})
        w.U16(v);
    w.End();
    Eof(w);
}

template <class T> struct GUnref {
    void operator()(T* object) const {
        if (object != nullptr)
            g_object_unref(object);
    }
};
template <class T> using GPtr = std::unique_ptr<T, GUnref<T>>;

data::Error GsfError(GsfOutput* output) {
    const GError* error = output != nullptr ? gsf_output_error(output) : nullptr;
    return data::Error{data::ErrorCode::CannotCreate,
                       error != nullptr ? error->message : "OLE2 容器写入失败"};
}

} // namespace

data::Result<std::vector<std::uint8_t>> EncodeXlsStream(std::span<const SummaryRow> rows) {
    if (rows.size() > kMaxXlsRows)
        return TooManyRows(rows.size(), kMaxXlsRows, ".xls");
    const SheetModel model = ModelOf(rows);
    if (model.stringBytes > kMaxStringBytes)
        return data::Error{data::ErrorCode::DoesNotFit, "文字过多, .xls 工作簿放不下"};
    BiffWriter w;
    // Each row takes a ROW record and five cells of at most 18 bytes; globals and the index
    // take little more than the strings.
    w.Reserve(kMinStreamBytes + 2 * model.stringBytes + 128 * model.cells.size() / kColumns);
    std::size_t sheetPosAt = 0;
    Globals(w, model, sheetPosAt);
    w.Patch32(sheetPosAt, w.Pos());
    Sheet(w, model);
    w.PadTo(kMinStreamBytes);
    return w.Take();
}

data::Result<std::vector<std::uint8_t>> EncodeXlsWorkbook(std::span<const SummaryRow> rows) {
    auto stream = EncodeXlsStream(rows);
    if (!stream)
        return stream.error();
    static const bool gsfReady = (gsf_init(), true);
    (void)gsfReady;

    GPtr<GsfOutput> sink(gsf_output_memory_new());
    GPtr<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
    if (!ole)
        return GsfError(sink.get());
    GPtr<GsfOutput> book(gsf_outfile_new_child(ole.get(), "Workbook", FALSE));
    if (!book)
        return GsfError(GSF_OUTPUT(ole.get()));
    if (!gsf_output_write(book.get(), stream->size(), stream->data()) ||
        !gsf_output_close(book.get()))
        return GsfError(book.get());
    if (!gsf_output_close(GSF_OUTPUT(ole.get())))
        return GsfError(GSF_OUTPUT(ole.get()));

    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    const auto size = static_cast<std::size_t>(gsf_output_size(sink.get()));
    if (bytes == nullptr)
        return GsfError(sink.get());
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

data::Status WriteXlsWorkbook(const std::string& path, std::span<const SummaryRow> rows) {
    return WriteWorkbookFile(path, EncodeXlsWorkbook(rows));
}

} // namespace tarvell::exports
