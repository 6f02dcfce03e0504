#include "PageEncoder.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

namespace tarvell::reportlib {
namespace {

// Threads besides the caller's: a page is compressed in a few milliseconds by eight, and more
// would mostly wait on the memory.
constexpr unsigned kMaxThreads = 7;
// Stripes per thread: stripes differ in content, so more of them than threads keeps every
// thread busy to the end.
constexpr int kStripesPerThread = 3;

} // namespace

PageEncoder::~PageEncoder() {
    Finish();
}

void PageEncoder::StartThreads() {
    started_ = true;
    try {
        encoders_.push_back(std::make_unique<StripeEncoder>());
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned wanted = std::min(kMaxThreads, cores > 1 ? cores - 1 : 0);
        for (unsigned i = 0; i < wanted; ++i) {
            encoders_.push_back(std::make_unique<StripeEncoder>());
            threads_.emplace_back(&PageEncoder::Run, this, encoders_.size() - 1);
        }
    } catch (const std::exception&) {
        // Fewer threads, or none: the caller's thread does the rest.
        if (encoders_.size() > threads_.size() + 1)
            encoders_.pop_back();
    }
}

void PageEncoder::Hand(const FerroxPage* page) {
    if (page == nullptr) {
        Miss("没有图片", false);
        return;
    }
    if (auto usable = CheckPage(*page); !usable) {
        Miss(usable.error().detail, false);
        return;
    }
    if (!started_)
        StartThreads();
    if (encoders_.empty()) {
        Miss("内存不足", true);
        return;
    }
    Encode(*page);
}

void PageEncoder::Encode(const FerroxPage& page) {
    try {
        {
            const std::lock_guard lock(mutex_);
            const int wanted = static_cast<int>(encoders_.size()) * kStripesPerThread;
            stripes_ = CutIntoStripes(page.height, wanted);
            page_ = &page;
            nextStripe_ = 0;
            stripesLeft_ = stripes_.size();
            ++generation_;
        }
        handed_.notify_all();
        TakeStripes(*encoders_.front());
        {
            // The threads are done with the caller's pixels once the last stripe is.
            std::unique_lock lock(mutex_);
            finished_.wait(lock, [this] { return stripesLeft_ == 0; });
            page_ = nullptr;
        }
        for (const PageStripe& stripe : stripes_)
            if (stripe.failed) {
                Miss("内存不足", true);
                return;
            }
        if (!AssemblePng(page, stripes_, png_)) {
            Miss("内存不足", true);
            return;
        }
        const auto offset = result_.spool.Append(png_);
        if (!offset) {
            Miss(offset.error().detail, true);
            return;
        }
        result_.pages.push_back({page.width, page.height, *offset, png_.size()});
    } catch (const std::bad_alloc&) {
        ++result_.missingPages;
        ++result_.lostPages;
    }
}

void PageEncoder::TakeStripes(StripeEncoder& encoder) {
    std::unique_lock lock(mutex_);
    while (nextStripe_ < stripes_.size()) {
        PageStripe& stripe = stripes_[nextStripe_++];
        const FerroxPage& page = *page_;
        lock.unlock();
        encoder.Encode(page, stripe);
        lock.lock();
        if (--stripesLeft_ == 0)
            finished_.notify_all();
    }
}

void PageEncoder::Run(std::size_t worker) {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            handed_.wait(lock, [&] { return generation_ != seen || finishing_; });
            if (finishing_)
                return;
            seen = generation_;
        }
        TakeStripes(*encoders_[worker]);
    }
}

EncodedPages PageEncoder::Finish() {
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    handed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    encoders_.clear();
    stripes_.clear();
    png_ = {};
    started_ = false;
    finishing_ = false;
    return std::exchange(result_, EncodedPages{});
}

void PageEncoder::Miss(const std::string& reason, bool lost) {
    try {
        const std::size_t number =
            result_.pages.size() + static_cast<std::size_t>(result_.missingPages) + 1;
        result_.missingReasons += (result_.missingReasons.empty() ? "第" : "; 第") +
                                  std::to_string(number) + "页图片未能加入：" + reason;
    } catch (const std::bad_alloc&) {
    }
    ++result_.missingPages; // after the text, so a failing append counts it once
    result_.lostPages += lost ? 1 : 0;
}

} // namespace tarvell::reportlib
