#pragma once
// The flag a form sets while it fills its own controls; change handlers do nothing while it is set.
// Nested fills keep it set until the outermost one ends.
class TUpdatingFlag {
  public:
    // Sets the flag and returns its previous value.
    bool Begin() {
        const bool previous = set_;
        set_ = true;
        return previous;
    }
    // Clears the flag only when it was clear before the matching Begin.
    void End(bool previous) {
        if (!previous)
            set_ = false;
    }
    bool IsSet() const { return set_; }

  private:
    bool set_ = false;
};
