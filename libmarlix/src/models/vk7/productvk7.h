#pragma once
// The VK7's product entry.
#include "usb/usbproductinfo.h"

namespace Marlix {

const ProductInfo& productVK7();

}  // namespace Marlix
