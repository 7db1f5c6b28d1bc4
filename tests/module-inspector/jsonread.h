// A JSON reader just large enough for what kstdump writes, for its tests.
#pragma once

#include <cctype>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace jsonread {

// Strings come back as bytes: \u escapes stand for the byte of that value.
struct value {
    // Numbers are held as double, whole ones included, and an object's keys are sorted, so their
    // order in the text is not kept.
    std::variant<std::nullptr_t, bool, double, std::string, std::vector<value>,
                 std::map<std::string, value>>
        v;
    // A missing key, an index past the end or a value of another kind throws in these accessors,
    // so a wrong document fails the test instead of yielding a default.
    const value& operator[](const std::string& k) const {
        return std::get<std::map<std::string, value>>(v).at(k);
    }
    const value& operator[](std::size_t i) const { return std::get<std::vector<value>>(v).at(i); }
    std::size_t size() const { return std::get<std::vector<value>>(v).size(); }
    double num() const { return std::get<double>(v); }
    const std::string& str() const { return std::get<std::string>(v); }
    bool truth() const { return std::get<bool>(v); }
    bool is_null() const { return std::holds_alternative<std::nullptr_t>(v); }
};

// Recursive descent over a single position, i_, which each successful step leaves just behind what
// it read. Errors throw, and there is no recovery.
class parser {
  public:
    // Keeps a reference, so the string must outlive the parser.
    explicit parser(const std::string& s) : s_(s) {}
    value document() {
        value v = any();
        space();
        if (i_ != s_.size()) fail("text after the document");
        return v;
    }

  private:
    [[noreturn]] void fail(const std::string& why) {
        throw std::runtime_error(why + " at " + std::to_string(i_));
    }
    void space() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    // Skips white space even when the character does not match, which is harmless between tokens.
    // Text inside strings is read without it.
    bool take(char c) {
        space();
        if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected ") + c);
    }
    // Moves on only after a full match, so the words can be tried one after another from the same
    // place.
    bool word(const char* w) {
        const std::size_t n = std::strlen(w);
        if (s_.compare(i_, n, w) != 0) return false;
        i_ += n;
        return true;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (true) {
            if (i_ >= s_.size()) fail("unterminated string");
            const char c = s_[i_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) fail("control byte in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            // at() throws when the text ends right after a backslash.
            const char e = s_.at(i_++);
            if (e == 'u') {
                const unsigned long cp = std::stoul(s_.substr(i_, 4), nullptr, 16);
                if (cp > 0xFF) fail("code point above one byte");
                out += static_cast<char>(cp);
                i_ += 4;
            } else if (e == '"' || e == '\\' || e == '/') {
                out += e;
            } else {
                fail("unknown escape");
            }
        }
    }
    value any() {
        space();
        if (i_ >= s_.size()) fail("unexpected end");
        const char c = s_[i_];
        if (c == '{') {
            ++i_;
            std::map<std::string, value> obj;
            // The empty object is settled first, so a comma must be followed by another key, and
            // {"a":1,} is an error.
            if (!take('}')) {
                do {
                    std::string k = string();
                    expect(':');
                    // A repeated key is an error here, so a writer that gives a field twice is
                    // caught instead of one value hiding the other.
                    if (!obj.emplace(k, any()).second) fail("duplicate key " + k);
                } while (take(','));
                expect('}');
            }
            return {std::move(obj)};
        }
        if (c == '[') {
            ++i_;
            std::vector<value> arr;
            if (!take(']')) {
                do arr.push_back(any());
                while (take(','));
                expect(']');
            }
            return {std::move(arr)};
        }
        if (c == '"') return {string()};
        if (word("true")) return {true};
        if (word("false")) return {false};
        if (word("null")) return {nullptr};
        std::size_t used = 0;
        // What is left must be a number, and stod throws if it finds none. The substring saves
        // copying the rest of the document for each number, so a number has to fit in 32
        // characters.
        const double d = std::stod(s_.substr(i_, 32), &used);
        i_ += used;
        return {d};
    }
    const std::string& s_;
    std::size_t i_ = 0;
};

} // namespace jsonread
