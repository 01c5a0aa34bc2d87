/*
 * Forwards bytes and the end call unchanged to the successor, if any.
 */
#include "QLNullEncodeFilter.h"

void QLNullEncodeFilter::processBytes(const uint8_t *bytes, int32_t count) { passOn(bytes, count); }

void QLNullEncodeFilter::endOfStream() { endSuccessor(); }
