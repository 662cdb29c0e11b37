/*
 * Turns one try into a measured candidate and keeps what the tries of a frame share. The try's
 * picture is remapped, then adjusted for its blocks and bars, and both its size and its quality
 * are taken from those final indices. Palettes and leads sit in maps of shared futures, which are
 * touched under the store's one mutex while the making itself runs without it. References handed
 * out point into the store, so it must outlive their use.
 */
#include "photo/search/search_tries.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

#include "photo/output/viewer_program.hpp"
#include "photo/remap/background_bars.hpp"
#include "photo/remap/whole_blocks.hpp"

namespace lumacoil::photo {

// Each value is made by the first try that asks for it, outside the lock, so that other
// values are made meanwhile; a failure reaches every try that waits for it.
template <typename Key, typename Value, typename Make>
const Value& PaletteStore::madeOnce(std::map<Key, std::shared_future<std::shared_ptr<const Value>>>& made,
                                    const Key& key, Make make) {
    std::promise<std::shared_ptr<const Value>> making;
    std::shared_future<std::shared_ptr<const Value>> value;
    bool mine = false;
    {
        const std::lock_guard lock(mutex_);
        auto found = made.find(key);
        if (found == made.end()) {
            found = made.emplace(key, making.get_future().share()).first;
            mine = true;
        }
        value = found->second;
    }
    if (mine) {
        try {
            making.set_value(std::make_shared<const Value>(make()));
        } catch (...) {
            // The failure stays in the map under its key, so a later request throws the same
            // exception instead of making the value again.
            making.set_exception(std::current_exception());
        }
    }
    // Waits if another thread is still making the value. The local future ends here, but the map's
    // copy shares its state and entries are not erased, so the reference stays good while the
    // store lives.
    return *value.get();
}

bool PaletteStore::holds(int colours) {
    const std::lock_guard lock(mutex_);
    return entries_.contains(colours);
}

namespace {

template <typename Key, typename Value>
void keepMade(std::map<Key, std::shared_future<std::shared_ptr<const Value>>>& made, const Key& key, Value value) {
    // The caller holds the lock. What is already there stays, even if still being made, since
    // tries may hold references to it.
    if (made.contains(key)) return;
    std::promise<std::shared_ptr<const Value>> ready;
    ready.set_value(std::make_shared<const Value>(std::move(value)));
    made.emplace(key, ready.get_future().share());
}

}  // namespace

void PaletteStore::give(int colours, Entry entry) {
    const std::lock_guard lock(mutex_);
    keepMade(entries_, colours, std::move(entry));
}

PaletteStore::LeadKey PaletteStore::leadKeyOf(int colours, const SsimAwareRemap& method) {
    // Byte prices 3 and 5 with a lead price of 2 both give 2 here and share one lead; without a
    // lead price they give 3 and 5, and two leads are made.
    return {colours, method.rounds, method.colourGuard, method.colourFirst, method.leadPrice.value_or(method.bytePrice)};
}

bool PaletteStore::holdsLead(const LeadKey& key) {
    const std::lock_guard lock(mutex_);
    return leads_.contains(key);
}

void PaletteStore::giveLead(const LeadKey& key, SsimAwareLead lead) {
    const std::lock_guard lock(mutex_);
    keepMade(leads_, key, std::move(lead));
}

const PaletteStore::Entry& PaletteStore::forTry(const Try& attempt) {
    // The key is the colour count alone, though the bars and background go into the palette too,
    // so tries that share a store must agree on those for a given count.
    return madeOnce(entries_, attempt.colours, [&] {
        Entry made;
        made.palette = proposePalette(frame_, attempt.colours, attempt.hasBars, attempt.background);
        made.nearest = nearestColours(frame_, made.palette);
        return made;
    });
}

const SsimAwareLead& PaletteStore::ssimAwareLead(const Try& attempt, const SsimAwareRemap& method) {
    const Entry& entry = forTry(attempt);
    return madeOnce(leads_, leadKeyOf(attempt.colours, method), [&] { return photo::ssimAwareLead(frame_, entry.palette, method, entry.nearest); });
}

const QualityReference& PaletteStore::qualityReference(const PictureArea& area) {
    // Held through the making as well, unlike in madeOnce, so other users of the store wait while
    // a new area's reference is built. The unique_ptr keeps earlier references in place when the
    // vector grows.
    const std::lock_guard lock(mutex_);
    for (const auto& [made, reference] : references_) {
        if (made == area) return *reference;
    }
    references_.emplace_back(area, std::make_unique<const QualityReference>(frame_, area));
    return *references_.back().second;
}

namespace {

// The try's remap: the quantizer's picture brings its own palette, the others remap to the
// store's palette of the try's colour count.
Remapped remapOfTry(const Frame& frame, const Try& attempt, PaletteStore& palettes) {
    if (const auto* quantizer = std::get_if<QuantizerRemap>(&attempt.remap)) {
        QuantizedFrame made = quantizerRemap(frame, *quantizer);
        return {.palette = std::move(made.palette), .indices = std::move(made.indices)};
    }
    const PaletteStore::Entry& entry = palettes.forTry(attempt);
    const auto* ssimAware = std::get_if<SsimAwareRemap>(&attempt.remap);
    // With no rounds there is no lead to ask for, and remapFrame takes the method as it is.
    return ssimAware != nullptr && ssimAware->rounds > 0
               ? ssimAwareRemap(frame, entry.palette, *ssimAware, entry.nearest,
                                palettes.ssimAwareLead(attempt, *ssimAware))
               : remapFrame(frame, entry.palette, attempt.remap, entry.nearest);
}

}  // namespace

TryResult runTry(const Frame& frame, const Try& attempt, PaletteStore& palettes) {
    TryResult result;
    result.id = attempt.id;
    Candidate& c = result.candidate;
    c.colours = attempt.colours;
    c.remap = attempt.remap;
    Remapped remapped = remapOfTry(frame, attempt, palettes);
    // Counted before the bars are handled, which may add the background to the palette.
    c.paletteSize = remapped.palette.colours.size();
    result.palette = std::move(remapped.palette);
    result.indices = std::move(remapped.indices);
    if (attempt.blocks) makeBlocksWhole(result.indices, frame.width, *attempt.blocks);
    if (attempt.hasBars) {
        keepBarsOnTheBackground(result.palette, result.indices, frame.width, attempt.area, attempt.background);
    }
    if (attempt.prepare) static_cast<void>(palettes.ssimAwareLead(attempt, *attempt.prepare));
    const std::size_t compressed = compressedViewerSize(result.indices);
    // A compressed size equal to the plain one counts as uncompressed.
    c.compressed = compressed < kUncompressedViewerSize;
    c.bytes = std::min(compressed, kUncompressedViewerSize);
    c.quality = palettes.qualityReference(attempt.area)
                    .measure(shownFrame(result.palette, result.indices, frame.width, frame.height),
                             attempt.measureArtefacts);
    return result;
}

}  // namespace lumacoil::photo
