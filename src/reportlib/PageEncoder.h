#pragma once

#include "reportlib/Ferrox.h"
#include "reportlib/PageSpool.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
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

// Compresses the pages of a document on a thread of its own while the caller draws the next
// one. A page is copied during Hand, so the caller may reuse its pixels at once; one page at
// most waits for the thread, so the copies take two pages' memory at most. The thread runs
// from the first page to Finish; where the system gives none, Hand compresses in place. The two
// copies' memory goes round from page to page: a page is megabytes, and memory that is freed
// and taken again costs the system a fault on every 4 KiB of it.
class PageEncoder {
public:
    PageEncoder() = default;
    ~PageEncoder();
    PageEncoder(const PageEncoder&) = delete;
    PageEncoder& operator=(const PageEncoder&) = delete;

    // Takes the next page (null: a page that is missing); waits while the page before it
    // waits to be compressed.
    void Hand(const FerroxPage* page);
    // Waits for the last page, ends the thread and hands over the document's pages; the
    // encoder is then ready for the next document.
    EncodedPages Finish();

private:
    // A page between Hand and the thread: its pixels without row padding, or why it could not
    // be taken (empty when it was).
    struct RawPage {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::unique_ptr<std::uint32_t[]> pixels; // width × height, rows one after another
        std::size_t capacity = 0;                // pixels it has room for
        std::string failure;
        bool lost = false; // the failure is the library's own
    };

    RawPage Copy(const FerroxPage* page);
    void Run();
    void Encode(const RawPage& page);
    // Keeps the page's pixels for a later copy; called with mutex_ held.
    void Recycle(RawPage page);
    void Miss(const std::string& reason, bool lost);

    std::mutex mutex_;
    std::condition_variable handed_;   // a page waits, or Finish was called
    std::condition_variable finished_; // the waiting page is done
    std::optional<RawPage> waiting_;   // stays until compressed: the bound on memory
    // Pixels done with, reused for the next copies; two at most.
    std::vector<RawPage> spares_;
    bool finishing_ = false;
    std::thread thread_;
    EncodedPages result_; // written by the thread alone while it runs
};

} // namespace tarvell::reportlib
