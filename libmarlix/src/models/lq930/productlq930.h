#pragma once
// The LQ930's product entry.
#include "usb/usbproductinfo.h"

namespace Marlix {

const ProductInfo& productLQ930();

}  // namespace Marlix
