#pragma once

#include "data/PtWriters.h"
#include "data/Result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvell::app {

// The unsaved analysis of the open file, kept on disk so that a crash, a signal or a logout
// does not lose it; offered back at the next start while the file still holds its recording.
struct RecoveryJournal {
    std::string path;            // the measurement file, as a local path
    std::uint64_t recording = 0; // RecordingIdentity of the image the analysis was made on
    data::AnalysisBlock analysis;
};

// A 64-bit digest (FNV-1a) of bytes 512 to the end, the part no save of the program changes:
// another test copied under the same name differs there (data::SameRecording's bytes).
std::uint64_t RecordingIdentity(std::span<const std::uint8_t> image);

// The journal's bytes, little-endian: "TVJ1", the path's length (uint32) and bytes, the
// recording identity (uint64), per channel the 13 fields of ChannelAnalysis in their declared
// order (int32, the lengths as float32 bits), the selected channel and the wave speed (int32),
// then the FNV-1a digest of everything before it (uint64).
std::vector<std::uint8_t> EncodeJournal(const RecoveryJournal& journal);
// BadFormat when the bytes are not a whole journal (cut short, another format, a bad digest).
data::Result<RecoveryJournal> DecodeJournal(std::span<const std::uint8_t> bytes);

// Where the journal lives: $XDG_STATE_HOME/tarvell (an absolute path only), else
// $HOME/.local/state/tarvell; empty when neither is known.
std::string JournalPath(const char* xdgStateHome, const char* home);

// Replaces the journal atomically (data::ReplaceFileContents), making its folder when needed.
data::Status WriteJournal(const std::string& journalPath, const RecoveryJournal& journal);
data::Result<RecoveryJournal> ReadJournal(const std::string& journalPath);
// Whether no journal is left at the path (none was there counts).
bool RemoveJournal(const std::string& journalPath);

// The journal to offer back: only when it reads whole and the file it names still holds the
// recording its analysis was made on.
std::optional<RecoveryJournal> RecoverableJournal(const std::string& journalPath);

} // namespace tarvell::app
