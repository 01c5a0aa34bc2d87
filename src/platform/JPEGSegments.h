#pragma once
// One walk over the marker segments of a JPEG file: SOI, APPn, DQT, SOF,
// DHT, SOS and the rest, with the entropy-coded data of each scan (its
// stuffed 0xFF 0x00 bytes and restart markers) stepped over. Fill bytes
// (any run of 0xFF before a marker code) are taken as libjpeg takes them,
// everywhere: as part of the marker that follows. Every reader that looks
// into a JPEG itself (the stated resolution, the quantisation tables, the
// check that the file is whole, the metadata rewrites) goes through it.

#include <cstddef>
#include <cstdint>

struct JPEGSegment {
    // Marker codes, the byte after 0xFF.
    static constexpr uint8_t kSOI = 0xd8, kEOI = 0xd9, kSOS = 0xda, kDQT = 0xdb, kAPP0 = 0xe0, kAPP1 = 0xe1,
                             kAPP2 = 0xe2;
    // Markers that stand alone, without a length: TEM, RST0 ... RST7, SOI, EOI.
    static bool standsAlone(uint8_t marker) { return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd9); }

    uint8_t marker = 0;
    size_t start = 0;              // of its first 0xFF, fill bytes included
    size_t body = 0;               // of what follows its length field (after the marker code when there is none)
    size_t length = 0;             // of that body: the length field less its own two bytes; 0 without one
    const uint8_t *data = nullptr; // the body
    // The position after it (for SOS: after its header, where the scan data begins).
    size_t end() const { return body + length; }
};

class JPEGSegments {
public:
    enum class Stop {
        None,       // still walking
        EndOfImage, // after EOI
        EndOfData,  // the bytes end in a segment or in scan data: the file is cut short
        Damaged,    // no marker where one must be, or a length below 2
    };

    // From `start` (2: after SOI, which every caller has checked).
    JPEGSegments(const uint8_t *data, size_t size, size_t start = 2);

    // The next segment in file order; false once the walk has stopped
    // (see stop()). After SOS, the scan's data up to the next marker is
    // stepped over by the call that follows.
    bool next(JPEGSegment &segment);
    Stop stop() const { return m_stop; }
    // Where the next segment starts, or, once stopped, where what could
    // not be walked starts (the end, for scan data that runs out).
    size_t position() const { return m_position; }

private:
    bool fail(Stop stop);
    const uint8_t *m_data;
    size_t m_size;
    size_t m_position;
    bool m_inScan = false;
    Stop m_stop = Stop::None;
};
