// One owner for buffers taken with malloc: a reader holds the picture it allocates in it, so that
// an early return or an exception frees it, and releases it to the caller on success.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

using MallocBytes = std::unique_ptr<std::uint8_t, FreeDeleter>;
