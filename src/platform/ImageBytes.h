#pragma once
// A read-only run of bytes holding an image file, with whatever keeps it
// alive (a private copy of a file, a QByteArray). Decoders may hand out
// bitmaps that point straight into these bytes; they then share the owner.
// Files are read into one through an ImageSource.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

struct ImageBytes {
    const uint8_t *data = nullptr;
    size_t size = 0;
    std::shared_ptr<const void> owner;
    // The bytes are a private copy of the file: a decoder may hand out
    // writable bitmaps that point into them, and writes never reach the file.
    bool privatelyWritable = false;

    static ImageBytes fromByteArray(const QByteArray &bytes);

    bool empty() const { return size == 0; }
    QByteArray toByteArray() const; // deep copy
};
