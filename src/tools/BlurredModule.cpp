#include "BlurredModule.h"

#include "CompactBitmap.h"
#include "Parallel.h"

#include <cstring>
#include <new>

BlurredModule::BlurredModule(ModuleHost &host, const ToolDescription &description, QObject *parent)
    : Module(host, description, parent)
{
    // Every value stays itself until a subclass fills the table.
    for (size_t i = 0; i < m_transfer.size(); ++i)
        m_transfer[i] = uint8_t(i >> 8);
}

BlurredModule::~BlurredModule() = default;

void BlurredModule::processDeepRun(const uint16_t *in, const uint16_t *, uint16_t *out, size_t samples) const
{
    if (in != out)
        std::memcpy(out, in, samples * 2);
}

void BlurredModule::currentBitmapChanged(QObject *sender)
{
    m_blurBitmap.reset();
    m_blurViewBitmap.reset();
    if (const std::shared_ptr<CompactBitmap> &image = currentBitmap()) {
        try {
            std::shared_ptr<CompactBitmap> blurred;
            if (!image->isDeep() && !image->hasAlpha()) {
                blurred = std::make_shared<CompactBitmap>(*image);
            } else {
                // The colour alone: the tools never read a blurred alpha.
                blurred = std::make_shared<CompactBitmap>(image->pixelsWide(), image->pixelsHigh(),
                                                          image->bitsPerSample(), false);
                // Rows copied on several threads: a deep copy is twice the
                // bytes, and its first touch of fresh pages costs as much.
                const size_t bytesPerRow = size_t(image->bytesPerRow());
                const uint8_t *from = image->bitmapData();
                uint8_t *to = blurred->bitmapData();
                parallelFor(image->pixelsHigh(), 64, [=](int begin, int end) {
                    std::memcpy(to + size_t(begin) * bytesPerRow, from + size_t(begin) * bytesPerRow,
                                size_t(end - begin) * bytesPerRow);
                });
                blurred->setFrame(image->frame());
                blurred->setCompression(image->compression(), image->factor());
            }
            blurred->performGaussianBlur(2);
            m_blurBitmap = std::move(blurred);
        } catch (const std::bad_alloc &) {
            // No memory for the copy: the tool then leaves pixels as they are.
        }
    }
    Module::currentBitmapChanged(sender);
}

void BlurredModule::sourceChanged(QObject *sender)
{
    m_blurViewBitmap.reset();
    if (m_blurBitmap) {
        const int w = pixelsWide();
        const int h = pixelsHigh();
        const Rect f = frame();
        // The whole copy serves when the frame is the whole image in pixels,
        // and the source is the image itself (commit) or a piece that
        // resampling left pixel for pixel as it was: an image whose frame in
        // points is not its pixel size is cut like its source.
        const bool wholeImage = m_blurBitmap->pixelsWide() == w && m_blurBitmap->pixelsHigh() == h
            && f.width == float(w) && f.height == float(h) && f.x == 0.0f && f.y == 0.0f;
        if (wholeImage && (source() == currentBitmap() || m_blurBitmap->frame() == f)) {
            m_blurViewBitmap = m_blurBitmap;
        } else {
            try {
                m_blurViewBitmap = m_blurBitmap->cutFromRect(f, w, h);
            } catch (const std::bad_alloc &) {
            }
        }
    }
    Module::sourceChanged(sender);
}

void BlurredModule::moduleWillDeactivate()
{
    Module::moduleWillDeactivate();
    m_blurBitmap.reset();
    m_blurViewBitmap.reset();
}

void BlurredModule::processRowAt(int x, int y, int count)
{
    const CompactBitmap &input = *source();
    CompactBitmap &output = *destination();
    const size_t bytes = size_t(input.bytesPerPixel()) * size_t(count);
    const CompactBitmap *view = m_blurViewBitmap.get();
    // Without a blurred piece of the source's own layout there is nothing
    // to look up: the run passes unchanged.
    if (!view || view->bytesPerRow() != input.bytesPerRow() || view->pixelsHigh() != input.pixelsHigh()
        || view->bitsPerSample() != input.bitsPerSample()) {
        if (&input != &output)
            std::memcpy(output.bytesAt(x, y), input.bytesAt(x, y), bytes);
        return;
    }
    if (input.isDeep()) {
        processDeepRun(input.samplesAt(x, y), view->samplesAt(x, y), output.samplesAt(x, y), size_t(3) * size_t(count));
        return;
    }
    // in may be out (commit): each byte is read before it is written and
    // depends on nothing else of the row.
    const uint8_t *in = input.bytesAt(x, y);
    const uint8_t *blurred = view->bytesAt(x, y);
    uint8_t *out = output.bytesAt(x, y);
    const uint8_t *table = m_transfer.data();
    for (size_t i = 0; i < bytes; ++i)
        out[i] = table[(unsigned(in[i]) << 8) | blurred[i]];
}
