#include "JPEGQuality.h"

#include "ByteOrder.h"
#include "JPEGSegments.h"

#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include <jpeglib.h>

namespace {

using QuantTable = std::array<int, DCTSIZE2>;

// Natural (row-major) index of the k-th coefficient in zigzag order.
constexpr std::array<int, DCTSIZE2> kZigzagToNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

struct StandardTables {
    QuantTable luminance{};
    QuantTable chrominance{};
};

struct JumpingErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void jumpOnError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JumpingErrorManager *>(cinfo->err)->jump, 1); }

void ignoreMessage(j_common_ptr) {}

// The tables jpeg_set_quality(q, TRUE) installs, for q = 1 ... 100 at
// index q - 1; empty when libjpeg refuses (it does not in practice).
std::optional<std::array<StandardTables, 100>> buildStandardTables()
{
    std::array<StandardTables, 100> tables{};
    jpeg_compress_struct cinfo{};
    JumpingErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jumpOnError;
    errors.pub.output_message = ignoreMessage;
    // No automatic objects with destructors between setjmp and longjmp.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return std::nullopt;
    }
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    for (int quality = 1; quality <= 100; ++quality) {
        jpeg_set_quality(&cinfo, quality, TRUE);
        StandardTables &entry = tables[size_t(quality - 1)];
        for (int i = 0; i < DCTSIZE2; ++i) {
            entry.luminance[size_t(i)] = cinfo.quant_tbl_ptrs[0]->quantval[i];
            entry.chrominance[size_t(i)] = cinfo.quant_tbl_ptrs[1]->quantval[i];
        }
    }
    jpeg_destroy_compress(&cinfo);
    return tables;
}

const std::optional<std::array<StandardTables, 100>> &standardTables()
{
    static const std::optional<std::array<StandardTables, 100>> tables = buildStandardTables();
    return tables;
}

// Quantisation tables 0 ... 3 in natural order, as the DQT segments before
// the first scan leave them.
struct FoundTables {
    std::array<QuantTable, 4> table{};
    std::array<bool, 4> present{};
};

// Reads the tables of one DQT segment body; stops at the first table the
// body does not hold in full.
void readDQT(const uint8_t *body, size_t length, FoundTables &found)
{
    size_t pos = 0;
    while (pos < length) {
        const int precision = body[pos] >> 4;
        const int id = body[pos] & 0x0f;
        ++pos;
        if (precision > 1 || id > 3)
            return;
        const size_t bytesPerValue = precision == 0 ? 1 : 2;
        if (length - pos < DCTSIZE2 * bytesPerValue)
            return;
        QuantTable &table = found.table[size_t(id)];
        for (size_t k = 0; k < DCTSIZE2; ++k) {
            const uint8_t *value = body + pos + k * bytesPerValue;
            table[size_t(kZigzagToNatural[k])] = precision == 0 ? value[0] : loadBigEndian16(value);
        }
        found.present[size_t(id)] = true;
        pos += DCTSIZE2 * bytesPerValue;
    }
}

// Walks the marker segments from SOI up to the first scan (or EOI, or the
// end of the bytes). Every length is checked against what is left.
FoundTables collectTables(const uint8_t *bytes, size_t size)
{
    FoundTables found;
    if (!bytes || size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return found;
    JPEGSegments segments(bytes, size);
    JPEGSegment segment;
    // Up to SOS: the tables of the first scan are all known.
    while (segments.next(segment) && segment.marker != JPEGSegment::kSOS && segment.marker != JPEGSegment::kEOI)
        if (segment.marker == JPEGSegment::kDQT)
            readDQT(segment.data, segment.length, found);
    return found;
}

int64_t absoluteDifference(const QuantTable &a, const QuantTable &b)
{
    int64_t sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return sum;
}

} // namespace

int jpegQualityForFactor(float factor)
{
    const double f = std::isnan(factor) ? 0.0 : double(factor);
    const double quality = std::floor(100.0 - 2.5 * f + 0.5);
    if (!(quality >= 1.0))
        return 1;
    if (quality > 100.0)
        return 100;
    return int(quality);
}

float jpegFactorForQuality(int quality)
{
    if (quality < 1)
        quality = 1;
    if (quality > 100)
        quality = 100;
    return float(100 - quality) / 2.5f;
}

int estimateJPEGQuality(const uint8_t *bytes, size_t size)
{
    FoundTables found = collectTables(bytes, size);
    // A stream without table 0 is judged by its first table as luminance.
    if (!found.present[0] && !found.present[1]) {
        for (size_t id = 2; id < 4; ++id) {
            if (found.present[id]) {
                found.table[0] = found.table[id];
                found.present[0] = true;
                break;
            }
        }
    }
    if (!found.present[0] && !found.present[1])
        return 0;
    const auto &standard = standardTables();
    if (!standard)
        return 0;
    int best = 0;
    int64_t bestDifference = std::numeric_limits<int64_t>::max();
    for (int quality = 1; quality <= 100; ++quality) {
        const StandardTables &candidate = (*standard)[size_t(quality - 1)];
        int64_t difference = 0;
        if (found.present[0])
            difference += absoluteDifference(found.table[0], candidate.luminance);
        if (found.present[1])
            difference += absoluteDifference(found.table[1], candidate.chrominance);
        if (difference < bestDifference) {
            bestDifference = difference;
            best = quality;
        }
    }
    return best;
}
