#pragma once
// The collecting end of a chain: appends every byte to a byte buffer it does
// not own, in blocks of 1,000 bytes and the rest at endOfStream. Also passes
// the bytes on to a successor, if one is set.

#include "QLNullEncodeFilter.h"

#include <QByteArray>

class QLStreamOutputFilter : public QLNullEncodeFilter {
public:
    // The buffer the bytes are appended to (none at first: bytes are dropped).
    void setStream(QByteArray *stream) { m_stream = stream; }
    QByteArray *stream() const { return m_stream; }

    void processBytes(const uint8_t *bytes, int32_t count) override;
    void endOfStream() override;

private:
    static constexpr int32_t kBlock = 1000;

    QByteArray *m_stream = nullptr;
    char m_outbuffer[1024];
    int32_t m_count = 0; // bytes in m_outbuffer not yet appended
};
