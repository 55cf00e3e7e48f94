// Cost of formatting byte counts as the tree browser does for every visible row.
// Prints key: value lines.
#include "format/SizeFormatter.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

int main()
{
    std::mt19937_64 random(1);
    std::vector<int64_t> sizes(1'000'000);
    for (int64_t &s : sizes)
        s = int64_t(random() >> (random() % 60));  // spread over every unit

    const mt::SizeFormatter &shared = mt::sharedSizeFormatter();
    qsizetype checksum = 0;
    for (int round = 0; round < 2; ++round) {  // the first round warms up
        const auto start = std::chrono::steady_clock::now();
        for (int64_t s : sizes)
            checksum += shared.string(s).size();
        const auto mid = std::chrono::steady_clock::now();
        for (int64_t s : sizes)
            checksum += mt::formatBytes(s).size();
        const auto end = std::chrono::steady_clock::now();
        if (round == 1) {
            const double n = double(sizes.size());
            std::printf("shared_formatter_ns_per_call: %.1f\n",
                        std::chrono::duration<double, std::nano>(mid - start).count() / n);
            std::printf("format_bytes_ns_per_call: %.1f\n",
                        std::chrono::duration<double, std::nano>(end - mid).count() / n);
        }
    }
    std::printf("checksum: %lld\n", static_cast<long long>(checksum));
    return 0;
}
