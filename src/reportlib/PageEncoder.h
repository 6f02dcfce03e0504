#pragma once

#include "reportlib/Ferrox.h"
#include "reportlib/PagePng.h"
#include "reportlib/PageSpool.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvell::reportlib {

// The pages of one document as ColseWord finds them.
struct EncodedPages {
    PageSpool spool;
    std::vector<SpooledPage> pages; // in the order handed over
    int missingPages = 0;           // pages that could not be taken
    std::string missingReasons;     // why, "; " between pages, as far as memory allowed
    // Of the missing pages, those lost to the library's own failure (memory, temporary space)
    // rather than handed unusable by the caller: such a document is not written.
    int lostPages = 0;
};

// Takes each page during Hand as what PNG's Up filter makes of it (the runs of pixels that
// differ from the row above: a few per cent of a report page), cut into stripes that the
// caller's thread and a few threads of the library's own take at once; then Hand returns and
// the threads compress the stripes while the caller draws the next page. The caller may reuse
// its pixels as soon as Hand returns. At most a few pages wait: beyond that, and where the
// system gives no threads, the caller's thread compresses too. Pages reach the spool in the
// order handed; their memory goes round from page to page.
class PageEncoder {
public:
    PageEncoder() = default;
    ~PageEncoder();
    PageEncoder(const PageEncoder&) = delete;
    PageEncoder& operator=(const PageEncoder&) = delete;

    // Takes the next page (null: a page that is missing).
    void Hand(const FerroxPage* page);
    // Waits for the pages handed, ends the threads and hands over the document's pages; the
    // encoder is then ready for the next document.
    EncodedPages Finish();

private:
    struct Pending {
        int number = 0; // in the document, missing pages counted
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<PageStripe> stripes;
        std::size_t nextChange = 0; // stripes whose changes are taken or being taken
        std::size_t changesLeft = 0;
        std::size_t nextEncode = 0;
        std::size_t encodesLeft = 0;
        bool failed = false;
    };

    void StartThreads();
    void Run(std::size_t worker);
    // Does one piece of work for `worker`: a stripe's changes of the page being handed first,
    // then the oldest stripe waiting to be compressed. False when there was none.
    bool Work(std::unique_lock<std::mutex>& lock, StripeEncoder& encoder);
    // Moves the pages done at the front of the queue to the spool, in order.
    void Drain(std::unique_lock<std::mutex>& lock);
    void Spool(Pending& page);
    void Miss(int number, const std::string& reason, bool lost);

    std::mutex mutex_;
    std::condition_variable work_;               // a stripe is waiting, or Finish was called
    std::condition_variable done_;               // a stripe is done
    const FerroxPage* page_ = nullptr;           // the caller's pixels, during Hand only
    Pending* taking_ = nullptr;                  // the page whose changes are being taken
    std::deque<std::unique_ptr<Pending>> queue_; // taken, waiting to be compressed or spooled
    std::vector<std::unique_ptr<Pending>> spare_;
    int handed_ = 0;
    bool draining_ = false;
    bool finishing_ = false;
    bool started_ = false;
    std::vector<std::thread> threads_;
    std::vector<std::unique_ptr<StripeEncoder>> encoders_; // the caller's first, then one a thread
    std::vector<std::uint8_t> png_;                        // of the page being spooled
    EncodedPages result_;
};

} // namespace tarvell::reportlib
