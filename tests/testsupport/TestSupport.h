#pragma once
// Shared pieces of the test programs: where the fixtures are.

#include "ImageBytes.h"

#include <QByteArray>
#include <QString>

// Full path of a file among the images written by other programs, kept in
// tests/data (see its README); the test fails when the file is not there.
QString corpusFile(const QString &relativePath);
// A private copy of a file's bytes, read as the decoders read a file (empty
// with the reason in *error when it cannot be read).
ImageBytes imageFileBytes(const QString &path, QString *error = nullptr);
// Writes `bytes` as the file `name` in `folder` (failing the test when it
// cannot) and answers its path.
QString writtenFile(const QString &folder, const QString &name, const QByteArray &bytes);
// The vivenza-batch executable and the bundled sample image of this build.
QString batchExecutable();
QString sampleImage();
// A file of the source tree, by its path from the top.
QString sourceFile(const QString &relativePath);

#include <QSet>

// The source texts of the translation template, as lupdate writes it for
// the program's sources now (run once per test program); empty, with a
// test failure, when lupdate fails.
QSet<QString> translationTemplateSources();
// Qt's lrelease, which compiles a translation.
QString lreleaseExecutable();

#include <QTranslator>

#include <memory>

// A made-up language in which every text of the template reads
// "«text»": made from the template, compiled with lrelease and
// installed for as long as the translator lives (its destructor takes it
// out again); none, with a test failure, when that fails. A text shown
// without going through the translation stays unmarked.
std::unique_ptr<QTranslator> installMarkedTranslation();
QString markedText(const QString &text);
bool isMarkedText(const QString &text);

// Widget tests need an application object, which the test program's main
// does not make: this makes a QApplication on first use (unless another
// application object exists) and closes it after the last test.
void ensureApplication();

#include <cstdint>
#include <vector>

// A TIFF file written directly with libtiff, for layouts the corpus lacks.
// `planes` holds the scanline data of each plane (one for contiguous
// samples), rows packed as TIFF stores them; 16-bit samples in host order.
struct TIFFFixture {
    uint32_t width = 1;
    uint32_t height = 1;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = 1;  // min-is-black
    uint16_t planarConfig = 1; // contiguous
    uint16_t compression = 1;  // none
    std::vector<uint16_t> extraSamples;
    uint32_t tileWidth = 0; // 0: strips
    uint32_t tileHeight = 0;
    uint32_t rowsPerStrip = 0; // 0: libtiff's default
    float xResolution = 0;     // 0: no resolution tags
    float yResolution = 0;
    uint16_t resolutionUnit = 2; // inch
    bool bigEndian = false;
    std::vector<uint16_t> colormap; // red, green, blue entries one after another
    std::vector<std::vector<uint8_t>> planes;
};

// Writes the fixture; returns false with a test failure when libtiff refuses.
bool writeTIFFFixture(const QString &path, const TIFFFixture &fixture);

// The pixels of a TIFF file as libtiff's own RGBA reader sees them (top row
// first, 4 bytes per pixel), the reference for our decoder.
std::vector<uint8_t> readWithLibtiffRGBA(const QString &path, uint32_t *width, uint32_t *height);

// Whether this build runs under AddressSanitizer or ThreadSanitizer, whose
// allocators and shadow memory make address-space limits and peak-memory
// figures mean something else. GCC says __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__; clang answers __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kBuiltWithSanitizerAllocator = true;
#elif defined(__has_feature)
inline constexpr bool kBuiltWithSanitizerAllocator =
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
inline constexpr bool kBuiltWithSanitizerAllocator = false;
#endif

// Sets the image memory budget for one scope, then puts the old one back.
class MemoryBudgetGuard {
public:
    explicit MemoryBudgetGuard(qint64 megabytes);
    ~MemoryBudgetGuard();
    MemoryBudgetGuard(const MemoryBudgetGuard &) = delete;
    MemoryBudgetGuard &operator=(const MemoryBudgetGuard &) = delete;

private:
    qint64 m_saved;
};

// The most address space this process has had mapped at once, in bytes
// (VmPeak); 0 when it cannot be read.
long long peakAddressSpace();
