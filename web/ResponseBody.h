#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zuva::web {

// The bytes of an answer as pieces sent one after the other: text made for the answer,
// or views into files the archive's cache holds, each kept alive by the body, so that a
// day of records goes to the socket without being copied into the answer first.
class ResponseBody {
public:
    ResponseBody() = default;
    ResponseBody(std::string text) { append(std::move(text)); }  // NOLINT: an answer made as one text
    ResponseBody& operator=(std::string text);

    void append(std::string text);
    // `bytes` must stay valid while `owner` lives.
    void append(std::string_view bytes, std::shared_ptr<const void> owner);

    // Takes the last `n` bytes off (a separator after the last item).
    void removeSuffix(std::size_t n);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The whole body as one text.
    std::string text() const;
    // Hands the bytes [offset, offset + length) to `write`, one call per piece they
    // touch; false as soon as a call returns false.
    bool write(std::size_t offset, std::size_t length, const std::function<bool(const char*, std::size_t)>& write) const;

private:
    struct Piece {
        std::string_view bytes;
        std::shared_ptr<const void> owner;
    };
    std::vector<Piece> pieces_;
    std::size_t size_ = 0;
};

}  // namespace zuva::web
