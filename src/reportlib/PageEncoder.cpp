#include "PageEncoder.h"

#include "PagePng.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <new>
#include <utility>

namespace tarvell::reportlib {

PageEncoder::~PageEncoder() {
    Finish();
}

void PageEncoder::Hand(const FerroxPage* page) {
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&PageEncoder::Run, this);
        } catch (const std::exception&) {
            // No thread to be had: this page is compressed in place.
        }
    }
    RawPage raw = Copy(page);
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) {
        lock.unlock();
        Encode(raw);
        lock.lock();
        Recycle(std::move(raw));
        return;
    }
    finished_.wait(lock, [this] { return !waiting_; });
    waiting_ = std::move(raw);
    handed_.notify_one();
}

EncodedPages PageEncoder::Finish() {
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            finishing_ = true;
        }
        handed_.notify_one();
        thread_.join();
        finishing_ = false;
    }
    spares_.clear();
    return std::exchange(result_, EncodedPages{});
}

PageEncoder::RawPage PageEncoder::Copy(const FerroxPage* page) {
    RawPage raw;
    try {
        if (page == nullptr) {
            raw.failure = "没有图片";
            return raw;
        }
        if (auto usable = CheckPage(*page); !usable) {
            raw.failure = usable.error().detail;
            return raw;
        }
        {
            const std::lock_guard lock(mutex_);
            if (!spares_.empty()) {
                raw.pixels = std::move(spares_.back().pixels);
                raw.capacity = spares_.back().capacity;
                spares_.pop_back();
            }
        }
        const auto width = static_cast<std::size_t>(page->width);
        const auto height = static_cast<std::size_t>(page->height);
        const auto stride = static_cast<std::size_t>(page->stride);
        if (raw.capacity < width * height) {
            raw.pixels.reset(); // before the new one: two pages' memory at most
            raw.capacity = 0;
            // Not zeroed: every pixel is copied over at once.
            raw.pixels = std::make_unique_for_overwrite<std::uint32_t[]>(width * height);
            raw.capacity = width * height;
        }
        for (std::size_t y = 0; y < height; ++y)
            std::copy_n(page->pixels + y * stride, width, raw.pixels.get() + y * width);
        raw.width = page->width;
        raw.height = page->height;
    } catch (const std::bad_alloc&) {
        raw.pixels.reset();
        raw.capacity = 0;
        raw.failure = "内存不足";
        raw.lost = true;
    }
    return raw;
}

void PageEncoder::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        handed_.wait(lock, [this] { return waiting_ || finishing_; });
        if (!waiting_)
            return;
        // Hand leaves the page alone while it waits in the slot.
        lock.unlock();
        Encode(*waiting_);
        lock.lock();
        Recycle(std::move(*waiting_));
        waiting_.reset();
        finished_.notify_one();
    }
}

void PageEncoder::Encode(const RawPage& page) {
    try {
        if (!page.failure.empty()) {
            Miss(page.failure, page.lost);
            return;
        }
        const FerroxPage view{page.width, page.height, page.width, page.pixels.get()};
        const auto picture = EncodePagePng(view);
        if (!picture) {
            Miss(picture.error().detail, true);
            return;
        }
        const auto offset = result_.spool.Append(picture->png);
        if (!offset) {
            Miss(offset.error().detail, true);
            return;
        }
        result_.pages.push_back({picture->width, picture->height, *offset, picture->png.size()});
    } catch (const std::bad_alloc&) {
        ++result_.missingPages;
        ++result_.lostPages;
    }
}

void PageEncoder::Recycle(RawPage page) {
    if (page.pixels == nullptr || spares_.size() >= 2)
        return;
    try {
        spares_.push_back(std::move(page));
    } catch (const std::bad_alloc&) {
        // Dropped: the next copy makes its own.
    }
}

void PageEncoder::Miss(const std::string& reason, bool lost) {
    const std::size_t number =
        result_.pages.size() + static_cast<std::size_t>(result_.missingPages) + 1;
    result_.missingReasons += (result_.missingReasons.empty() ? "第" : "; 第") +
                              std::to_string(number) + "页图片未能加入：" + reason;
    ++result_.missingPages; // after the text, so a failing append counts it once
    result_.lostPages += lost ? 1 : 0;
}

} // namespace tarvell::reportlib
