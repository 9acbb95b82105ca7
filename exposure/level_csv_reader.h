// Reads back the per-second level CSV that LevelCsvWriter writes: each
// block's metadata and its seconds, one at a time, so that a day of seconds
// needs no more memory than its consumer keeps. A file without the metadata
// (or with lines that are not the writer's) is refused, never guessed at; the
// work per line is bounded (its length, the metadata lines of a block), so
// that no file can hold the reader longer than its size takes to read.
// Plain C++ without Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>

#include "exposure/level_csv.h"
#include "exposure/level_record.h"

namespace vt {

// What a line may be and hold. A real line is about 150 bytes.
inline constexpr std::size_t kLevelCsvLineLimit = 4096;
inline constexpr std::size_t kLevelCsvMetadataLineLimit = 64;  // per block
// Levels a sound level meter can report, dB.
inline constexpr double kLevelCsvLowestDb = -20.0, kLevelCsvHighestDb = 200.0;
// The calibration gain is a 2.30 fixed-point number: below 4 (0: not known).
inline constexpr double kLevelCsvGainLimit = 4.0;
inline constexpr double kLevelCsvOffsetLimitDb = 100.0;  // |level offset|

// What the file says beyond its seconds.
struct LevelCsvLog {
    LevelCsvMetadata meta;   // of the first block; meta.program as written (name and version)
    std::size_t blocks = 0;  // appended runs, each with its own metadata
    // The offset east of UTC of the first second's time, as written: it
    // names the local day the log began on.
    int32_t startOffsetSeconds = 0;
};

// Reads the whole file, handing each second to `each` in order. False with a
// reason (and the line number) in `error` when the file is refused: no
// metadata block, a metadata key or a column missing, a metadata value out of
// its range, a malformed or overlong line, a level that is not a finite
// number from -20 to 200 dB, seconds that do not advance, or seconds of more
// than one dosimeter.
bool readLevelCsv(std::istream &in, LevelCsvLog &log, const std::function<void(const SecondRecord &)> &each,
                  std::string &error);

}  // namespace vt
