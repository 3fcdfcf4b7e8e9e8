#include "web/JsonColumns.h"


namespace zuva::web {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view JsonColumns::number(std::string_view field) {
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    const std::size_t n = field.size();
    std::size_t i = field.empty() || field[0] != '-' ? 0 : 1;
    const std::size_t integer = i;
    while (i < n && digit(field[i])) ++i;
    const std::size_t integerDigits = i - integer;
    if (integerDigits == 0 || (integerDigits > 1 && field[integer] == '0')) return {};
    if (i < n && field[i] == '.') {
        const std::size_t fraction = ++i;
        while (i < n && digit(field[i])) ++i;
        if (i == fraction) return {};
    }
    if (i != n) return {};
    // 88888 and above mark missing or unrecorded values: at least five digits before
    // the point, from 88888 on.
    if (integer == 0 && (integerDigits > 5 || (integerDigits == 5 && field.substr(0, 5) >= "88888"))) return {};
    return field;
}

void JsonColumns::appendValue(std::string& out, std::string_view record, std::size_t column) {
    const std::string_view v = number(record.substr(30 + column * 10, 10));
    if (v.empty()) {
        out.append("null,", 5);
    } else {
        out.append(v);
        out += ',';
    }
}

JsonColumns::JsonColumns(const archive::ArchiveDayFile& file) {
    const std::size_t records = file.records();
    for (std::size_t c = 0; c < 4; ++c) {
        std::string& text = text_[c];
        std::vector<std::uint32_t>& at = at_[c];
        text.reserve(records * 11);
        at.reserve(records + 1);
        for (std::size_t i = 0; i < records; ++i) {
            at.push_back(static_cast<std::uint32_t>(text.size()));
            appendValue(text, file.record(i), c);
        }
        at.push_back(static_cast<std::uint32_t>(text.size()));
        text.shrink_to_fit();
    }
}

std::string_view JsonColumns::values(std::size_t column, std::size_t from, std::size_t to) const {
    const auto& at = at_[column];
    if (from >= to || to >= at.size()) return {};
    return std::string_view(text_[column]).substr(at[from], at[to] - at[from]);
}

std::size_t JsonColumns::bytes() const {
    std::size_t n = 0;
    for (std::size_t c = 0; c < 4; ++c) n += text_[c].size() + at_[c].size() * sizeof(std::uint32_t);
    return n;
}

std::shared_ptr<const JsonColumns> JsonColumnCache::get(const std::shared_ptr<const archive::ArchiveDayFile>& file) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->key == file.get() && it->file.lock() == file) {
                entries_.splice(entries_.begin(), entries_, it);
                return it->columns;
            }
        }
    }
    // Made outside the lock: other requests go on meanwhile.
    auto columns = std::make_shared<const JsonColumns>(*file);
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.remove_if([](const Entry& e) { return e.file.expired(); });
    entries_.push_front({file.get(), file, columns});
    while (entries_.size() > maxFiles_) entries_.pop_back();
    return columns;
}

}  // namespace zuva::web
