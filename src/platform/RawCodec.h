#pragma once
// Camera raw files (DNG, CR2, NEF, ARW, ORF, RW2, RAF, CR3, ...) developed
// through LibRaw at 16 bits a sample, with fixed settings: the camera's
// as-shot white balance, sRGB primaries with LibRaw's default output curve,
// no automatic brightening, LibRaw's default demosaic, and the camera's
// orientation applied, so that a file develops to what LibRaw's own
// `dcraw_emu -w -W -6` makes of it.
//
// A TIFF-structured file is a raw only when its tags say so (a DNG
// version, a colour-filter-array directory, a CR2 signature): ordinary TIFF
// files go on to the TIFF reader. The other raws are recognised by their
// first bytes and taken only when LibRaw identifies them.

struct ImageReader;

const ImageReader &rawReader();
