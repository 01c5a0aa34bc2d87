#pragma once
// The conversion of drawn pixels from a document's ICC profile to the
// display's, through Little CMS. Tools work on the file's own numbers; only
// what is painted goes through this, and only the part being painted. The
// display takes 8 bits a sample; 16-bit samples go to it straight from their
// full depth, not rounded first.

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CompactBitmap;

class DisplayTransform {
public:
    ~DisplayTransform();
    DisplayTransform(const DisplayTransform &) = delete;
    DisplayTransform &operator=(const DisplayTransform &) = delete;

    // The transform from the profile `source` (empty: sRGB) to `display`
    // (empty: sRGB), perceptual intent; null when there is nothing to do
    // (both sRGB, or the same bytes) or a profile is not a usable RGB one.
    static std::unique_ptr<DisplayTransform> make(const QByteArray &source, const QByteArray &display);

    // Converts every pixel of an 8-bit bitmap in place (a deep one is left
    // as it is: its conversion does not fit in its own samples).
    void apply(CompactBitmap &bitmap) const;
    // Converts `count` RGB pixels in place; safe from several threads at once.
    void applyToPixels(uint8_t *pixels, int count) const;
    // Converts `count` RGB pixels of 16-bit samples (this machine's byte
    // order) into `count` 8-bit RGB pixels; safe from several threads.
    void applyToDeepPixels(const uint16_t *samples, uint8_t *pixels, int count) const;
    // Told apart from every other transform made in this run, even one made
    // where a deleted one was.
    uint64_t serial() const { return m_serial; }

private:
    DisplayTransform(void *transform, void *deepTransform, uint64_t serial)
        : m_transform(transform), m_deepTransform(deepTransform), m_serial(serial)
    {}
    void *m_transform;     // 8-bit RGB to 8-bit RGB
    void *m_deepTransform; // 16-bit RGB to 8-bit RGB
    uint64_t m_serial;
};

// The last picture drawn through a transform, as it was given (at its depth)
// and as it was converted (8 bits a sample, the colour alone). The next picture reuses the conversion of every run of
// pixels that is unchanged since, byte for byte, and converts only the others: a repaint converts nothing, nor does a
// divider moved over the plain picture (the line is painted on afterwards), and a preview frame converts only the
// pixels the tool changed. A run's conversion depends on nothing but its
// pixels and the transform, so changed pixels, a scrolled or zoomed view, a
// new size or a new transform can never bring back a stale picture: what
// changed is converted again, and a new transform or size starts afresh.
class DisplayCache {
public:
    DisplayCache();
    ~DisplayCache();
    DisplayCache(const DisplayCache &) = delete;
    DisplayCache &operator=(const DisplayCache &) = delete;

    // The picture's colour converted to an 8-bit opaque bitmap, as
    // transform.apply (applyToDeepPixels for a deep picture) would convert
    // it, kept here until the next call or clear(). Alpha is not looked at.
    // Its frame is the caller's to set; the picture's samples are what the
    // next call compares with.
    CompactBitmap &convert(const DisplayTransform &transform, const CompactBitmap &picture);
    // The same, written back over the colour of an 8-bit picture.
    void convertInPlace(const DisplayTransform &transform, CompactBitmap &picture);
    // Lets go of the pictures kept.
    void clear();
    // Pixels given to Little CMS so far (the others came from the cache).
    int64_t convertedPixels() const { return m_convertedPixels.load(); }

private:
    uint64_t m_serial = 0;                  // of the transform the kept pictures went through; 0: none kept
    int m_givenBytesPerPixel = 3;           // 3, or 6 for 16-bit samples
    std::vector<uint8_t> m_given;           // the last picture as given, rows without padding
    std::unique_ptr<CompactBitmap> m_shown; // the same converted
    std::atomic<int64_t> m_convertedPixels{0};
};

// The bytes of the ICC file at `path`; empty for an empty path or a file
// that cannot be read.
QByteArray displayProfileBytes(const QString &path);
