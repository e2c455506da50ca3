// Little-endian byte coding of the engine's stored forms (results database
// periods, caches, table images). Every stored record is written field by
// field through a ByteWriter and read back through a ByteReader; no stored
// form is ever a memcpy of a struct.
//
// ByteWriter appends to a byte buffer that the caller owns and later writes
// to its file (through a temporary file and a rename). ByteReader reads from
// a block in memory and only ever looks at the bytes in [data, data + size):
// a read that would pass the end fails, leaves the reader where it was and
// marks the reader failed, so that a caller may read a whole record and test
// ok() once at its end.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The four little-endian bytes of a value, and back. p must hold 4 (or 2, or
// 8) bytes.
inline void EncodeFixed32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t DecodeFixed32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline uint16_t DecodeFixed16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint64_t DecodeFixed64(const uint8_t* p) {
    return static_cast<uint64_t>(DecodeFixed32(p)) | static_cast<uint64_t>(DecodeFixed32(p + 4)) << 32;
}

// Encodes consecutive little-endian fields of a record laid out in place
// (room made once, e.g. by ByteWriter::PutSpace). p must hold every field
// written.
class FieldOut {
public:
    explicit FieldOut(uint8_t* p) : p_(p) {}
    void U32(uint32_t v) {
        EncodeFixed32(p_, v);
        p_ += 4;
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U64(bits);
    }

private:
    uint8_t* p_;
};

// Decodes consecutive fields of a record whose bytes the caller has checked
// to lie inside its block (ByteReader::Sub of the record's whole size).
class FieldIn {
public:
    explicit FieldIn(const uint8_t* p) : p_(p) {}
    uint32_t U32() {
        uint32_t v = DecodeFixed32(p_);
        p_ += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint64_t U64() {
        uint64_t v = DecodeFixed64(p_);
        p_ += 8;
        return v;
    }
    double F64() {
        uint64_t bits = U64();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

private:
    const uint8_t* p_;
};

// Appends stored fields to a buffer. The buffer must outlive the writer.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : out_(out), start_(out.size()) {}
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    // Each answers the number of bytes it appended.
    size_t PutU8(uint8_t value) {
        out_.push_back(value);
        return 1;
    }
    size_t PutU16(uint16_t value) {
        out_.push_back(static_cast<uint8_t>(value));
        out_.push_back(static_cast<uint8_t>(value >> 8));
        return 2;
    }
    size_t PutU32(uint32_t value) {
        EncodeFixed32(Grow(4), value);
        return 4;
    }
    size_t PutI32(int32_t value) { return PutU32(static_cast<uint32_t>(value)); }
    size_t PutU64(uint64_t value) {
        PutU32(static_cast<uint32_t>(value));
        PutU32(static_cast<uint32_t>(value >> 32));
        return 8;
    }
    // An IEEE double in its little-endian form.
    size_t PutF64(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return PutU64(bits);
    }
    size_t PutBytes(const void* data, size_t size) {
        // Copied straight in: growing first would zero the bytes only to
        // overwrite them.
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        if (size) out_.insert(out_.end(), bytes, bytes + size);
        return size;
    }
    // A fixed-width text field: the text cut to width - 1 bytes, then zeros
    // up to the width.
    size_t PutText(const char* text, size_t width) {
        size_t length = text ? ::strnlen(text, width ? width - 1 : 0) : 0;
        PutBytes(text, length);
        out_.insert(out_.end(), width - length, 0);
        return width;
    }
    size_t PutZeros(size_t count) {
        out_.insert(out_.end(), count, 0);
        return count;
    }

    // Appends size zero bytes and answers where they begin: room for a
    // record that the caller encodes in place (EncodeFixed32 at its
    // offsets), one growth for the whole record. The answer is valid until
    // the next append.
    uint8_t* PutSpace(size_t size) { return Grow(size); }
    // Makes room for size more bytes at once, so that a large image does not
    // move while it grows.
    void Reserve(size_t size) { out_.reserve(out_.size() + size); }

    // Overwrites 4 bytes already written, at an offset from the writer's
    // start (a reference filled in once its target is known). False when
    // the 4 bytes were not written yet.
    bool PatchU32(size_t offset, uint32_t value) {
        if (offset > written() || written() - offset < 4) return false;
        EncodeFixed32(out_.data() + start_ + offset, value);
        return true;
    }

    // Bytes appended since the writer was made.
    size_t written() const { return out_.size() - start_; }

private:
    // Appends size bytes and answers where they begin.
    uint8_t* Grow(size_t size) {
        size_t at = out_.size();
        out_.resize(at + size);
        return out_.data() + at;
    }

    std::vector<uint8_t>& out_;
    size_t start_;
};

// Reads stored fields from a block in memory; the block must outlive the
// reader. Every read checks the bounds first.
class ByteReader {
public:
    ByteReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

