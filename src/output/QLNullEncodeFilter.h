#pragma once
// The base of the PostScript encoding filters. A filter takes bytes with
// processBytes, transforms them and hands the result on to its successor in
// blocks; endOfStream flushes the filter and travels down the chain, so only
// the head of a chain receives it from the caller. This base passes bytes
// on unchanged.
//
// A filter owns its successor (shared, so that a writer may hold the filters
// it made as well). Filters are made, connected, fed, ended once and dropped;
// none is reused for a second stream.

#include <cstdint>
#include <memory>

class QLNullEncodeFilter {
public:
    QLNullEncodeFilter() = default;
    virtual ~QLNullEncodeFilter() = default;
    QLNullEncodeFilter(const QLNullEncodeFilter &) = delete;
    QLNullEncodeFilter &operator=(const QLNullEncodeFilter &) = delete;

    // Where the output goes; none at first.
    void setSuccessor(std::shared_ptr<QLNullEncodeFilter> successor) { m_successor = std::move(successor); }
    const std::shared_ptr<QLNullEncodeFilter> &successor() const { return m_successor; }

    // Takes count bytes (nothing happens for count <= 0).
    virtual void processBytes(const uint8_t *bytes, int32_t count);
    // Flushes what is buffered, writes the end-of-data mark if the trailer is
    // on, and ends the successor.
    virtual void endOfStream();
    // Whether endOfStream writes the encoding's end-of-data mark (on at first).
    void sendTrailer(bool trailer) { m_trailer = trailer; }

protected:
    void passOn(const uint8_t *bytes, int32_t count)
    {
        if (m_successor && count > 0)
            m_successor->processBytes(bytes, count);
    }
    void endSuccessor()
    {
        if (m_successor)
            m_successor->endOfStream();
    }

    std::shared_ptr<QLNullEncodeFilter> m_successor;
    bool m_trailer = true;
};
