/*
 * Defines the one shared SystemData pointer, which stays empty until its owner fills it.
 */
#include "core/document/systemdata.h"

std::unique_ptr<TSystemData> SystemData;
