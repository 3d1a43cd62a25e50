/*
 * Compares product names exactly, case included, and words the refusal by whether the list names
 * another product or none.
 */
#include "trust/ListProduct.h"

std::string ProductMismatch(const std::string& installed, const std::string& listed,
                            bool signedList) {
  if (installed.empty() || listed == installed) return {};
  if (!listed.empty())
    return "the list is for product \"" + listed + "\", this installation is \"" + installed +
           "\" ([UPDATE] PRODUCT of Config.ini)";
  // From here on the list names no product.
  if (!signedList) return {};
  return "the list names no product, but this installation is \"" + installed +
         "\" and takes only a signed list whose [INFO] PRODUCT names it";
}
