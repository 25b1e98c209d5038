#pragma once
// The VK2's product entries.
#include "usb/usbproductinfo.h"

namespace Marlix {

const ProductInfo& productVK2();
const ProductInfo& productVK2D();

}  // namespace Marlix
