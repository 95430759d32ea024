// Reading JSON texts: the one bounded reader of outside texts and the strict reader of the
// texts the program stores, with the quick path for the stored forms it writes itself.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "utils/json.hpp"

namespace oru {

namespace {

// Builds a value like the default reader, but never deeper than `depth_limit` arrays and
// objects, and (when `strict`) refuses a member name given twice; otherwise the last one wins,
// but for the members of the outermost object named in `once`.
class StrictBuilder {
  public:
    explicit StrictBuilder(Json& root, bool strict = true,
                           std::initializer_list<std::string_view> once = {},
                           std::size_t depth_limit = kJsonDepthLimit)
        : root_(root), strict_(strict), once_(once), depth_limit_(depth_limit) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(Json(v)); }
    bool string(std::string& v) { return put(Json(std::move(v))); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool key(std::string& k) {
        const bool unique = strict_ || (stack_.size() == 1 &&
                                        std::find(once_.begin(), once_.end(), k) != once_.end());
        if (unique && stack_.back()->contains(k)) {
            duplicate_ = k;
            return false;
        }
        key_ = std::move(k);
        return true;
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) {
        error_position_ = position;
        error_ = e.what();
        return false;
    }

    std::optional<std::string> duplicate_;
    std::optional<std::string> error_;
    std::size_t error_position_ = 0;
    bool too_deep_ = false;

  private:
    bool put(Json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
        } else if (stack_.back()->is_object()) {
            (*stack_.back())[key_] = std::move(v);
        } else {
            stack_.back()->push_back(std::move(v));
        }
        return true;
    }
    bool open(Json v) {
        if (stack_.size() >= depth_limit_) {
            too_deep_ = true;
            return false;
        }
        Json* slot;
        if (stack_.empty()) {
            root_ = std::move(v);
            slot = &root_;
        } else if (stack_.back()->is_object()) {
            slot = &((*stack_.back())[key_] = std::move(v));
        } else {
            stack_.back()->push_back(std::move(v));
            slot = &stack_.back()->back();
        }
        stack_.push_back(slot);
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    Json& root_;
    bool strict_;
    std::initializer_list<std::string_view> once_;
    std::size_t depth_limit_;
    std::vector<Json*> stack_;
    std::string key_;
};

// Reads the well-formed texts the program stores itself ({"min":1.5,"max":4.5}, ["a","b"])
// straight into a value, several times faster than the general reader. It gives up on
// anything it does not take care of itself (an error, a duplicate member, an escaped code
// point, a byte beyond ASCII, a number out of range, deep nesting), and the general reader
// then decides, so results and refusals are those of the general reader.
class QuickReader {
  public:
    explicit QuickReader(std::string_view text)
        : p_(text.data()), end_(text.data() + text.size()) {}

    std::optional<Json> read() {
        Json value;
        skip_blanks();
        if (!read_value(value, 0)) return std::nullopt;
        skip_blanks();
        if (p_ != end_) return std::nullopt;
        return value;
    }

  private:
    static constexpr int kMaxDepth = 32;

    void skip_blanks() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    bool take(char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    bool take_word(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::string_view(p_, word.size()) != word) {
            return false;
        }
        p_ += word.size();
        return true;
    }

    bool read_value(Json& out, int depth) {
        if (p_ == end_ || depth > kMaxDepth) return false;
        switch (*p_) {
            case '{':
                return read_object(out, depth);
            case '[':
                return read_array(out, depth);
            case '"': {
                std::string text;
                if (!read_string(text)) return false;
                out = std::move(text);
                return true;
            }
            case 't':
                return take_word("true") && (out = true, true);
            case 'f':
                return take_word("false") && (out = false, true);
            case 'n':
                return take_word("null") && (out = nullptr, true);
            default:
                return read_number(out);
        }
    }

    bool read_object(Json& out, int depth) {
        ++p_;  // '{'
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        skip_blanks();
        if (take('}')) return true;
        for (;;) {
            std::string key;
            if (!read_string(key)) return false;
            skip_blanks();
            if (!take(':')) return false;
            skip_blanks();
            Json member;
            if (!read_value(member, depth + 1)) return false;
            if (!members.emplace(std::move(key), std::move(member)).second) return false;
            skip_blanks();
            if (take('}')) return true;
            if (!take(',')) return false;
            skip_blanks();
        }
    }

    bool read_array(Json& out, int depth) {
        ++p_;  // '['
        out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        skip_blanks();
        if (take(']')) return true;
        for (;;) {
            Json item;
            if (!read_value(item, depth + 1)) return false;
            items.push_back(std::move(item));
            skip_blanks();
            if (take(']')) return true;
            if (!take(',')) return false;
            skip_blanks();
        }
    }

