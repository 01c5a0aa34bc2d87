/*
 * Opens pictures as compact bitmaps and runs tool engines without a pane. Both ways of opening
 * meet in the overload that takes a decoded picture, which renders vector pictures before
 * converting them. The two engine functions make the calls a pane would make, in a fixed order:
 * activation, values, parametersChanged, then the commit or the export, and last the deactivation
 * that lets go of the bitmaps.
 */
#include "HeadlessEdit.h"

#include "BitmapImageRep.h"
#include "CompactBitmap.h"
#include "EPSImageRep.h"
#include "ImageImport.h"
#include "Module.h"
#include "ModuleHost.h"
#include "ToolDescription.h"

std::unique_ptr<ImageRep> rasterForEditing(std::unique_ptr<ImageRep> rep, QString *error)
{
    // A null picture also goes back as it came, so the caller must test the result.
    if (!rep || rep->asBitmap())
        return rep;
    const auto *eps = dynamic_cast<const EPSImageRep *>(rep.get());
    if (!eps)
        return rep;
    return eps->render(error);
}

OpenedImage openForEditing(const QString &path) { return openForEditing(imageRepWithContentsOfFile(path)); }

OpenedImage openForEditing(DecodeResult decoded)
{
    OpenedImage opened;
    if (!decoded) {
        opened.error = decoded.error;
        return opened;
    }
    // A picture without a size is left to the conversion, which refuses it.
    const Size size = decoded.rep->size();
    // The size was read first because the picture is moved away here. On a failed rendering
    // opened.error already holds the reason.
    std::unique_ptr<ImageRep> raster = size.width > 0 && size.height > 0
        ? rasterForEditing(std::move(decoded.rep), &opened.error)
        : std::move(decoded.rep);
    if (!raster)
        return opened;
    opened.bitmap = compactBitmapForRepresentation(std::move(raster), &opened.error);
    if (!opened.bitmap)
        return opened;
    // The error text is kept only for a failure, so whatever the steps above wrote there is
    // dropped.
    opened.error.clear();
    opened.metadata = std::move(decoded.metadata);
    opened.compression = opened.bitmap->compression();
    opened.factor = opened.bitmap->factor();
    return opened;
}

bool runTool(const ToolDescription &tool, const PropertyList *record, const ToolFieldTexts &fields,
             const std::shared_ptr<CompactBitmap> &bitmap, QString *error)
{
    BitmapOnlyHost host(bitmap);
    const std::unique_ptr<Module> engine = tool.make(host);
    engine->inspectorDidChangeTo(nullptr, nullptr);
    // Refusal comes before commit, so no pixel has been touched.
    if (record && !engine->takeActionRecord(*record, error))
        return false;
    // The texts as they were typed (a record keeps only so many decimals);
    // a record alone has had its values taken already.
    for (const auto &[row, text] : fields)
        engine->setFieldText(row, text);
    // setFieldText only stores a text; tables built from the fields follow here, before commit
    // uses them.
    if (!record || !fields.isEmpty())
        engine->parametersChanged(nullptr);
    engine->commit(nullptr);
    engine->inspectorWillEnd(nullptr, nullptr);
    return true;
}

QString toolRecordText(const ToolDescription &tool, const ToolFieldTexts &fields)
{
    BitmapOnlyHost host;
    const std::unique_ptr<Module> engine = tool.make(host);
    // As the pane: the tool shows its defaults, then takes the typed values.
    engine->inspectorDidChangeTo(nullptr, nullptr);
    // Resetting after typing would wipe the typed texts, so it comes first.
    engine->resetInspector();
    for (const auto &[row, text] : fields)
        engine->setFieldText(row, text);
    engine->parametersChanged(nullptr);
    const QString text = engine->quillaryActionRepresentation();
    engine->inspectorWillEnd(nullptr, nullptr);
    return text;
}