    // Each answers false, changing neither out nor the position, when the
    // block holds too few bytes, and marks the reader failed.
    bool ReadU8(uint8_t* out) {
        if (!Take(1)) return false;
        *out = data_[pos_ - 1];
        return true;
    }
    bool ReadU16(uint16_t* out) {
        if (!Take(2)) return false;
        *out = DecodeFixed16(data_ + pos_ - 2);
        return true;
    }
    bool ReadU32(uint32_t* out) {
        if (!Take(4)) return false;
        *out = DecodeFixed32(data_ + pos_ - 4);
        return true;
    }
    bool ReadI32(int32_t* out) {
        uint32_t value;
        if (!ReadU32(&value)) return false;
        *out = static_cast<int32_t>(value);
        return true;
    }
    bool ReadU64(uint64_t* out) {
        if (!Take(8)) return false;
        *out = DecodeFixed64(data_ + pos_ - 8);
        return true;
    }
    bool ReadF64(double* out) {
        uint64_t bits;
        if (!ReadU64(&bits)) return false;
        std::memcpy(out, &bits, sizeof bits);
        return true;
    }
    bool ReadBytes(void* out, size_t size) {
        if (!Take(size)) return false;
        if (size) std::memcpy(out, data_ + pos_ - size, size);
        return true;
    }
    // A fixed-width text field into out (room width + 1): the bytes up to
    // the first zero, always terminated.
    bool ReadText(char* out, size_t width) {
        if (!Take(width)) return false;
        const char* field = reinterpret_cast<const char*>(data_ + pos_ - width);
        size_t length = ::strnlen(field, width);
        std::memcpy(out, field, length);
        out[length] = 0;
        return true;
    }
    bool Skip(size_t size) { return Take(size); }

    // Moves to an offset of the block; false (and failed) past its end.
    bool Seek(size_t offset) {
        if (offset > size_) return Fail();
        pos_ = offset;
        return true;
    }

    // A reader over the size bytes at offset (failed when they pass the
    // end); this reader does not move.
    ByteReader Sub(size_t offset, size_t size) const {
        if (offset > size_ || size_ - offset < size) {
            ByteReader bad(nullptr, 0);
            bad.failed_ = true;
            return bad;
        }
        return ByteReader(data_ + offset, size);
    }

    size_t position() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return size_ - pos_; }
    const uint8_t* current() const { return data_ + pos_; }
    // False once any read failed.
    bool ok() const { return !failed_; }
    // Marks the block bad (a reader of a stored record found a value it
    // cannot accept).
    void MarkFailed() { failed_ = true; }

private:
    bool Take(size_t size) {
        if (size > size_ - pos_) return Fail();
        pos_ += size;
        return true;
    }
    bool Fail() {
        failed_ = true;
        return false;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// Appends a text with its terminating zero, as the stored blocks that refer
// to texts by offset keep them; *written (may be null) receives the bytes
// appended. A null text appends nothing (0 bytes) and answers 1; 0 when
// memory runs out (nothing appended then).
inline int WriteStringZ(ByteWriter& out, const char* text, uint32_t* written) {
    if (written) *written = 0;
    if (!text) return 1;
    size_t size = std::strlen(text) + 1;
    try {
        out.PutBytes(text, size);
    } catch (...) {
        return 0;
    }
    if (written) *written = static_cast<uint32_t>(size);
    return 1;
}

ZAN_NAMESPACE_END
