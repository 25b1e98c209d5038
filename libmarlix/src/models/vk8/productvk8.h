#pragma once
// The VK8's product entries.
#include "usb/usbproductinfo.h"

namespace Marlix {

const ProductInfo& productVK8D();
const ProductInfo& productNTR304104D();
const ProductInfo& productNTR302104D();

}  // namespace Marlix
