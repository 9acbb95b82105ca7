// The rules of the window's "Pomiar ISO 9612" form without Qt: its typed
// fields read into a survey with a Polish reason where one is wrong, the
// lines of its list of tasks and samples, and the name of the log a range of
// the level history is saved as beside the survey. No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "survey/survey.h"

namespace vt::survey {

// A duration typed as --te takes it (8h, 7h30m, 15m); `what` names the field
// in the reason. Empty text: nothing, when `optional`.
bool durationFromField(const std::string &text, const char *what, bool optional, std::optional<uint64_t> &out,
                       std::string &error);
// A date typed as YYYY-MM-DD, or nothing.
bool dateFromField(const std::string &text, const char *what, std::string &error);
// A task from its name, Tm and u1b as typed.
bool taskFromFields(const std::string &name, const std::string &duration, const std::string &uncertainty, Task &task,
                    std::string &error);

// The workers typed as a list ("J. Kowalski, A. Nowak"), and back.
std::vector<std::string> workersFromField(const std::string &text);
std::string workersField(const std::vector<std::string> &workers);

// "Szlifowanie: Tm 6:00:00, u1b 0:30:00, 3 próbki".
std::string taskLine(const Task &task);
// "s85.csv" or "dzien.csv, 07:00:00 – 07:15:00": the log as the survey
// saved as `surveyPath` names it, and its range.
std::string sampleLine(const Sample &sample, const std::string &surveyPath);

// The name of the log a range of the history is saved as, in the survey's
// folder: "probka_012345_2026-12-14_070000.csv" from the dosimeter's serial
// and the range's local start; a later `attempt` adds "_2", "_3", ..., for
// the name of a file that is there is never taken.
std::string rangeLogPath(const std::string &surveyPath, const std::string &shownSerial, int64_t startMs,
                         int attempt = 1);

}  // namespace vt::survey
