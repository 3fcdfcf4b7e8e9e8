#include "network/BoundedJson.h"

#include <vector>

namespace zuva::network {

namespace {

using Json = nlohmann::json;

// Builds the value as it is read, refusing nesting beyond the limit.
class Builder final : public nlohmann::json_sax<Json> {
public:
    Builder(std::size_t maxDepth, std::string& problem) : maxDepth_(maxDepth), problem_(problem) {}

    Json root;

    bool null() override { return put(nullptr) != nullptr; }
    bool boolean(bool value) override { return put(value) != nullptr; }
    bool number_integer(number_integer_t value) override { return put(value) != nullptr; }
    bool number_unsigned(number_unsigned_t value) override { return put(value) != nullptr; }
    bool number_float(number_float_t value, const string_t&) override { return put(value) != nullptr; }
    bool string(string_t& value) override { return put(std::move(value)) != nullptr; }
    bool binary(binary_t&) override {
        problem_ = "binary values are no JSON text";
        return false;
    }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& value) override {
        key_ = std::move(value);
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
        // becomes "no valid JSON at byte 2: syntax error ...".
        std::string what = error.what();
        if (const auto colon = what.find(": "); colon != std::string::npos) what.erase(0, colon + 2);
        problem_ = "no valid JSON at byte " + std::to_string(position) + ": " + what;
        return false;
    }

private:
    Json* put(Json&& value) {
        if (stack_.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& container = *stack_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        Json& slot = container[key_];
        slot = std::move(value);
        return &slot;
    }
    bool open(Json&& container) {
        if (stack_.size() >= maxDepth_) {
            problem_ = "JSON nested deeper than " + std::to_string(maxDepth_) + " levels";
            return false;
        }
        stack_.push_back(put(std::move(container)));
        return true;
    }

    std::size_t maxDepth_;
    std::string& problem_;
    std::vector<Json*> stack_;
    std::string key_;
};

}  // namespace

std::optional<nlohmann::json> BoundedJson::parse(std::string_view text, std::string& problem, std::size_t maxBytes,
                                                 std::size_t maxDepth) {
    if (text.size() > maxBytes) {
        problem = "a JSON text of " + std::to_string(text.size()) + " bytes, more than the " +
                  std::to_string(maxBytes) + " taken";
        return std::nullopt;
    }
    Builder builder(maxDepth, problem);
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true);
    } catch (const std::exception& e) {
        problem = std::string("no valid JSON (") + e.what() + ")";
        return std::nullopt;
    }
    if (!ok) {
        if (problem.empty()) problem = "no valid JSON";
        return std::nullopt;
    }
    return std::move(builder.root);
}

}  // namespace zuva::network
