#pragma once
// What the VK1 oscilloscope tells after it loaded another FPGA image: the instrument's generator
// lives in the same FPGA and must program its settings into the new image.
#include "base/refcountobject.h"

namespace Marlix {

class FpgaReloadFollowerVK1 : public virtual AbstractRefCountObject {
  public:
    virtual void restoreAfterFpgaLoad() = 0;

  protected:
    ~FpgaReloadFollowerVK1() override = default;
};

}  // namespace Marlix
