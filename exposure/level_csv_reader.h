// Reads back the per-second level CSV that LevelCsvWriter writes: each
// block's metadata and its seconds, one at a time, so that a day of seconds
// needs no more memory than its consumer keeps. A file without the metadata
// (or with lines that are not the writer's) is refused, never guessed at.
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

// What the file says beyond its seconds.
struct LevelCsvLog {
    LevelCsvMetadata meta;   // of the first block; meta.program as written (name and version)
    std::size_t blocks = 0;  // appended runs, each with its own metadata
};

// Reads the whole file, handing each second to `each` in order. False with a
// reason (and the line number) in `error` when the file is refused: no
// metadata block, a metadata key or a column missing, a malformed line, or
// seconds of more than one dosimeter.
bool readLevelCsv(std::istream &in, LevelCsvLog &log, const std::function<void(const SecondRecord &)> &each,
                  std::string &error);

}  // namespace vt
