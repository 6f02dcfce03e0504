#pragma once

#include "reportlib/Ferrox.h"
#include "reportlib/PagePng.h"
#include "reportlib/PageSpool.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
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

// Compresses each page during Hand, cut into stripes of rows that the caller's thread and a
// few threads of the library's own compress at once, straight from the caller's pixels: no
// copy of the page is made, and the caller may reuse its pixels as soon as Hand returns. The
// threads run from the first page to Finish; where the system gives none, the caller's thread
// compresses every stripe. Working memory and the PNG's buffer go round from page to page.
class PageEncoder {
public:
    PageEncoder() = default;
    ~PageEncoder();
    PageEncoder(const PageEncoder&) = delete;
    PageEncoder& operator=(const PageEncoder&) = delete;

    // Compresses the next page into the spool (null: a page that is missing).
    void Hand(const FerroxPage* page);
    // Ends the threads and hands over the document's pages; the encoder is then ready for the
    // next document.
    EncodedPages Finish();

private:
    void StartThreads();
    void Run(std::size_t worker);
    // Takes stripes of the page being compressed until none are left; false when another
    // thread had taken the last.
    void TakeStripes(StripeEncoder& encoder);
    void Encode(const FerroxPage& page);
    void Miss(const std::string& reason, bool lost);

    std::mutex mutex_;
    std::condition_variable handed_;   // a page's stripes are waiting, or Finish was called
    std::condition_variable finished_; // the last stripe of the page is done
    const FerroxPage* page_ = nullptr; // during Hand only
    std::vector<PageStripe> stripes_;
    std::size_t nextStripe_ = 0;
    std::size_t stripesLeft_ = 0;
    std::uint64_t generation_ = 0; // counts the pages handed to the threads
    bool finishing_ = false;
    bool started_ = false;
    std::vector<std::thread> threads_;
    std::vector<std::unique_ptr<StripeEncoder>> encoders_; // the caller's first, then one a thread
    std::vector<std::uint8_t> png_;
    EncodedPages result_;
};

} // namespace tarvell::reportlib
