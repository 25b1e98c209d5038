#include "core/servicemode.h"

bool ServiceMode = false;
