#include "photo/search/search_threads.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include "photo/remap/least_cost_path.hpp"

namespace lumacoil::photo {

namespace {

// The memory the tries running at once may take: the remap's way back (a byte per colour it
// weighs at each pixel, at most kMostColoursWeighed) and kTryBytesPerPixel more; a try waits
// until what is running leaves room for it, so that a search of 256 colours on a machine of
// many cores stays within its budget. It lets a round of SSIM-aware tries (up to 20 of
// 64,000 pixels) run at once, as there are cores for them: their rounds are what the search
// waits for. (docs/benchmarks.md has the peak it gives.)
constexpr std::size_t kRemapMemoryBudget = std::size_t{256} << 20;
// What a try takes per pixel besides that: the SSIM-aware remap's sums and bounds, the scores.
constexpr std::size_t kTryBytesPerPixel = 160;

class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t total) : left_(total), total_(total) {}
    void take(std::size_t bytes) {
        bytes = std::min(bytes, total_);
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] { return left_ >= bytes; });
        left_ -= bytes;
    }
    void give(std::size_t bytes) {
        {
            const std::lock_guard lock(mutex_);
            left_ += std::min(bytes, total_);
        }
        freed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t left_;
    std::size_t total_;
};

// The order a round's tries are taken in: first those that make a palette, the most colours
// (the longest) first; then those whose palette is made, the SSIM-aware ones (several cheapest
// remaps' time each) first, so that the cheap ones fill the threads left over instead of keeping
// a long one waiting for a thread at the end; last those that wait for a palette made in this
// round, the fewest colours (the soonest made) first, so that no thread waits on a long
// palette while another's tries could run.
std::vector<std::size_t> runOrder(const std::vector<Try>& tries, PaletteStore& palettes) {
    enum Rank { kMakesPalette, kSsimAware, kCheap, kWaitsForPalette };
    std::vector<Rank> ranks(tries.size());
    for (std::size_t i = 0; i < tries.size(); ++i) {
        const Try& attempt = tries[i];
        const bool first = std::none_of(tries.begin(), tries.begin() + std::ptrdiff_t(i),
                                        [&](const Try& earlier) { return earlier.colours == attempt.colours; });
        if (palettes.holds(attempt.colours)) {
            ranks[i] = std::holds_alternative<SsimAwareRemap>(attempt.remap) ? kSsimAware : kCheap;
        } else {
            ranks[i] = first ? kMakesPalette : kWaitsForPalette;
        }
    }
    std::vector<std::size_t> order(tries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (ranks[a] != ranks[b]) return ranks[a] < ranks[b];
        if (ranks[a] == kMakesPalette) return tries[a].colours > tries[b].colours;
        if (ranks[a] == kWaitsForPalette) return tries[a].colours < tries[b].colours;
        return false;
    });
    return order;
}

}  // namespace

std::vector<TryResult> runRound(const Frame& frame, const std::vector<Try>& tries, PaletteStore& palettes,
                                unsigned threads) {
    std::vector<TryResult> results(tries.size());
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    MemoryBudget budget(kRemapMemoryBudget);
    const std::vector<std::size_t> order = runOrder(tries, palettes);
    auto work = [&] {
        for (std::size_t k = next++; k < tries.size(); k = next++) {
            const std::size_t i = order[k];
            const std::size_t weighed = std::min<std::size_t>(std::size_t(std::max(tries[i].colours, 0)), kMostColoursWeighed);
            const std::size_t needs = frame.pixelCount() * (weighed + kTryBytesPerPixel);
            budget.take(needs);
            try {
                results[i] = runTry(frame, tries[i], palettes);
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
                next = tries.size();
            }
            budget.give(needs);
        }
    };
    const std::size_t helpers = std::min<std::size_t>(threads, tries.size()) - 1;
    std::vector<std::thread> running;
    try {
        for (std::size_t k = 0; k < helpers; ++k) running.emplace_back(work);
    } catch (const std::system_error&) {
        // No thread to spare: those started and this one do the work.
    }
    work();
    for (std::thread& t : running) t.join();
    if (failure) std::rethrow_exception(failure);
    return results;
}

}  // namespace lumacoil::photo
