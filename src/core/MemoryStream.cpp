/*
 * Appends pieces to a text in memory, refusing whole any that would pass the limit.
 */
#include "core/MemoryStream.h"

void TMemoryStream::Write(const char* data, std::size_t size) {
  // `size` added to the length could overflow; this difference cannot wrap, as text_ never
  // outgrows limit_.
  if (size > limit_ - text_.size())
    throw EBodyTooLarge("body longer than " + std::to_string(limit_) + " bytes");
  text_.append(data, size);
}
