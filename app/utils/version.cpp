#include "utils/version.h"
