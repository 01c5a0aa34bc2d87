#pragma once
// A read-only run of bytes holding an image file, with whatever keeps it
// alive (a private copy of a file, a QByteArray). Decoders may hand out
// bitmaps that point straight into these bytes; they then share the owner.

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
    // Reads the whole file into a private copy (not a mapping, so that the
    // file changing or shrinking later cannot touch what was read). On
    // failure the result is empty and *error (when given) says why.
    static ImageBytes mapFile(const QString &path, QString *error = nullptr);
    // Opens a regular, non-empty file for reading without blocking on a
    // named pipe: the descriptor (the caller closes it) and its size, or -1
    // with the reason in *error, the same reasons mapFile gives.
    static int openFile(const QString &path, size_t *size, QString *error = nullptr);
    // The `size` bytes of an open file in a private copy, except the range
    // [skipStart, skipEnd), which is left as zeros and takes no memory
    // until it is written. Empty with the reason on failure.
    static ImageBytes readFileExcept(int fd, size_t size, size_t skipStart, size_t skipEnd, QString *error = nullptr);

    bool empty() const { return size == 0; }
    QByteArray toByteArray() const; // deep copy
};
