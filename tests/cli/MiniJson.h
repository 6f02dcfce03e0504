/*
 * Reads a JSON text into a tree of Json nodes by recursive descent. Parse starts a reader at the
 * beginning of the text, and Value picks the method for the next construct from its first
 * character; Array and Object call Value again for their contents. The methods share one cursor,
 * pos_, and a false from one of them ends the whole parse, so a half-filled node does not reach
 * the caller. Lookups on the finished tree can be chained, because an absent key yields a null
 * node.
 */
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvell::test {

// A JSON value as the tests need it: numbers keep their text so floats can be read back exactly.
struct Json {
    // The kind tells which field holds the content: text for Bool, Number and String, items for
    // Array, members for Object.
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text; // number text, string contents (UTF-8), "true"/"false"
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members; // in document order

    // Returns the first member of that name, so an earlier duplicate hides a later one. Nodes that
    // are not objects have no members and give nullptr.
    const Json* Find(std::string_view key) const {
        for (const auto& [name, value] : members) {
            if (name == key) {
                return &value;
            }
        }
        return nullptr;
    }
    const Json& operator[](std::string_view key) const {
        // One shared null node stands in for absent keys, so json["a"]["b"] works even without
        // "a". An explicit null looks the same here; Find tells the two apart.
        static const Json missing;
        const Json* found = Find(key);
        return found ? *found : missing;
    }
    // Unlike a lookup by key, an index past the end throws std::out_of_range.
    const Json& operator[](std::size_t i) const { return items.at(i); }
};

// A strict reader of one JSON document; nullopt when the text is not valid JSON.
class JsonReader {
public:
    static std::optional<Json> Parse(std::string_view text) {
        JsonReader reader(text);
        Json value;
        if (!reader.Value(value)) {
            return std::nullopt;
        }
        reader.SkipSpace();
        // Only white space may follow the value: "{} x" stops at the x and is rejected.
        if (reader.pos_ != text.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    explicit JsonReader(std::string_view text) : s_(text) {}

    void SkipSpace() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\t' || s_[pos_] == '\r')) {
            ++pos_;
        }
    }
    // Skips white space before looking, and that stays consumed even when the character does not
    // match.
    bool Eat(char ch) {
        SkipSpace();
        if (pos_ < s_.size() && s_[pos_] == ch) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool Literal(std::string_view word) {
        // substr shortens at the end of the text, so a cut-off "nul" compares unequal instead of
        // reading past the end.
        if (s_.substr(pos_, word.size()) != word) {
            return false;
        }
        pos_ += word.size();
        return true;
    }

    bool Value(Json& out) {
        SkipSpace();
        if (pos_ >= s_.size()) {
            return false;
        }
        const char ch = s_[pos_];
        if (ch == '{') {
            return Object(out);
        }
        if (ch == '[') {
            return Array(out);
        }
        if (ch == '"') {
            out.kind = Json::Kind::String;
            return String(out.text);
        }
        // Only the prefix is compared: in "nullx" the x stays behind and fails the caller's check
        // for a comma, a bracket or the end.
        if (Literal("null")) {
            out.kind = Json::Kind::Null;
            return true;
        }
        for (std::string_view word : {"true", "false"}) {
            if (Literal(word)) {
                out.kind = Json::Kind::Bool;
                out.text = word;
                return true;
            }
        }
        // Whatever matched nothing above lands here too, and fails for want of a digit.
        return Number(out);
    }

    bool Number(Json& out) {
        const std::size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') {
            ++pos_;
        }
        // Consumes a run of digits and reports whether there was at least one, which rejects "-",
        // "1." and "1e".
        const auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
                ++pos_;
            }
            return pos_ > from;
        };
        if (!digits()) {
            return false;
        }
        // Steps over the sign so that only integer digits are counted: "-0.5" has one and passes,
        // "-012" has three starting with 0 and fails. The digits just read guarantee that both
        // indices are valid.
        const std::size_t first = start + (s_[start] == '-' ? 1 : 0);
        if (s_[first] == '0' && pos_ - first > 1) {
            return false; // leading zero
        }
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (!digits()) {
                return false;
            }
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) {
                ++pos_;
            }
            if (!digits()) {
                return false;
            }
        }
        out.kind = Json::Kind::Number;
        out.text = std::string(s_.substr(start, pos_ - start));
        return true;
    }

    // Spreads the code over one to three bytes, six bits in each trailing one: U+00E9 becomes C3
    // A9, U+5DE5 becomes E5 B7 A5.
    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Expects pos_ on the opening quote, which it skips unchecked, and leaves it after the closing
    // one.
    bool String(std::string& out) {
        ++pos_; // opening quote
        while (pos_ < s_.size()) {
            // Without the unsigned type, bytes of UTF-8 text from 0x80 up could be negative and
            // fail the control character test below.
            const auto ch = static_cast<unsigned char>(s_[pos_++]);
            if (ch == '"') {
                return true;
            }
            if (ch < 0x20) {
                return false; // control characters must be escaped
            }
            if (ch != '\\') {
                out += static_cast<char>(ch);
                continue;
            }
            if (pos_ >= s_.size()) {
                return false;
            }
            const char escape = s_[pos_++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                // Checked once for all four digits, so the loop can read without a test of its
                // own.
                if (pos_ + 4 > s_.size()) {
                    return false;
                }
                unsigned code = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = s_[pos_++];
                    // Each digit moves the earlier ones up four bits: 001b goes 0, 0, 1, 0x1b.
                    code <<= 4;
                    if (h >= '0' && h <= '9') {
                        code |= static_cast<unsigned>(h - '0');
                    } else if (h >= 'a' && h <= 'f') {
                        code |= static_cast<unsigned>(h - 'a' + 10);
                    } else if (h >= 'A' && h <= 'F') {
                        code |= static_cast<unsigned>(h - 'A' + 10);
                    } else {
                        return false;
                    }
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
        // The text ended before a closing quote.
        return false;
    }

    bool Array(Json& out) {
        ++pos_;
        out.kind = Json::Kind::Array;
        // The empty array is settled first, because the loop demands a value on each round; that
        // also rejects "[1,]", where Value meets the bracket.
        if (Eat(']')) {
            return true;
        }
        do {
            Json item;
            if (!Value(item)) {
                return false;
            }
            out.items.push_back(std::move(item));
        } while (Eat(','));
        return Eat(']');
    }

    bool Object(Json& out) {
        ++pos_;
        out.kind = Json::Kind::Object;
        if (Eat('}')) {
            return true;
        }
        do {
            SkipSpace();
            std::string key;
            // The order matters: the quote is tested before String skips it, and the colon is
            // looked for once the key is read.
            if (pos_ >= s_.size() || s_[pos_] != '"' || !String(key) || !Eat(':')) {
                return false;
            }
            Json value;
            if (!Value(value)) {
                return false;
            }
            // Duplicate keys are all kept, in document order.
            out.members.emplace_back(std::move(key), std::move(value));
        } while (Eat(','));
        return Eat('}');
    }

    // A view into the caller's text, which must outlive the reader; the finished nodes own copies
    // and do not depend on it.
    std::string_view s_;
    std::size_t pos_ = 0;
};

} // namespace tarvell::test