    bool read_string(std::string& out) {
        if (!take('"')) return false;
        for (;;) {
            const char* run = p_;
            while (p_ != end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
                ++p_;
            }
            out.append(run, static_cast<std::size_t>(p_ - run));
            if (p_ == end_) return false;
            const char c = *p_++;
            if (c == '"') return true;
            if (c != '\\' || p_ == end_) return false;  // a control or non-ASCII byte
            switch (*p_++) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                default:
                    return false;  // an escaped code point, or no escape at all
            }
        }
    }

    bool read_number(Json& out) {
        const char* start = p_;
        const bool negative = take('-');
        const auto digit = [this] { return p_ != end_ && *p_ >= '0' && *p_ <= '9'; };
        if (!digit()) return false;
        if (*p_ == '0') {
            ++p_;
        } else {
            while (digit()) ++p_;
        }
        bool integral = true;
        if (take('.')) {
            integral = false;
            if (!digit()) return false;
            while (digit()) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (!take('+')) take('-');
            if (!digit()) return false;
            while (digit()) ++p_;
        }
        if (integral) {
            if (negative) {
                std::int64_t v = 0;
                const auto [end, ec] = std::from_chars(start, p_, v);
                if (ec != std::errc() || end != p_) return false;
                out = v;
            } else {
                std::uint64_t v = 0;
                const auto [end, ec] = std::from_chars(start, p_, v);
                if (ec != std::errc() || end != p_) return false;
                out = v;
            }
            return true;
        }
        double v = 0;
        const auto [end, ec] = std::from_chars(start, p_, v);
        if (ec != std::errc() || end != p_ || !std::isfinite(v)) return false;
        out = v;
        return true;
    }

    const char* p_;
    const char* end_;
};

std::string line_column(std::string_view text, std::size_t position) {
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < position && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string too_deep_reason() {
    return "nested deeper than " + std::to_string(kJsonDepthLimit) + " levels";
}

// The reason of a reader's error: a number out of range, a text cut short or more text after
// a complete value, or anything else that is not JSON; with the line and column.
std::string error_reason(const StrictBuilder& builder, std::string_view text) {
    const std::string& error = builder.error_ ? *builder.error_ : std::string();
    std::string reason;
    if (error.find("number overflow") != std::string::npos) {
        reason = "number out of range";
    } else if (error.find("; expected end of input") != std::string::npos) {
        // Only a complete value followed by more text; a text cut short ("unexpected end of
        // input") is invalid JSON, not trailing characters.
        reason = "trailing characters";
    } else {
        reason = "invalid JSON";
    }
    return reason + line_column(text, builder.error_position_);
}

// The general reader takes a NUL byte for the end of the text: a value followed by one and more
// text would be read as the value alone. A NUL anywhere else has been refused already.
void refuse_nul_after_value(std::string_view text) {
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        throw Refusal("trailing characters" + line_column(text, nul + 1));
    }
}

}  // namespace

Json parse_stored_json(std::string_view text) {
    // Most stored lists are empty (a numeric parameter's choices): no parser needed for them.
    if (text == "[]") return Json::array();
    if (text == "{}") return Json::object();
    if (auto quick = QuickReader(text).read()) return *std::move(quick);
    Json root;
    StrictBuilder builder(root);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder);
    if (builder.duplicate_) {
        throw Refusal("duplicate field `" + *builder.duplicate_ + "`");
    }
    if (builder.too_deep_) throw Refusal(too_deep_reason());
    if (!ok) throw Refusal(error_reason(builder, text));
    refuse_nul_after_value(text);
    return root;
}

Json parse_json_text(std::string_view text, std::initializer_list<std::string_view> once) {
    Json root;
    StrictBuilder builder(root, /*strict=*/false, once);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder);
    if (builder.duplicate_) throw Refusal("duplicate field `" + *builder.duplicate_ + "`");
    if (builder.too_deep_) throw Refusal(too_deep_reason());
    if (!ok) throw Refusal(error_reason(builder, text));
    refuse_nul_after_value(text);
    return root;
}

Json parse_json_text(std::string_view text) {
    return parse_json_text(text, {});
}

void refuse_below(std::string_view key, std::int64_t value, std::int64_t least,
                  std::string_view what) {
    if (value >= least) return;
    throw ArgRefused{std::string(key), "invalid value: integer `" + std::to_string(value) +
                                           "`, expected " + std::string(what)};
}

void refuse_search_with_nul(std::string_view key, std::string_view text) {
    if (text.find('\0') == std::string_view::npos) return;
    throw ArgRefused{std::string(key), "invalid value: string " + quote_debug(text) +
                                           ", expected a search text without NUL characters"};
}

}  // namespace oru
