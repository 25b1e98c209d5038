// The test build's library reaches the fake device source; built at load time, so the instruments
// setting is read before the program can call in.
#include "fakedevicesource.h"

namespace {
Marlix::Fakes::FakeDeviceSource source;
}

namespace Marlix::Api {

DeviceSource& deviceSource() {
    return source;
}

}  // namespace Marlix::Api
