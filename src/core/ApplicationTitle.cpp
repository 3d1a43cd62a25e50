#include "core/ApplicationTitle.h"

const char* const ApplicationTitle = "自动升级";
