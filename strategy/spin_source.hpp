// The spins of one call: `Oddsmill.spin_wheel()`, with both names looked up
// as at every spin, and a checkpoint every 256 spins for Ctrl+C and for the
// host's other threads (a spin source written in C gives neither a chance).
#pragma once

#include "../common/pyref.hpp"

#include <cstdint>

namespace quindle::simulation {

class SpinSource {
public:
    explicit SpinSource(PyObject* module) : module_(module) {}

    // The next spin, from whatever `Oddsmill.spin_wheel` is at this moment.
    pyx::Ref draw() {
        if ((++spins_ & checkpoint_mask) == 0) checkpoint();
        if (!cache_is_current()) look_up();
        return pyx::Ref::checked(PyObject_CallNoArgs(spin_wheel_.get()));
    }

private:
    static constexpr unsigned checkpoint_mask = 255;

    static void checkpoint();
    bool cache_is_current() const;
    void look_up();

    PyObject* module_;
    unsigned spins_ = 0;
    // The two look-ups of the last spin; reused only while the runtime reports
    // no change to the module's dictionary or to Oddsmill's (dict watchers).
    pyx::Ref oddsmill_;
    pyx::Ref spin_wheel_;
    bool cached_ = false;
    std::uint64_t cached_at_ = 0;
};

}  // namespace quindle::simulation
