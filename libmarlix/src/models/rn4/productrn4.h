#pragma once
// The RN4's product entry.
#include "usb/usbproductinfo.h"

namespace Marlix {

const ProductInfo& productRN4();

}  // namespace Marlix
