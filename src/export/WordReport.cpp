#include "export/WordReport.h"

#include "data/FileNames.h"
#include "data/SafeFile.h"
#include "data/TextCodec.h"
#include "export/SummaryRows.h"
#include "report/ReportChannel.h"
#include "report/ReportLayout.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace tarvell::exports {

namespace {

const FerroxChar* Chars(const std::u16string& text) {
    static_assert(sizeof(char16_t) == sizeof(FerroxChar));
    return reinterpret_cast<const FerroxChar*>(text.c_str());
}

void Report(const std::function<void(const WordProgress&)>& progress, WordProgress::Phase phase,
            int done, int total) {
    if (progress)
        progress({phase, done, total});
}

// Tells whether a file read for its page still holds the bytes read for its row.
std::size_t Fingerprint(std::span<const std::uint8_t> image) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
}

// The regular file at a path, as far as telling one file from another goes.
std::optional<struct stat> FileAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return st;
}

// Whether the library wrote a document: a file is at the path that is not the one there was
// before (another file, or the same one changed since).
bool DocumentWritten(const std::optional<struct stat>& before, const std::string& path) {
    const auto after = FileAt(path);
    if (!after)
        return false;
    if (!before)
        return true;
    // A file changed in place within one tick of the clock keeps its times: the size may tell.
    return after->st_dev != before->st_dev || after->st_ino != before->st_ino ||
           after->st_size != before->st_size || after->st_mtim.tv_sec != before->st_mtim.tv_sec ||
           after->st_mtim.tv_nsec != before->st_mtim.tv_nsec ||
           after->st_ctim.tv_sec != before->st_ctim.tv_sec ||
           after->st_ctim.tv_nsec != before->st_ctim.tv_nsec;
}

} // namespace

data::Result<ReportLibrary> ReportLibrary::Load(const std::string& absolutePath) {
    if (absolutePath.empty() || absolutePath.front() != '/')
        return data::Error{data::ErrorCode::CannotRead, absolutePath + ": not an absolute path"};
    void* raw = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (raw == nullptr) {
        const char* why = ::dlerror();
        return data::Error{data::ErrorCode::CannotRead, why ? why : absolutePath};
    }
    ReportLibrary library;
    FerroxCalls& c = library.calls_;
    const auto find = [raw](const char* name) { return ::dlsym(raw, name); };
    const std::array<std::pair<const char*, void**>, 5> required{{
        {FERROX_OPEN_WORD, reinterpret_cast<void**>(&c.openWord)},
        {FERROX_WRITE_INFO, reinterpret_cast<void**>(&c.writeInfo)},
        {FERROX_BOOKMARKS, reinterpret_cast<void**>(&c.bookMarks)},
        {FERROX_DRAW_BMP, reinterpret_cast<void**>(&c.drawBmp)},
        {FERROX_CLOSE_WORD, reinterpret_cast<void**>(&c.closeWord)},
    }};
    for (const auto& [name, slot] : required) {
        *slot = find(name);
        if (*slot == nullptr)
            return data::Error{data::ErrorCode::BadFormat, name};
    }
    c.lastStatus = reinterpret_cast<Ferrox_LastStatus_fn>(find(FERROX_LAST_STATUS));
    c.removeTemporaryFiles =
        reinterpret_cast<Ferrox_RemoveTemporaryFiles_fn>(find(FERROX_REMOVE_TEMPORARY_FILES));
    // A signal that ends the program while the library writes removes its temporary file too.
    if (c.removeTemporaryFiles != nullptr)
        data::AlsoOnTermination(c.removeTemporaryFiles);
    library.handle_ = std::shared_ptr<void>(raw, [cleanup = c.removeTemporaryFiles](void* h) {
        if (cleanup != nullptr)
            data::StopAlsoOnTermination(cleanup);
        ::dlclose(h);
    });
    return library;
}

std::string ReportLibraryPath(const std::string& exePath) {
    const std::filesystem::path exe(exePath);
    return (exe.parent_path().parent_path() / "lib" / "tarvell" / FERROX_LIBRARY_FILE).string();
}

