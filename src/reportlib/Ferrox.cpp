#include "reportlib/Ferrox.h"

#include "data/SafeFile.h"
#include "data/TextCodec.h"
#include "reportlib/PageEncoder.h"
#include "reportlib/RtfDocument.h"

#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <utility>

namespace tarvell::reportlib {
namespace {

// A new document's file: read and write for its owner, read for the others, less the umask.
constexpr mode_t kDocumentMode = 0644;

// The calls carry no handle, so the open document is the library's one piece of process-wide
// state. The program makes the five calls from one worker thread and may ask for the status
// from another while a call waits for the encoder or the disk. Destroyed when the library is
// unloaded, which ends the encoder's thread.
struct LibraryState {
    std::mutex documentMutex;
    Document document;
    PageEncoder encoder;

    std::mutex statusMutex;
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
    const std::lock_guard lock(state.statusMutex);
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
    LibraryState& state = State();
    const std::lock_guard lock(state.documentMutex);
    state.encoder.Finish(); // the pages of a document never closed are dropped
    state.document = Document{};
    try {
        state.document.title = FromFerrox(title);
    } catch (const std::bad_alloc&) {
    }
}

extern "C" void WirteInfo_Tarvell(const WordRow* row) {
    if (row == nullptr)
        return;
    try {
        SummaryRow summary{FromFerrox(row->postNo), row->totalLength, row->embeddedDepth,
                           row->exposedLength, row->waveSpeed};
        LibraryState& state = State();
        const std::lock_guard lock(state.documentMutex);
        state.document.rows.push_back(std::move(summary));
    } catch (const std::bad_alloc&) {
    }
}

extern "C" void BookMarks_Tarvell(void) {
    LibraryState& state = State();
    const std::lock_guard lock(state.documentMutex);
    state.document.summaryMarked = true;
}

extern "C" void MG_DrawBMP(const FerroxPage* page) {
    LibraryState& state = State();
    const std::lock_guard lock(state.documentMutex);
    state.encoder.Hand(page);
}

extern "C" void ColseWord(const FerroxChar* path) {
    LibraryState& state = State();
    const std::lock_guard lock(state.documentMutex);
    const Document document = std::exchange(state.document, Document{});
    EncodedPages encoded = state.encoder.Finish();
    try {
        // A document without pages it was given would replace the one there was.
        if (encoded.lostPages > 0) {
            SetStatus(FERROX_STATUS_FAILED, std::move(encoded.missingReasons));
            return;
        }
        const std::string target = tarvell::data::LocalNameFromUtf16(FromFerrox(path));
        auto file = tarvell::data::SafeFileWriter::Open(target, kDocumentMode);
        if (!file) {
            SetStatus(FERROX_STATUS_FAILED, file.error().detail);
            return;
        }
        auto written =
            WriteRtf(document, encoded.spool, encoded.pages,
                     [&file](std::span<const std::uint8_t> bytes) { return file->Write(bytes); });
        if (written)
            written = file->Commit();
        if (!written)
            SetStatus(FERROX_STATUS_FAILED, written.error().detail);
        else if (encoded.missingPages == 0)
            SetStatus(FERROX_STATUS_WRITTEN, {});
        else
            SetStatus(FERROX_STATUS_INCOMPLETE, std::move(encoded.missingReasons));
    } catch (const std::bad_alloc&) {
        SetStatus(FERROX_STATUS_FAILED, "内存不足");
    }
}

extern "C" void Ferrox_RemoveTemporaryFiles(void) {
    tarvell::data::RemovePendingFiles();
}

extern "C" int Ferrox_LastStatus(char* buffer, size_t size) {
    LibraryState& state = State();
    const std::lock_guard lock(state.statusMutex);
    if (buffer != nullptr && size > 0) {
        const std::size_t length = CutAtCharacter(state.reason, size - 1);
        std::memcpy(buffer, state.reason.data(), length);
        buffer[length] = '\0';
    }
    return state.status;
}
