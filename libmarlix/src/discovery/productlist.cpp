#include "discovery/productlist.h"

#include "models/lq930/productlq930.h"
#include "models/rn4/productrn4.h"
#include "models/vk1/productvk1.h"
#include "models/vk2/productvk2.h"
#include "models/vk7/productvk7.h"
#include "models/vk8/productvk8.h"

namespace Marlix {

const std::array<ProductInfo, kProductCount>& productTable() {
    // A model adds its entry here, one line each; the first entry of a USB product id wins.
    // clang-format off
    static const std::array<ProductInfo, kProductCount> products{
        productRN4(),
        productVK1(),
        productVK2(),
        productVK2D(),
        productVK7(),
        productVK8D(),
        productLQ930(),
        productNTR304104D(),
        productNTR302104D(),
    };
    // clang-format on
    return products;
}

const ProductInfo* findProduct(ProductTable table, uint16_t usbProductId) {
    for (const ProductInfo& product : table) {
        if (product.usb != nullptr && product.usb->usbProductId == usbProductId)
            return &product;
    }
    return nullptr;
}

}  // namespace Marlix