std::string ExecutablePath() {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

WordOutcome RunWordReport(const WordJob& job, const FerroxCalls& calls, gfx::PageCanvas& canvas,
                          const std::function<void(const WordProgress&)>& progress) {
    using Phase = WordProgress::Phase;
    WordOutcome outcome;
    // Before any page is drawn: a document that cannot be written there is not worth drawing.
    if (auto usable = data::CheckOutputFile(job.outputPath); !usable) {
        outcome.written = usable;
        return outcome;
    }
    const int count = static_cast<int>(job.selection.files.size());

    // Selection: the analysed files in order; the title is the last readable file's. Only a
    // file's row and a fingerprint of its bytes are kept until its page, which reads it again:
    // a few dozen bytes a file rather than its 7168.
    struct Listed {
        std::size_t index = 0; // in the selection
        std::u16string postNo;
        WordRow row{};
        std::size_t fingerprint = 0;
    };
    std::vector<Listed> listed;
    std::string title;
    data::FileData record;
    for (int i = 0; i < count; ++i) {
        const std::string& name = job.selection.files[static_cast<std::size_t>(i)];
        auto image = data::ReadPtImage(data::JoinPath(job.selection.folder, name));
        const data::Status parsed =
            image ? data::ParsePt(*image, record, job.selection.codePage) : image.error();
        if (!parsed) {
            outcome.skipped.push_back({static_cast<std::size_t>(i), name, parsed.error()});
        } else {
            title = record.reportInfo.title;
            if (record.analysedFlag == 1) {
                const auto ch = static_cast<std::size_t>(report::ReportChannel(record));
                Listed& entry = listed.emplace_back();
                entry.index = static_cast<std::size_t>(i);
                entry.fingerprint = Fingerprint(*image);
                entry.postNo = Utf16Of(data::HasReportInfo(record, data::ReportInfoFlag::NonZero)
                                           ? record.reportInfo.postNo
                                           : record.fileText);
                entry.row = WordRow{nullptr, record.totalLength[ch], record.embeddedDepth[ch],
                                    record.exposedLength[ch], static_cast<float>(record.waveSpeed)};
            }
        }
        Report(progress, Phase::Selection, i + 1, count);
    }
    const std::u16string title16 = Utf16Of(title);
    calls.openWord(Chars(title16));

    const int rows = static_cast<int>(listed.size());
    for (int i = 0; i < rows; ++i) {
        Listed& entry = listed[static_cast<std::size_t>(i)];
        entry.row.postNo = Chars(entry.postNo);
        calls.writeInfo(&entry.row);
        ++outcome.rows;
        Report(progress, Phase::Rows, i + 1, rows);
    }
    calls.bookMarks();

    // Pages: one page's files read again, parsed and smoothed at a time. A file that cannot be
    // read now, or reads other than it did for its row, gets the slot of a file that cannot be
    // read: its page would not show the row the table has.
    const int pages = report::PageCount(listed.size(), job.perPage);
    const auto blocks = static_cast<std::size_t>(std::max(job.perPage, 0));
    for (int p = 0; p < pages; ++p) {
        report::PreparedReport files;
        const std::size_t first = static_cast<std::size_t>(p) * blocks;
        for (std::size_t i = first; i < std::min(first + blocks, listed.size()); ++i) {
            const std::string& name = job.selection.files[listed[i].index];
            auto image = data::ReadPtImage(data::JoinPath(job.selection.folder, name));
            if (image && Fingerprint(*image) == listed[i].fingerprint) {
                files.push_back(report::PrepareImage(name, *image, job.selection.codePage));
                continue;
            }
            data::Error error =
                image ? data::Error{data::ErrorCode::CannotRead, kFileChanged} : image.error();
            outcome.skipped.push_back({listed[i].index, name, error});
            files.push_back({name, nullptr, std::move(error), 0});
        }
        // The canvas is ended once, after the last page: each page is drawn over the last one's
        // memory rather than on a fresh one.
        gfx::Surface& surface =
            canvas.Begin({report::kPicturePageWidth, report::kPicturePageHeight});
        report::DrawPicturePage(surface, files, job.perPage, 0);
        const gfx::PixelImage image = canvas.Pixels();
        const FerroxPage page{image.width, image.height, image.stride, image.pixels.data()};
        calls.drawBmp(&page);
        ++outcome.pages;
        Report(progress, Phase::Pages, p + 1, pages);
    }
    if (pages > 0)
        canvas.End();

    Report(progress, Phase::Writing, 0, 1);
    const std::u16string path16 = data::LocalNameToUtf16(job.outputPath);
    const auto before = FileAt(job.outputPath);
    calls.closeWord(Chars(path16));
    if (calls.lastStatus != nullptr) {
        std::array<char, 1024> reason{};
        const int status = calls.lastStatus(reason.data(), reason.size());
        if (status == FERROX_STATUS_FAILED || status == FERROX_STATUS_INCOMPLETE)
            outcome.written = data::Error{data::ErrorCode::CannotCreate, reason.data()};
    }
    // Whatever the library says, or when it cannot say: no new document, no success.
    if (outcome.written && !DocumentWritten(before, job.outputPath))
        outcome.written = data::Error{data::ErrorCode::CannotCreate, kNoDocumentWritten};
    Report(progress, Phase::Writing, 1, 1);
    return outcome;
}

} // namespace tarvell::exports
