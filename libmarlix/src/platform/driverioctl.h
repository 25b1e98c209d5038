#pragma once
// The kernel driver's request codes and event bytes: the contract between the library and whatever
// driver stands behind the port. Layouts of the records are given where they are built and read.
#include <cstdint>

namespace Marlix {

inline constexpr uint32_t IOCTL_USBIO_GET_DRIVER_INFO = 0x222000;
inline constexpr uint32_t IOCTL_USBIO_FX2_COMMAND = 0x222004;
inline constexpr uint32_t IOCTL_USBIO_BULK_READ = 0x222008;
inline constexpr uint32_t IOCTL_USBIO_BULK_READ_DIRECT = 0x22200A;
inline constexpr uint32_t IOCTL_USBIO_BULK_WRITE = 0x22200C;
inline constexpr uint32_t IOCTL_USBIO_BULK_WRITE_DIRECT = 0x22200D;
inline constexpr uint32_t IOCTL_USBIO_FX2_DATA_READ = 0x222010;
inline constexpr uint32_t IOCTL_USBIO_FX2_DATA_READ_DIRECT = 0x222012;
inline constexpr uint32_t IOCTL_USBIO_FX2_DATA_WRITE = 0x222014;
inline constexpr uint32_t IOCTL_USBIO_FX2_DATA_WRITE_DIRECT = 0x222015;
inline constexpr uint32_t IOCTL_USBIO_START_STREAM_BUFFER = 0x222018;
inline constexpr uint32_t IOCTL_USBIO_STOP_STREAM_BUFFER = 0x22201C;
inline constexpr uint32_t IOCTL_USBIO_READ_DRIVER_STATE = 0x222020;
inline constexpr uint32_t IOCTL_USBIO_LOCK_STREAM_BLOCK = 0x222024;
inline constexpr uint32_t IOCTL_USBIO_RELEASE_STREAM_BLOCK = 0x222028;
inline constexpr uint32_t IOCTL_USBIO_READ_EVENTS = 0x22202C;
inline constexpr uint32_t IOCTL_USBIO_SET_EVENT = 0x222030;
inline constexpr uint32_t IOCTL_USBIO_CONTROL_TRANSFER = 0x222040;
inline constexpr uint32_t IOCTL_USBIO_START_EVENT_PIPE = 0x222044;
inline constexpr uint32_t IOCTL_USBIO_STOP_EVENT_PIPE = 0x222048;

// The most one buffered request carries, and the most event bytes one read hands out.
inline constexpr uint32_t kBufferedTransferMax = 65536;
inline constexpr uint32_t kEventReadMax = 1024;

inline constexpr uint32_t kDriverInformationSize = 36;
inline constexpr uint32_t kControlTransferHeaderSize = 12;
inline constexpr uint32_t kStreamBufferSetupSize = 10;
inline constexpr uint32_t kEventRegistrationSize = 6;
inline constexpr uint32_t kStreamBlockReplySize = 10;
inline constexpr uint32_t kDriverStateSize = 12;

inline constexpr uint8_t IO_EVENT_DATA_READY = 4;
inline constexpr uint8_t IO_EVENT_DATA_OVERFLOW = 5;
inline constexpr uint8_t IO_EVENT_TRIGGERED = 6;
inline constexpr uint8_t IO_EVENT_BURST_COMPLETED = 7;

}  // namespace Marlix
