#include "PageEncoder.h"

#include <sched.h>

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
// Pages taken but not yet compressed before the caller's thread compresses too: enough to ride
// over pages that draw faster than the rest, few enough to keep the memory flat.
constexpr std::size_t kMaxWaiting = 2;

// The cores this process may run on (a process held to two cores gets two threads' worth).
unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

} // namespace

PageEncoder::~PageEncoder() {
    Finish();
}

void PageEncoder::StartThreads() {
    started_ = true;
    try {
        const unsigned cores = UsableCores();
        const unsigned wanted = std::min(kMaxThreads, cores > 1 ? cores - 1 : 0);
        // Every encoder first: the threads then find theirs in place.
        for (unsigned i = 0; i <= wanted; ++i)
            encoders_.push_back(std::make_unique<StripeEncoder>());
    } catch (const std::exception&) {
    }
    try {
        for (std::size_t i = 1; i < encoders_.size(); ++i)
            threads_.emplace_back(&PageEncoder::Run, this, i);
    } catch (const std::exception&) {
        // Fewer threads, or none: the caller's thread does the rest.
    }
}

void PageEncoder::Hand(const FerroxPage* page) {
    const int number = ++handed_;
    std::unique_lock lock(mutex_);
    if (page == nullptr) {
        Miss(number, "没有图片", false);
        return;
    }
    if (auto usable = CheckPage(*page); !usable) {
        Miss(number, usable.error().detail, false);
        return;
    }
    if (!started_) {
        lock.unlock();
        StartThreads();
        lock.lock();
    }
    if (encoders_.empty()) {
        Miss(number, "内存不足", true);
        return;
    }
    std::unique_ptr<Pending> pending;
    try {
        if (spare_.empty()) {
            pending = std::make_unique<Pending>();
        } else {
            pending = std::move(spare_.back());
            spare_.pop_back();
        }
        const int wanted = static_cast<int>(threads_.size() + 1) * kStripesPerThread;
        CutIntoStripes(page->height, wanted, pending->stripes);
    } catch (const std::bad_alloc&) {
        Miss(number, "内存不足", true);
        return;
    }
    Pending& taken = *pending;
    taken.number = number;
    taken.width = page->width;
    taken.height = page->height;
    taken.nextChange = 0;
    taken.changesLeft = taken.stripes.size();
    taken.nextEncode = 0;
    taken.encodesLeft = taken.stripes.size();
    taken.failed = false;
    page_ = page;
    taking_ = &taken;
    work_.notify_all();
    StripeEncoder& own = *encoders_.front();
    while (taken.nextChange < taken.stripes.size())
        Work(lock, own);
    // The threads are done with the caller's pixels once the last stripe's changes are taken.
    done_.wait(lock, [&] { return taken.changesLeft == 0; });
    page_ = nullptr;
    taking_ = nullptr;
    if (taken.failed) {
        Miss(number, "内存不足", true);
        return;
    }
    try {
        queue_.push_back(std::move(pending));
    } catch (const std::bad_alloc&) {
        Miss(number, "内存不足", true);
        return;
    }
    work_.notify_all();
    // Too many pages waiting, or no threads: the caller compresses the oldest's stripes.
    while (queue_.size() > (threads_.empty() ? 0 : kMaxWaiting))
        if (!Work(lock, own))
            done_.wait(lock);
}

bool PageEncoder::Work(std::unique_lock<std::mutex>& lock, StripeEncoder& encoder) {
    if (taking_ != nullptr && taking_->nextChange < taking_->stripes.size()) {
        Pending& pending = *taking_;
        const FerroxPage& page = *page_;
        PageStripe& stripe = pending.stripes[pending.nextChange++];
        lock.unlock();
        const bool taken = TakeChanges(page, stripe);
        lock.lock();
        pending.failed = pending.failed || !taken;
        if (--pending.changesLeft == 0)
            done_.notify_all();
        return true;
    }
    for (const std::unique_ptr<Pending>& waiting : queue_) {
        Pending& pending = *waiting;
        if (pending.nextEncode == pending.stripes.size())
            continue;
        const std::size_t index = pending.nextEncode++;
        lock.unlock();
        encoder.Encode(pending.width, pending.stripes, index);
        lock.lock();
        pending.failed = pending.failed || pending.stripes[index].failed;
        if (--pending.encodesLeft == 0)
            Drain(lock);
        return true;
    }
    return false;
}

void PageEncoder::Drain(std::unique_lock<std::mutex>& lock) {
    // One thread spools at a time, so the pages keep their order.
    if (draining_)
        return;
    draining_ = true;
    while (!queue_.empty() && queue_.front()->encodesLeft == 0) {
        std::unique_ptr<Pending> pending = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        Spool(*pending);
        lock.lock();
        try {
            spare_.push_back(std::move(pending));
        } catch (const std::bad_alloc&) {
        }
    }
    draining_ = false;
    done_.notify_all();
}

void PageEncoder::Spool(Pending& page) {
    // The spool and png_ are the spooling thread's alone; result_'s lists are shared.
    std::string reason;
    SpooledPage spooled{page.width, page.height, 0, 0};
    if (page.failed || !AssemblePng(page.width, page.height, page.stripes, png_)) {
        reason = "内存不足";
    } else if (const auto offset = result_.spool.Append(png_); !offset) {
        reason = offset.error().detail;
    } else {
        spooled.offset = *offset;
        spooled.size = png_.size();
    }
    const std::lock_guard lock(mutex_);
    if (!reason.empty()) {
        Miss(page.number, reason, true);
        return;
    }
    try {
        result_.pages.push_back(spooled);
    } catch (const std::bad_alloc&) {
        Miss(page.number, "内存不足", true);
    }
}

void PageEncoder::Run(std::size_t worker) {
    StripeEncoder& encoder = *encoders_[worker];
    std::unique_lock lock(mutex_);
    while (!finishing_)
        if (!Work(lock, encoder))
            work_.wait(lock);
}

EncodedPages PageEncoder::Finish() {
    {
        std::unique_lock lock(mutex_);
        // The pages still waiting, with the caller's thread helping.
        while (!queue_.empty() || draining_)
            if (encoders_.empty() || !Work(lock, *encoders_.front()))
                done_.wait(lock);
        finishing_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    encoders_.clear();
    spare_.clear();
    png_ = {};
    started_ = false;
    finishing_ = false;
    handed_ = 0;
    return std::exchange(result_, EncodedPages{});
}

void PageEncoder::Miss(int number, const std::string& reason, bool lost) {
    try {
        result_.missingReasons += (result_.missingReasons.empty() ? "第" : "; 第") +
                                  std::to_string(number) + "页图片未能加入：" + reason;
    } catch (const std::bad_alloc&) {
    }
    ++result_.missingPages; // after the text, so a failing append counts it once
    result_.lostPages += lost ? 1 : 0;
}

} // namespace tarvell::reportlib
