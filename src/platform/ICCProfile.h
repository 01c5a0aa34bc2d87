#pragma once
// Checks and reads an embedded ICC profile's own structure.

#include <QByteArray>
#include <QString>

// Whether Little CMS opens the profile and its header and tag table lie
// within the length its header states; what is wrong in `reason` when not.
// readImageMetadata drops a profile that is not.
bool iccProfileIsSound(const QByteArray &icc, QString *reason = nullptr);

// The profile's own description ('desc' or 'mluc' tag); empty when there is
// none.
QString iccProfileDescription(const QByteArray &icc);
