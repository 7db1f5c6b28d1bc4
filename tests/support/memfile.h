// A source and a sink in memory, for the tests, the fuzzers and the
// micro-benchmark: the conversion steps run on them as on files.
#pragma once

#include "posfile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace plat {

class mem_source final : public host::named_source {
  public:
    explicit mem_source(cbytes data, std::string name = "(memory)")
        : data_(data), name_(std::move(name)) {}
    std::uint64_t size() const override { return data_.size(); }
    std::size_t read_at(std::uint64_t off, bytes buf) override;
    cbytes view(std::uint64_t off, std::size_t n) override;
    const std::string& name() const override { return name_; }

  private:
    cbytes data_;
    std::string name_;
};

// A file another program cut short after it was opened: the size it had
// then, the bytes only up to left.
class shrunk_source final : public source {
  public:
    shrunk_source(cbytes data, std::size_t left) : data_(data), left_(left) {}
    std::uint64_t size() const override { return data_.size(); }
    std::size_t read_at(std::uint64_t off, bytes buf) override {
        return mem_source(data_.first(std::min(left_, data_.size()))).read_at(off, buf);
    }

  private:
    cbytes data_;
    std::size_t left_;
};

class mem_sink final : public sink {
  public:
    void write_at(std::uint64_t off, cbytes data) override;
    bytes place(std::uint64_t off, std::size_t n) override;
    std::vector<std::uint8_t> data;
};

inline std::size_t mem_source::read_at(std::uint64_t off, bytes buf) {
    if (off >= data_.size()) return 0;
    std::size_t n = std::min<std::uint64_t>(buf.size(), data_.size() - off);
    if (n != 0) std::memcpy(buf.data(), data_.data() + off, n); // an empty span may hold no address
    return n;
}

inline cbytes mem_source::view(std::uint64_t off, std::size_t n) {
    if (off > data_.size() || n > data_.size() - off) return {};
    return data_.subspan(off, n);
}

inline bytes mem_sink::place(std::uint64_t off, std::size_t n) {
    if (data.size() < off + n) data.resize(off + n);
    return bytes(data.data() + off, n);
}

inline void mem_sink::write_at(std::uint64_t off, cbytes d) {
    if (d.empty()) return;
    if (data.size() < off + d.size()) data.resize(off + d.size());
    std::memcpy(data.data() + off, d.data(), d.size());
}

} // namespace plat
