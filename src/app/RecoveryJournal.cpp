/*
 * Turns an unsaved analysis into a self-checking byte record and back, and keeps that record in a
 * file under the user's state folder. WriteJournal encodes and replaces the file; ReadJournal
 * loads and decodes it. RecoverableJournal goes further and hashes the measurement file again, so
 * an analysis is returned only for the recording it was made on. EncodeJournal and DecodeJournal
 * share one unversioned field order and must change together.
 */
#include "app/RecoveryJournal.h"

#include "data/FileData.h"
#include "data/PtLayout.h"
#include "data/SafeFile.h"
#include "data/SystemReason.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tarvell::app {

namespace {

constexpr char kMagic[4] = {'T', 'V', 'J', '1'};
constexpr std::size_t kMaxPathBytes = 64 * 1024; // far beyond PATH_MAX: a garbled length

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// The xor comes before the multiply, which is what makes this FNV-1a; the product wraps modulo
// 2^64 by design. Empty input returns kFnvOffset.
std::uint64_t Fnv1a(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = kFnvOffset;
    for (const std::uint8_t b : bytes) {
        hash ^= b;
        hash *= kFnvPrime;
    }
    return hash;
}

// The width written is that of T, so callers fix it by the argument's type: a std::size_t passed
// uncast would put 8 bytes where the decoder takes 4.
template <class T> void Put(std::vector<std::uint8_t>& out, T value) {
    const auto bits = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
    out.insert(out.end(), bits.begin(), bits.end()); // the machine is little-endian
}

// Reads values in order; once a read runs past the end, every later one fails too.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // pos_ never passes the end, so the subtraction cannot wrap. A failed read returns T made of
    // zero bytes and leaves pos_ alone, which lets DecodeJournal read many fields and test Ok()
    // once.
    template <class T> T Take() {
        std::array<std::uint8_t, sizeof(T)> bits{};
        if (ok_ && bytes_.size() - pos_ >= sizeof(T))
            std::memcpy(bits.data(), bytes_.data() + pos_, sizeof(T));
        else
            ok_ = false;
        pos_ += ok_ ? sizeof(T) : 0;
        return std::bit_cast<T>(bits);
    }
    std::string TakeText(std::size_t size) {
        // Testing the size before the string is built keeps a garbled length from reading past the
        // buffer.
        if (!ok_ || bytes_.size() - pos_ < size) {
            ok_ = false;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(bytes_.data() + pos_), size);
        pos_ += size;
        return text;
    }
    bool Ok() const { return ok_; }
    std::size_t Position() const { return pos_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

data::Error NotAJournal(const std::string& why) {
    return data::Error{data::ErrorCode::BadFormat, "恢复记录无效：" + why};
}

} // namespace

// The header is skipped because saving an analysis rewrites it, which would otherwise change the
// identity. An image no longer than the header hashes as empty.
std::uint64_t RecordingIdentity(std::span<const std::uint8_t> image) {
    return Fnv1a(image.size() > data::pt::kHeader ? image.subspan(data::pt::kHeader)
                                                  : std::span<const std::uint8_t>{});
}

std::vector<std::uint8_t> EncodeJournal(const RecoveryJournal& journal) {
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    Put(out, static_cast<std::uint32_t>(journal.path.size()));
    out.insert(out.end(), journal.path.begin(), journal.path.end());
    Put(out, journal.recording);
    // Each channel takes 52 bytes: eight int32, three floats and two int32 times. With a 10-byte
    // path the first channel starts at offset 4 + 4 + 10 + 8 = 26.
    for (const data::ChannelAnalysis& c : journal.analysis.channels) {
        for (const std::int32_t v : {c.topIndex, c.exposedIndex, c.bottomIndex, c.topSet,
                                     c.exposedSet, c.bottomSet, c.filterHz, c.amplitudeFullScale})
            Put(out, v);
        for (const float v : {c.totalLength, c.exposedLength, c.embeddedDepth})
            Put(out, v);
        Put(out, c.topTime);
        Put(out, c.bottomTime);
    }
    Put(out, journal.analysis.selectedChannel);
    Put(out, journal.analysis.waveSpeed);
    // The argument is evaluated before Put appends, so the digest covers everything but itself.
    Put(out, Fnv1a(out));
    return out;
}

data::Result<RecoveryJournal> DecodeJournal(std::span<const std::uint8_t> bytes) {
    Reader in(bytes);
    if (in.TakeText(sizeof kMagic) != std::string(kMagic, sizeof kMagic) || !in.Ok())
        return NotAJournal("格式不符");
    RecoveryJournal journal;
    const auto pathSize = in.Take<std::uint32_t>();
    // If the length itself could not be read, pathSize is 0 and passes here; the Ok() test further
    // down then reports the journal as incomplete.
    if (pathSize > kMaxPathBytes)
        return NotAJournal("路径过长");
    journal.path = in.TakeText(pathSize);
    journal.recording = in.Take<std::uint64_t>();
    for (data::ChannelAnalysis& c : journal.analysis.channels) {
        for (std::int32_t* v : {&c.topIndex, &c.exposedIndex, &c.bottomIndex, &c.topSet,
                                &c.exposedSet, &c.bottomSet, &c.filterHz, &c.amplitudeFullScale})
            *v = in.Take<std::int32_t>();
        for (float* v : {&c.totalLength, &c.exposedLength, &c.embeddedDepth})
            *v = in.Take<float>();
        c.topTime = in.Take<std::int32_t>();
        c.bottomTime = in.Take<std::int32_t>();
    }
    journal.analysis.selectedChannel = in.Take<std::int32_t>();
    journal.analysis.waveSpeed = in.Take<std::int32_t>();
    // Taken before the digest is read, this marks the end of the bytes the digest covers.
    const std::size_t digested = in.Position();
    const auto digest = in.Take<std::uint64_t>();
    if (!in.Ok())
        return NotAJournal("不完整");
    // The position test refuses trailing bytes, which the digest alone would not notice.
    if (in.Position() != bytes.size() || digest != Fnv1a(bytes.first(digested)))
        return NotAJournal("校验不符");
    return journal;
}

// With no usable XDG path, a home of /home/u gives /home/u/.local/state/tarvell/unsaved-analysis.
// Callers must check for an empty result before using it as a path.
std::string JournalPath(const char* xdgStateHome, const char* home) {
    std::string folder;
    // A relative XDG path is to be ignored, as if it were not set.
    if (xdgStateHome != nullptr && xdgStateHome[0] == '/')
        folder = xdgStateHome;
    else if (home != nullptr && home[0] != '\0')
        folder = std::string(home) + "/.local/state";
    else
        return {};
    return folder + "/tarvell/unsaved-analysis";
}

data::Status WriteJournal(const std::string& journalPath, const RecoveryJournal& journal) {
    std::error_code error;
    // A folder that already exists is no error here, so this can run before every write.
    std::filesystem::create_directories(std::filesystem::path(journalPath).parent_path(), error);
    if (error)
        return data::Error{data::ErrorCode::CannotCreate, data::SystemReason(error.value())};
    return data::ReplaceFileContents(journalPath, EncodeJournal(journal));
}

data::Result<RecoveryJournal> ReadJournal(const std::string& journalPath) {
    auto bytes = data::ReadWholeFile(journalPath);
    if (!bytes)
        return bytes.error();
    return DecodeJournal(*bytes);
}

bool RemoveJournal(const std::string& journalPath) {
    // errno is looked at only after remove has failed, so a stale value cannot matter.
    return std::remove(journalPath.c_str()) == 0 || errno == ENOENT;
}

// Every failure ends in nullopt without a reason, whether the journal or the measurement file is
// at fault, and the journal stays on disk; deleting it is left to the caller.
std::optional<RecoveryJournal> RecoverableJournal(const std::string& journalPath) {
    auto journal = ReadJournal(journalPath);
    if (!journal)
        return std::nullopt;
    const auto image = data::ReadPtImage(journal->path);
    if (!image || RecordingIdentity(*image) != journal->recording)
        return std::nullopt;
    return std::move(*journal);
}

} // namespace tarvell::app
