/*
 * Defines the program-wide service flag, which is off at start.
 */
#include "core/base/servicemode.h"

bool ServiceMode = false;
