/*
 * Works out from the encoder's abilities and the bitmap's opacity whether a save needs consent,
 * and words the question and the note shown afterwards. Both texts start from the encoder found
 * for the type; a type without one gets neither, and its save goes on unasked.
 */
#include "SaveQuestions.h"

#include "CompactBitmap.h"
#include "EncoderCatalog.h"

#include <QCoreApplication>

std::optional<SaveQuestion> flattenQuestion(const CompactBitmap &bitmap, ExportType type)
{
    const Encoder *encoder = encoderFor(type);
    if (!encoder || encoder->carries.alpha || bitmap.isOpaque())
        return std::nullopt;
    SaveQuestion question;
    question.title = QCoreApplication::translate("SaveQuestions", "Save Image");
    question.text = QCoreApplication::translate("SaveQuestions", "Flatten onto white?");
    question.informative =
        QCoreApplication::translate("SaveQuestions", "%1 has no transparency: transparent areas become white.")
            .arg(QLatin1String(encoder->formatName));
    question.buttons = {QCoreApplication::translate("SaveQuestions", "Flatten"),
                        QCoreApplication::translate("SaveQuestions", "Cancel")};
    // Flattening cannot be undone in the file: the safe answer is the easy one.
    question.cancelButton = 1;
    return question;
}

bool mayGoOnSaving(const CompactBitmap &bitmap, ExportType type, const SaveQuestionAsker &ask)
{
    const std::optional<SaveQuestion> question = flattenQuestion(bitmap, type);
    // ask is not called when there is no question. Only index 0 goes on, so 1 (Cancel) and -1 (box
    // closed) both stop.
    return !question || ask(*question) == 0;
}

QString savedQualityNote(ExportType type, int quality)
{
    const Encoder *encoder = encoderFor(type);
    if (!encoder || !encoder->options.quality)
        return {};
    // The number shown is taken from the encoder's settings for this quality, not straight from
    // the argument.
    return QCoreApplication::translate("SaveQuestions", "Saved at JPEG quality %1")
        .arg(encoder->settingsFor(quality).quality);
}
