// Draw from the operating system's random device, directly and through a
// standard distribution, and handle a device that cannot be opened.
#include <vantle/random.hpp>
#include <vantle/system/system_error.hpp>

#include <cstdio>
#include <random>

int main() {
    vantle::random::random_device rd;  // reads /dev/urandom
    std::uniform_int_distribution<int> die(1, 6);
    std::printf("raw: %08x, dice:", static_cast<unsigned>(rd()));
    for (int i = 0; i < 5; ++i)
        std::printf(" %d", die(rd));
    std::printf("\n");

    // Seed a fast generator once from the device.
    std::mt19937 fast(rd());
    std::printf("seeded generator: %u\n", static_cast<unsigned>(fast()));

    try {
        vantle::random::random_device missing("/nonexistent/random");
    } catch (const vantle::system::system_error& e) {
        std::printf("as expected: %s\n", e.what());
    }
    return 0;
}
