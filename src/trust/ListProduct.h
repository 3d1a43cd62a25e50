#pragma once
// Which product an update list is for. A vendor's one key may sign the lists of several
// products, so a valid signature alone does not say that a list is meant for this
// installation: its [INFO] PRODUCT must be the product that Config.ini names.
#include <string>

// Why a list whose [INFO] PRODUCT is `listed` (empty when it names none) is not for the
// installation of product `installed`, or empty when it is. An installation that names no
// product takes any list. A signed list must name the installation's product; an unsigned list
// that names none is taken, as lists were before they named products, since it proves nothing
// either way.
std::string ProductMismatch(const std::string& installed, const std::string& listed,
                            bool signedList);
