// Discovery's reading of a device interface path: the product id comes from the first "usb" on, in
// any letter case. A path it accepts carries the pattern's start and the id after a "&pid_"; a path
// in the driver's own form gives exactly the digits it carries.
#include <cstdlib>
#include <string>

#include "discovery/usbdiscovery.h"
#include "support/fuzzsupport.h"

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string withCase(std::string text, bool upper) {
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::size_t hexRun(const std::string& text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && isHexDigit(text[end]))
        ++end;
    return end - from;
}

const std::string kStart = "usb#vid_";
const std::string kProduct = "&pid_";

// "usb#vid_<hex>&pid_<1 to 4 hex>" ending the text or followed by '#', as the driver writes it.
bool driverForm(const std::string& seen, uint16_t& productId) {
    if (seen.compare(0, kStart.size(), kStart) != 0)
        return false;
    const std::size_t vendorDigits = hexRun(seen, kStart.size());
    const std::size_t product = kStart.size() + vendorDigits;
    if (vendorDigits == 0 || seen.compare(product, kProduct.size(), kProduct) != 0)
        return false;
    const std::size_t digitsAt = product + kProduct.size();
    const std::size_t digits = hexRun(seen, digitsAt);
    const std::size_t end = digitsAt + digits;
    if (digits == 0 || digits > 4 || (end < seen.size() && seen[end] != '#'))
        return false;
    productId = static_cast<uint16_t>(std::stoul(seen.substr(digitsAt, digits), nullptr, 16));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path(reinterpret_cast<const char*>(data), size);
    uint16_t productId = 0;
    const bool read = Marlix::usbProductIdOfPath(path, productId);

    for (const bool upper : {false, true}) {
        uint16_t again = 0;
        const bool readAgain = Marlix::usbProductIdOfPath(withCase(path, upper), again);
        Fuzz::Require(readAgain == read && again == (read ? productId : 0), "letter case changes nothing");
    }

    // The scan sees the text from the first "usb" to the next NUL.
    const std::string lowered = withCase(path, false);
    const std::size_t at = lowered.find("usb");
    const std::string seen = at == std::string::npos ? std::string() : std::string(lowered.c_str() + at);
    if (read) {
        Fuzz::Require(seen.compare(0, kStart.size(), kStart) == 0, "an accepted path starts the pattern at its first usb");
        bool found = false;
        for (std::size_t product = seen.find(kProduct, kStart.size()); product != std::string::npos && !found;
             product = seen.find(kProduct, product + 1)) {
            const auto number = std::strtoul(seen.c_str() + product + kProduct.size(), nullptr, 16);
            found = static_cast<uint16_t>(number) == productId;
        }
        Fuzz::Require(found, "the product id read is the number after a &pid_");
    }
    uint16_t expected = 0;
    if (driverForm(seen, expected))
        Fuzz::Require(read && productId == expected, "a path in the driver's form gives its product id");
    return 0;
}
