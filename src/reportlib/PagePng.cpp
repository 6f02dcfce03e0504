#include "PagePng.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

namespace tarvell::reportlib {
namespace {

using data::Error;
using data::ErrorCode;

// The pages are mostly white and repeat from row to row: the Up filter turns a row like the one
// above into zeros, and zlib's run-length strategy packs those runs at level 1's speed to a
// third of what Sub at level 1 gives. libpng's defaults take about seven times as long
// (bench/reportlib).
constexpr int kZlibLevel = 1;
constexpr int kZlibStrategy = Z_RLE;
constexpr int kRowFilter = PNG_FILTER_UP;

// Largest side libpng writes without raising its own limit.
constexpr std::int32_t kMaxSide = PNG_USER_WIDTH_MAX;

// Where libpng's output and its complaint go; plain data, as a longjmp may pass over it.
struct Sink {
    std::vector<std::uint8_t>* bytes = nullptr;
    char message[160] = {};
};

void OnError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
    std::strncpy(sink->message, message, sizeof sink->message - 1);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    bool full = false;
    try {
        sink->bytes->insert(sink->bytes->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        full = true;
    }
    // Outside the handler: png_error does not return.
    if (full)
        png_error(png, "内存不足");
}

void OnFlush(png_structp) {}

// Writes the rows of `page` through `row` (3 bytes a pixel). Between setjmp and the return only
// trivially destructible objects live, so a longjmp out of libpng skips no destructor.
bool WriteImage(png_structp png, png_infop info, const FerroxPage& page, png_bytep row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(page.width),
                 static_cast<png_uint_32>(page.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, kZlibLevel);
    png_set_compression_strategy(png, kZlibStrategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kRowFilter);
    png_write_info(png, info);
    const auto width = static_cast<std::size_t>(page.width);
    for (std::int32_t y = 0; y < page.height; ++y) {
        const std::uint32_t* source =
            page.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(page.stride);
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t argb = source[x];
            row[3 * x] = static_cast<png_byte>(argb >> 16);
            row[3 * x + 1] = static_cast<png_byte>(argb >> 8);
            row[3 * x + 2] = static_cast<png_byte>(argb);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

// Frees libpng's write state.
class PngWriter {
public:
    explicit PngWriter(Sink& sink) {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
        if (png_ != nullptr) {
            info_ = png_create_info_struct(png_);
            png_set_write_fn(png_, &sink, OnWrite, OnFlush);
        }
    }
    ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    bool ok() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

} // namespace

data::Status CheckPage(const FerroxPage& page) {
    if (page.pixels == nullptr)
        return Error{ErrorCode::CannotCreate, "没有像素"};
    if (page.width <= 0 || page.height <= 0 || page.width > kMaxSide || page.height > kMaxSide)
        return Error{ErrorCode::CannotCreate,
                     "尺寸无效 " + std::to_string(page.width) + "×" + std::to_string(page.height)};
    if (page.stride < page.width)
        return Error{ErrorCode::CannotCreate, "行宽小于图片宽度"};
    return data::Ok();
}

data::Result<PagePicture> EncodePagePng(const FerroxPage& page) {
    if (auto usable = CheckPage(page); !usable)
        return usable.error();

    PagePicture picture{page.width, page.height, {}};
    std::vector<png_byte> row(3 * static_cast<std::size_t>(page.width));
    Sink sink;
    sink.bytes = &picture.png;
    {
        PngWriter writer(sink);
        if (!writer.ok())
            return Error{ErrorCode::CannotCreate, "内存不足"};
        if (!WriteImage(writer.png(), writer.info(), page, row.data()))
            return Error{ErrorCode::CannotCreate, sink.message};
    }
    return picture;
}

} // namespace tarvell::reportlib
