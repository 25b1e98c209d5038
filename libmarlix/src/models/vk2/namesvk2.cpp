/*
 * Picks display names from the product and vendor ids, a suffix from the top sample frequency, and
 * reads the FPGA version through the controller; the vendor id is tested first, so OEM names
 * ignore shortName apart from the D.
 */
#include "models/vk2/namesvk2.h"

namespace Marlix {
namespace {

constexpr std::uint32_t kOemVendorId = 1;
constexpr std::uint16_t kVersionRegister = 10;

}  // namespace

std::string nameVK2(std::uint32_t productId, std::uint32_t vendorId, bool shortName) {
    const bool differential = productId == kProductIdVK2D;
    if (vendorId == kOemVendorId)
        return differential ? "NTR2104D" : "NTR2104";
    if (differential)
        return shortName ? "VK2D" : "Corvane VK2 DIFF";
    return shortName ? "VK2" : "Corvane VK2";
}

std::string nameSuffixVK2(std::uint32_t vendorId, double maxSampleFrequency) {
    if (vendorId == kOemVendorId)
        return "";
    // Compared exactly: these whole numbers fit a double without rounding, so 49.9e6 gets no
    // suffix.
    if (maxSampleFrequency == 50e6)
        return "-50";
    if (maxSampleFrequency == 25e6)
        return "-25";
    if (maxSampleFrequency == 10e6)
        return "-10";
    if (maxSampleFrequency == 5e6)
        return "-5";
    return "";
}

std::uint32_t readFpgaVersionVK2(AbstractFX& controller) {
    std::uint16_t version = 0;
    return controller.readFpga16(kVersionRegister, &version) ? version : 0;
}

}  // namespace Marlix
