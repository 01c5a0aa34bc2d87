#pragma once
// Which clipboard types the program can turn into a given clipboard type.

#include <QString>
#include <QStringList>

// The clipboard (MIME) types whose data the program can turn into data of
// `type`, `type` itself among them. For the types a picture is copied as
// ("image/tiff" and "image/png") that is every type the image decoders read
// from the clipboard; for any other type the list is empty.
QStringList typesConvertableTo(const QString &type);
