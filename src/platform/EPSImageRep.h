#pragma once
// EPS and PostScript pictures, rendered by Ghostscript run as a separate
// program (-dSAFER) with a bounded run time.

#include "ImageRep.h"

#include <memory>

class BitmapImageRep;

// True for PostScript ("%!") and for DOS EPS files with their binary header.
bool looksLikePostScript(const ImageBytes &bytes);

class EPSImageRep final : public ImageRep {
public:
    // The PostScript text (without any DOS EPS header or preview), and its
    // bounding box in points. Empty with a reason when the bytes are not
    // usable PostScript.
    static DecodeResult imageRepWithData(const ImageBytes &bytes);

    Size size() const override;
    // Renders at 72 pixels per inch, at the size of the bounding box, on
    // white paper: an 8-bit RGB rep, or empty with a reason.
    std::unique_ptr<BitmapImageRep> render(QString *error = nullptr) const;
    QByteArray TIFFRepresentation(QString *error = nullptr) const override;

    // Ghostscript's run time limit in seconds (the "GhostscriptTimeout"
    // user setting, else 60).
    static int renderTimeoutSeconds();
    static void setRenderTimeoutSeconds(int seconds);

private:
    EPSImageRep() = default;
    // The PostScript text and its bounding box; shared, never changed.
    struct Private;
    std::shared_ptr<const Private> d;
};
