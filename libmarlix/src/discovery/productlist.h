#pragma once
// The products the library knows, searched in order by the USB product id of a device path.
#include <array>
#include <cstdint>
#include <span>

#include "usb/usbproductinfo.h"

namespace Marlix {

inline constexpr std::size_t kProductCount = 9;

using ProductTable = std::span<const ProductInfo>;

const std::array<ProductInfo, kProductCount>& productTable();

// The first entry of the USB product id; null when none has it.
const ProductInfo* findProduct(ProductTable table, uint16_t usbProductId);

}  // namespace Marlix
