// Pane text held in memory: the pane's rules of adding and loading on a plain string, for the
// tests and benchmarks of those rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "FileSave.h"
#include "Strings.h"

namespace testsupport {

class TTextBuffer : public framework::TPaneText {
public:
    explicit TTextBuffer(std::string text = {}, size_t capacity = SIZE_MAX)
        : text_(std::move(text)), capacity_(capacity) {}
    std::string Text() const override { return text_; }
    void SetText(std::string bytes) override { text_ = std::move(bytes); }
    size_t Capacity() const override { return capacity_; }
    void SaveToFile(const std::string& fileName) const override {
        framework::WriteFileReplacing(fileName, text_);
    }

protected:
    void AppendText(std::string_view bytes) override { text_ += bytes; }
    int LastByte() const override {
        return text_.empty() ? -1 : static_cast<unsigned char>(text_.back());
    }

private:
    std::string text_;
    size_t capacity_;
};

}  // namespace testsupport
