// libFuzzer target: what the program reads of a PostScript or DOS EPS file
// before Ghostscript runs (readPostScriptHeader: the DOS EPS header's
// section, the bounding box comments), which never runs Ghostscript. Plain
// PostScript always gives its whole text; a DOS EPS file gives a section of
// itself or a one-line reason; a box, when read, is finite. The seeds are in
// corpus-postscript/, the dictionary postscript.dict its DSC comments.

#include "EPSImageRep.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray copy(reinterpret_cast<const char *>(data), qsizetype(size));
    const ImageBytes bytes = ImageBytes::fromByteArray(copy);
    if (!looksLikePostScript(bytes))
        return -1; // not kept in the corpus
    QString error;
    const std::optional<PostScriptHeader> header = readPostScriptHeader(bytes, &error);
    const bool plain = copy.startsWith("%!");
    if (!header) {
        if (plain || error.isEmpty() || error.contains(QLatin1Char('\n')))
            std::abort();
        return 0;
    }
    if (!header->postScript.startsWith("%!") || (plain && header->postScript != copy)
        || (!plain && !copy.contains(header->postScript)))
        std::abort();
    if (const std::optional<PostScriptBoundingBox> &box = header->boundingBox) {
        if (!std::isfinite(box->llx) || !std::isfinite(box->lly) || !std::isfinite(box->urx)
            || !std::isfinite(box->ury))
            std::abort();
    }
    return 0;
}
