#include "core/systemdata.h"

std::unique_ptr<TSystemData> SystemData;
