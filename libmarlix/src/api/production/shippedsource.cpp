// The shipped library finds the products of its own table.
#include "api/production/usbdevicesource.h"

namespace Marlix::Api {

DeviceSource& deviceSource() {
    static UsbDeviceSource source{ProductTable(productTable())};
    return source;
}

}  // namespace Marlix::Api
