#pragma once
// Swatch files, a made-up grey format: "SWCH", the width and height as
// 16-bit little-endian numbers, then one byte a pixel, row by row.

struct ImageReader;

const ImageReader &swatchReader();
