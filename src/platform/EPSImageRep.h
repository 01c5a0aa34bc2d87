#pragma once
// EPS and PostScript pictures, rendered by Ghostscript run as a separate
// program (-dSAFER) with a bounded run time and the memory its page needs.

#include "ImageRep.h"

#include <memory>
#include <optional>

class BitmapImageRep;
struct ImageReader;

const ImageReader &postScriptReader();

// True for PostScript ("%!") and for DOS EPS files with their binary header.
bool looksLikePostScript(const ImageBytes &bytes);

// A PostScript picture's bounding box, in points.
struct PostScriptBoundingBox {
    double llx = 0.0, lly = 0.0, urx = 0.0, ury = 0.0;
    double width() const { return urx - llx; }
    double height() const { return ury - lly; }
};

// What PostScript or DOS EPS bytes say before anything is run: the
// PostScript text (without any DOS EPS header or preview) and the bounding
// box of its header comments (the trailer's for "(atend)"), when they give
// a readable one. Nothing, with the reason in *error, when the bytes hold
// no PostScript.
struct PostScriptHeader {
    QByteArray postScript;
    std::optional<PostScriptBoundingBox> boundingBox;
};
std::optional<PostScriptHeader> readPostScriptHeader(const ImageBytes &bytes, QString *error);

class EPSImageRep final : public ImageRep {
public:
    // The PostScript text (without any DOS EPS header or preview), and its
    // bounding box in points: the header's, else the one Ghostscript
    // measures. Empty with a reason when the bytes are not usable PostScript.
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
