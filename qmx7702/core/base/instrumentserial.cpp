/*
 * Gives the shared serial text its one definition, initially empty.
 */
#include "core/base/instrumentserial.h"

std::string InstrumentSerial;
