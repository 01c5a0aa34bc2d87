#pragma once
// The collecting end of a chain that writes every byte into an
// OutputStream (a file being saved, standard output, memory) as it comes.
// A stream that fails (a full disk, a size limit) stops the writer: the
// next bytes throw OutputStreamFailed with the stream's reason.

#include "QLNullEncodeFilter.h"

#include <stdexcept>

class OutputStream;

class OutputStreamFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class QLOutputStreamFilter : public QLNullEncodeFilter {
public:
    explicit QLOutputStreamFilter(OutputStream &out) : m_out(out) {}

    void processBytes(const uint8_t *bytes, int32_t count) override;
    void endOfStream() override;

private:
    OutputStream &m_out;
};
