#pragma once

#include <cstdint>
#include <string>

#include "products/FieldValue.h"
#include "products/IagaHeader.h"

namespace zuva::archive {

// One IAGA-2002 day file of the collector's archive, written in place: its records
// run from the day's first second (or minute) up to the latest value received, and
// a record that is still missing (99999.00) when a late value comes is filled in.
// A repeated value never replaces one already there. Every record has the same
// length, so a value's place follows from its time; an append a crash cut short is
// cut off when the file is opened again.
class DayFile {
public:
    enum class Result { Written, Repeat, OutsideDay };

    // Opens `name` in the folder `dirFd` or creates it with `header`, never through a
    // symbolic link. `path` names the file in messages. Throws std::runtime_error with
    // the path and the system's reason when the file cannot be opened or read.
    DayFile(int dirFd, const std::string& name, std::string path, const products::IagaHeader& header,
            products::Interval interval, std::int64_t dayStart);
    ~DayFile();
    DayFile(const DayFile&) = delete;
    DayFile& operator=(const DayFile&) = delete;

    // Throws std::runtime_error when the write fails.
    Result put(const products::FieldValue& value);
    // Whether the open file is still the one at its name, as long as written: false
    // once it was deleted, replaced or cut short behind the writer's back, when
    // further writes would be lost or leave a gap of zero bytes.
    bool intact() const;
    const std::string& path() const { return path_; }
    std::uint64_t records() const { return records_; }

private:
    std::string path_;
    products::Interval interval_;
    std::int64_t dayStart_;
    int fd_ = -1;
    std::uint64_t headerSize_ = 0;
    std::uint64_t records_ = 0;
};

}  // namespace zuva::archive
