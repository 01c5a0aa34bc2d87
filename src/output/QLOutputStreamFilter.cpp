/*
 * Writes each block to the stream before forwarding it; a failed write throws, so the successor
 * never gets that block.
 */
#include "QLOutputStreamFilter.h"

#include "OutputStream.h"

void QLOutputStreamFilter::processBytes(const uint8_t *bytes, int32_t count)
{
    if (count <= 0)
        return;
    if (!m_out.write(bytes, size_t(count)))
        throw OutputStreamFailed(m_out.error().toStdString());
    passOn(bytes, count);
}

void QLOutputStreamFilter::endOfStream() { endSuccessor(); }
