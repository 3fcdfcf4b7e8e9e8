/*
 * Turns the names a user gives into data files placed on one timeline. expand replaces each folder
 * with its .zuv regular files as absolute, normalised paths in name order, passes any other name
 * through as given, and drops exact duplicates. open reads each header, drops and logs a file
 * whose header read throws, sorts the rest by header date and then path, takes the earliest valid
 * date as the origin and shifts each dated file by whole days from it. caption sums up the result
 * for the window title, and when nothing opens, errorText says why.
 */
#include "display/viewer/ViewerFileSet.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>

#include "recording/DataFileHeaderReader.h"
#include "recording/DataRecordReader.h"
#include "recording/UtcCalendar.h"

namespace zuva::display::viewer {

namespace fs = std::filesystem;

namespace {

// Compares the last four characters in any letter case, so "A.ZUV" counts. Names shorter than four
// characters are rejected before substr would go out of range.
bool isDataFileName(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".zuv";
}

// A date that UtcCalendar rejects (month 13, or all zeros) gives no day. Such a file sorts last
// and keeps offset 0.
std::optional<ViewerDay> dayOf(const recording::DataFileHeaderScan& header) {
    if (!recording::UtcCalendar::validDate(header.year, header.month, header.day)) return std::nullopt;
    return ViewerDay{header.year, header.month, header.day};
}

// Day numbers make the difference between two dates a subtraction: 2026-03-14 minus 2026-03-13 is
// 1, which open turns into 86400 s.
std::int64_t dayNumber(const ViewerDay& d) { return recording::UtcCalendar::daysFromCivil(d.year, d.month, d.day); }

}  // namespace

std::vector<std::string> ViewerFileSet::expand(const std::vector<std::string>& names) {
    std::vector<std::string> files;
    for (const std::string& name : names) {
        std::error_code ec;
        // A name that is not a folder, or whose status cannot be read, is kept as given, so a
        // missing file reaches open and fails there with its own message.
        if (!fs::is_directory(name, ec)) {
            files.push_back(name);
            continue;
        }
        std::vector<std::string> found;
        // If the folder cannot be opened, the error_code overload leaves the range empty, so an
        // unreadable folder logs "No data files" just as an empty one does.
        for (const auto& entry : fs::directory_iterator(name, ec)) {
            std::error_code typeError;
            if (entry.is_regular_file(typeError) && isDataFileName(entry.path().filename().string())) {
                // Absolute, normalised paths make "dir/x.zuv" and "./dir/x.zuv" equal for the
                // duplicate pass below. A file named directly keeps its own spelling.
                found.push_back(fs::absolute(entry.path(), typeError).lexically_normal().string());
            }
        }
        std::sort(found.begin(), found.end());
        if (found.empty()) log_.addlogfile("No data files (*.zuv) in " + name);
        files.insert(files.end(), found.begin(), found.end());
    }
    // The same file named twice is shown once.
    std::vector<std::string> unique;
    // Keeps the first occurrence of each path and the order in which the paths came.
    for (const std::string& f : files) {
        if (std::find(unique.begin(), unique.end(), f) == unique.end()) unique.push_back(f);
    }
    return unique;
}

ViewerFileSet::Opened ViewerFileSet::open(const std::vector<std::string>& names, double sensitivity) {
    Opened result;
    const std::vector<std::string> files = expand(names);
    struct Read {
        ViewerFile file;
        std::optional<ViewerDay> day;
    };
    std::vector<Read> read;
    for (const std::string& path : files) {
        try {
            recording::DataFileHeaderReader reader(log_);
            Read r{{path, reader.ReadDataFileHeader(path, sensitivity), 0.0}, std::nullopt};
            r.day = dayOf(r.file.header);
            read.push_back(std::move(r));
        } catch (const std::exception& e) {
            log_.addlogfile("Cannot open file: " + path + ": " + e.what(), recording::Severity::Warning);
            // Only a single file sets the box text here. With several files, a failing one is just
            // logged and the others still open.
            if (files.size() == 1) result.errorText = recording::dataFileNotFoundMessage(path);
        }
    }
    if (read.empty()) {
        // files is empty only when every name was a folder without data files. The message names
        // the first name only.
        if (files.empty() && !names.empty()) {
            result.errorText = "No data files (*.zuv) in " + names.front();
        } else if (files.size() > 1) {
            result.errorText = "None of the " + std::to_string(files.size()) + " files could be opened";
        }
        return result;
    }
    // One timeline in time order: by the header's date, then by name (the file names
    // begin with the time of their first record).
    std::stable_sort(read.begin(), read.end(), [](const Read& a, const Read& b) {
        // Dated files come before undated ones. Two undated files compare equal here and fall
        // through to path order.
        if (a.day != b.day) {
            if (!a.day) return false;
            if (!b.day) return true;
            return dayNumber(*a.day) < dayNumber(*b.day);
        }
        return a.file.path < b.file.path;
    });
    for (const Read& r : read) {
        // Takes the smallest valid day; an undated file never becomes the origin.
        if (r.day && (!result.origin || dayNumber(*r.day) < dayNumber(*result.origin))) result.origin = r.day;
    }
    for (Read& r : read) {
        // Without a date a file's records count from the origin's midnight.
        if (r.day && result.origin) {
            // With origin 2026-03-13, a file dated 2026-03-14 gets 86400 s, so its 00:00:10 record
            // lands at 86410 on the timeline.
            r.file.offsetSeconds = static_cast<double>(dayNumber(*r.day) - dayNumber(*result.origin)) * 86400.0;
        }
        // Logs only the files that were read, after the sort, so the log follows timeline order.
        log_.addlogfile("Loading file: " + r.file.path);
        if (!r.file.header.FileInfoText.empty()) log_.addlogfile(r.file.header.FileInfoText);
        result.files.push_back(std::move(r.file));
    }
    return result;
}

std::string ViewerFileSet::caption(const std::vector<ViewerFile>& files) {
    if (files.empty()) return {};
    // For example "3 files, a.zuv ... c.zuv": the count, then the first and last file names in
    // timeline order.
    if (files.size() == 1) return files.front().path;
    return std::to_string(files.size()) + " files, " + fs::path(files.front().path).filename().string() + " ... " +
           fs::path(files.back().path).filename().string();
}

}  // namespace zuva::display::viewer
