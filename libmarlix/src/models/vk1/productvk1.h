#pragma once
// The VK1's product entry.
#include "usb/usbproductinfo.h"

namespace Marlix {

const ProductInfo& productVK1();

}  // namespace Marlix
