/*
 * Keeps an answer as a list of views, each paired with an owner that keeps its bytes alive, and
 * keeps the total size beside them. Appends add pieces at the end, removeSuffix trims from the
 * end, and write streams any byte range piece by piece.
 */
#include "web/ResponseBody.h"

#include <algorithm>

namespace zuva::web {

ResponseBody& ResponseBody::operator=(std::string text) {
    pieces_.clear();
    size_ = 0;
    append(std::move(text));
    return *this;
}

void ResponseBody::append(std::string text) {
    // Empty texts add no piece, so every piece holds at least one byte.
    if (text.empty()) return;
    // The text on the heap, where its bytes stay put however the body is moved.
    auto owned = std::make_shared<const std::string>(std::move(text));
    const std::string_view bytes = *owned;
    append(bytes, std::move(owned));
}

// Taking the owner as shared_ptr<const void> lets any kind of owner keep its bytes alive.
void ResponseBody::append(std::string_view bytes, std::shared_ptr<const void> owner) {
    if (bytes.empty()) return;
    pieces_.push_back({bytes, std::move(owner)});
    size_ += bytes.size();
}

void ResponseBody::removeSuffix(std::size_t n) {
    while (n > 0 && !pieces_.empty()) {
        Piece& last = pieces_.back();
        // Trimming may span pieces: taking 2 bytes from "ab","c" empties and drops "c", then
        // leaves "a".
        const std::size_t k = std::min(n, last.bytes.size());
        last.bytes.remove_suffix(k);
        size_ -= k;
        n -= k;
        if (last.bytes.empty()) pieces_.pop_back();
    }
}

std::string ResponseBody::text() const {
    std::string out;
    out.reserve(size_);
    for (const Piece& p : pieces_) out.append(p.bytes);
    return out;
}

bool ResponseBody::write(std::size_t offset, std::size_t length,
                         const std::function<bool(const char*, std::size_t)>& write) const {
    std::size_t at = 0;  // where the current piece starts in the body
    for (const Piece& p : pieces_) {
        if (length == 0) break;
        const std::size_t end = at + p.bytes.size();
        // Pieces ending at or before offset are skipped. E.g. with pieces of 4 and 6 bytes and
        // offset 5, the second piece starts at 4, so from = 1 and at most 5 bytes are written. A
        // range past the end writes nothing and returns true.
        if (offset < end) {
            const std::size_t from = offset - at;
            const std::size_t n = std::min(length, p.bytes.size() - from);
            if (!write(p.bytes.data() + from, n)) return false;
            offset += n;
            length -= n;
        }
        at = end;
    }
    return true;
}

}  // namespace zuva::web
