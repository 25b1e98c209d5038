#pragma once
// The steps with which every FX2 model's factory opens its instrument, each failing with the error
// text the device list shows for it.
#include "base/objectref.h"
#include "usb/eepromblock.h"
#include "usb/fx2.h"
#include "usb/usbio.h"
#include "usb/usbproductinfo.h"

namespace Marlix {

// The controller on the transport (after the CPU reset it makes), its firmware checked against the
// product's required version.
ObjectRef<FX2> openFx2Controller(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport);

// The product's first FPGA image, or "FPGA configuration"; the FX3 models load theirs so too.
void loadFirstFpgaImage(AbstractFX& controller, const ProductInfo& product);

// The EEPROM's record tree, or "Eeprom read".
ObjectRef<EepromIFF> readCheckedEepromIff(FX2& controller);

// The event pipe on, or "Event pipe enable".
void enableEvents(FX2& controller);

}  // namespace Marlix
