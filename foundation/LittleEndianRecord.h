// Fixed-size little-endian records of the stored forms: a writer that
// appends fields to a byte buffer, and a reader that takes fields from a
// block in memory and never looks past its end. A stored record is written
// and read field by field through these, never as the memory image of a
// struct.
//
// LittleEndianWriter appends to a buffer the caller owns (and later writes
// to its file). LittleEndianReader reads from a block the caller owns: a read
// that would pass the end fails, changes neither its output nor the
// position, and marks the reader failed, so a caller may read a whole record
// and test ok() once at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class LittleEndianWriter {
public:
    // out must outlive the writer.
    explicit LittleEndianWriter(std::vector<uint8_t>& out) : out_(out), start_(out.size()) {}
    LittleEndianWriter(const LittleEndianWriter&) = delete;
    LittleEndianWriter& operator=(const LittleEndianWriter&) = delete;

    void PutU32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(value >> shift));
    }
    // A text field of width bytes: the text cut to width - 1 bytes, then
    // zeros up to the width (a null text writes zeros only).
    void PutText(const char* text, size_t width) {
        if (width == 0) return;
        size_t length = text ? ::strnlen(text, width - 1) : 0;
        out_.insert(out_.end(), text, text + length);
        out_.insert(out_.end(), width - length, 0);
    }
    void PutZeros(size_t count) { out_.insert(out_.end(), count, 0); }

    // Bytes appended since the writer was made.
    size_t written() const { return out_.size() - start_; }

private:
    std::vector<uint8_t>& out_;
    size_t start_;
};

class LittleEndianReader {
public:
    // The block must outlive the reader.
    LittleEndianReader(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

    bool ReadU32(uint32_t* out) {
        if (!Take(4)) return false;
        const uint8_t* p = data_ + pos_ - 4;
        *out = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
        return true;
    }
    // A text field of width bytes into out (room for width + 1): the bytes
    // up to the first zero, or all of them, always terminated.
    bool ReadText(char* out, size_t width) {
        if (!Take(width)) return false;
        const char* field = reinterpret_cast<const char*>(data_ + pos_ - width);
        size_t length = ::strnlen(field, width);
        std::memcpy(out, field, length);
        out[length] = 0;
        return true;
    }
    bool Skip(size_t count) { return Take(count); }

    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    // False once any read failed.
    bool ok() const { return !failed_; }

private:
    bool Take(size_t count) {
        if (count > size_ - pos_) {
            failed_ = true;
            return false;
        }
        pos_ += count;
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};

ZAN_NAMESPACE_END
