#include "reportlib/Ferrox.h"

#include "data/SafeFile.h"
#include "data/TextCodec.h"
#include "reportlib/PagePng.h"
#include "reportlib/RtfDocument.h"

#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <utility>

namespace tarvell::reportlib {
namespace {

// The calls carry no handle, so the open document is the library's one piece of process-wide
// state. The program calls from a worker thread and may ask for the status from another.
struct LibraryState {
    std::mutex mutex;
    Document document;
    int status = FERROX_STATUS_NONE;
    std::string reason;
};

LibraryState& State() {
    static LibraryState state;
    return state;
}

std::u16string FromFerrox(const FerroxChar* text) {
    std::u16string out;
    if (text != nullptr)
        for (const FerroxChar* c = text; *c != 0; ++c)
            out += static_cast<char16_t>(*c);
    return out;
}

void SetStatus(int status, std::string reason) {
    LibraryState& state = State();
    const std::lock_guard lock(state.mutex);
    state.status = status;
    state.reason = std::move(reason);
}

// Length of the longest prefix of `text` within `limit` bytes that ends on a UTF-8 boundary.
std::size_t CutAtCharacter(const std::string& text, std::size_t limit) {
    if (text.size() <= limit)
        return text.size();
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace
} // namespace tarvell::reportlib

using namespace tarvell::reportlib;

// None of the calls may let an exception reach the C caller; running out of memory is the
// only one they can meet.

extern "C" void OpenWord_Tarvell(const FerroxChar* title) {
    try {
        Document fresh;
        fresh.title = FromFerrox(title);
        LibraryState& state = State();
        const std::lock_guard lock(state.mutex);
        state.document = std::move(fresh);
    } catch (const std::bad_alloc&) {
        LibraryState& state = State();
        const std::lock_guard lock(state.mutex);
        state.document = Document{};
    }
}

extern "C" void WirteInfo_Tarvell(const WordRow* row) {
    if (row == nullptr)
        return;
    try {
        SummaryRow summary{FromFerrox(row->postNo), row->totalLength, row->embeddedDepth,
                           row->exposedLength, row->waveSpeed};
        LibraryState& state = State();
        const std::lock_guard lock(state.mutex);
        state.document.rows.push_back(std::move(summary));
    } catch (const std::bad_alloc&) {
    }
}

extern "C" void BookMarks_Tarvell(void) {
    LibraryState& state = State();
    const std::lock_guard lock(state.mutex);
    state.document.summaryMarked = true;
}

extern "C" void MG_DrawBMP(const FerroxPage* page) {
    LibraryState& state = State();
    try {
        // Compressed outside the lock: the status stays readable meanwhile.
        auto picture =
            page != nullptr
                ? EncodePagePng(*page)
                : tarvell::data::Error{tarvell::data::ErrorCode::CannotCreate, "没有图片"};
        const std::lock_guard lock(state.mutex);
        Document& document = state.document;
        if (picture.ok()) {
            document.pages.push_back(std::move(*picture));
            return;
        }
        const std::size_t number = document.pages.size() + document.missingPages + 1;
        document.missingReasons += (document.missingReasons.empty() ? "第" : "; 第") +
                                   std::to_string(number) + "页图片未能加入：" +
                                   picture.error().detail;
        ++document.missingPages; // after the text, so a failing append counts it once
    } catch (const std::bad_alloc&) {
        const std::lock_guard lock(state.mutex);
        ++state.document.missingPages;
    }
}

extern "C" void ColseWord(const FerroxChar* path) {
    LibraryState& state = State();
    Document document;
    {
        const std::lock_guard lock(state.mutex);
        std::swap(document, state.document);
    }
    try {
        // File names on Linux are bytes, taken as UTF-8.
        const std::string target = tarvell::data::Utf16ToUtf8(FromFerrox(path));
        const std::string missing = document.missingReasons;
        const bool complete = document.missingPages == 0;
        const std::string rtf = WriteRtf(std::move(document));
        const auto written = tarvell::data::ReplaceFileContents(
            target, std::span(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size()));
        if (!written.ok())
            SetStatus(FERROX_STATUS_FAILED, written.error().detail);
        else
            SetStatus(complete ? FERROX_STATUS_WRITTEN : FERROX_STATUS_INCOMPLETE, missing);
    } catch (const std::bad_alloc&) {
        SetStatus(FERROX_STATUS_FAILED, "内存不足");
    }
}

extern "C" int Ferrox_LastStatus(char* buffer, size_t size) {
    LibraryState& state = State();
    const std::lock_guard lock(state.mutex);
    if (buffer != nullptr && size > 0) {
        const std::size_t length = CutAtCharacter(state.reason, size - 1);
        std::memcpy(buffer, state.reason.data(), length);
        buffer[length] = '\0';
    }
    return state.status;
}
