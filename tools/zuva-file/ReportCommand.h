#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zuva::tools {

// zuva-file report FILE...: the daily report of each UTC day the data files hold,
// made from their records alone (the date from each file's name, "YYYYMMDD..."),
// written as "YYYYMMDD-report.txt" and ".json" beside the day's first file and
// printed. The earliest day starts at its first record, every other at 00:00:00.
// The day under way at `now` (UTC seconds) is counted up to now and said not to be over.
// Returns the exit status (0, 1 file missing or unreadable, 3 data that cannot be read).
int runReport(const std::vector<std::string>& files, std::int64_t now);

}  // namespace zuva::tools
