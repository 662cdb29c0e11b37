/*
 * Lets a caller read, interpolate and run a remap method without knowing which kind the variant
 * holds. A kind has at most one number to step, a tolerance or a byte price, and the helpers treat
 * both alike. The last branch of each visit takes the kinds not named before it, so a new kind
 * lands there unless it gets its own.
 */
#include "photo/remap/run_aware_remap.hpp"

#include <type_traits>
#include <utility>

namespace lumacoil::photo {

double settingOf(const RemapMethod& method) {
    return std::visit([](const auto& m) {
        using Method = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<Method, GreedyRemap>) {
            return m.tolerance;
        } else if constexpr (std::is_same_v<Method, QuantizerRemap>) {
            return 0.0;
        } else {
            return m.bytePrice;
        }
    }, method);
}

// The result keeps low's kind and other fields; high gives only its number. From 2 to 6 at a share
// of 0.25 the setting is 2 + 4 x 0.25 = 3, and a share outside 0 to 1 extrapolates.
RemapMethod methodBetween(const RemapMethod& low, const RemapMethod& high, double share) {
    const double setting = settingOf(low) + (settingOf(high) - settingOf(low)) * share;
    // The return type is spelled out because each kind would otherwise return its own type, which
    // std::visit rejects.
    return std::visit([setting](auto m) -> RemapMethod {
        if constexpr (std::is_same_v<decltype(m), GreedyRemap>) {
            m.tolerance = setting;
        } else if constexpr (std::is_same_v<decltype(m), QuantizerRemap>) {
            static_cast<void>(setting);  // nothing to step through
        } else {
            m.bytePrice = setting;
        }
        return m;
    }, low);
}

std::vector<RemapMethod> plainMethodsAt(std::span<const double> settings, double dither) {
    std::vector<RemapMethod> methods;
    for (const double setting : settings) {
        if (dither == 0) {
            methods.emplace_back(CheapestRemap{.bytePrice = setting});
        } else {
            methods.emplace_back(GreedyRemap{.tolerance = setting, .dither = dither});
        }
    }
    return methods;
}

Remapped remapFrame(const Frame& frame, const DacPalette& palette, const RemapMethod& method,
                    const NearestColours& nearest) {
    return std::visit([&](const auto& m) {
        using Method = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<Method, CheapestRemap>) {
            return Remapped{.palette = palette, .indices = cheapestRemap(frame, palette, m, nearest)};
        } else if constexpr (std::is_same_v<Method, GreedyRemap>) {
            return Remapped{.palette = palette, .indices = greedyRemap(frame, palette, m, nearest)};
        } else if constexpr (std::is_same_v<Method, SsimAwareRemap>) {
            return ssimAwareRemap(frame, palette, m, nearest);
        } else {
            // The quantizer brings its own palette and ignores the one passed in, so the indices
            // only make sense against the returned palette.
            QuantizedFrame made = quantizerRemap(frame, m);
            return Remapped{.palette = std::move(made.palette), .indices = std::move(made.indices)};
        }
    }, method);
}

Remapped remapFrame(const Frame& frame, const DacPalette& palette, const RemapMethod& method) {
    return remapFrame(frame, palette, method, nearestColours(frame, palette));
}
}  // namespace lumacoil::photo
