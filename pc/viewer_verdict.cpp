/*
 * Judges from a run's record whether the program behaved as a viewer, and words the first reason
 * against it; an empty answer means that no check failed. The checks go from how the run ended,
 * through memory reads and video modes, to the key wait and the palette. Their order matters, as
 * later ones rely on earlier ones having passed.
 */
#include "pc/viewer_verdict.hpp"

#include "pc/pc_services.hpp"

namespace lumacoil::pc {

namespace {

// Repeated sets of one mode share a run, so 13h, 13h, 03h also gives two runs but fails on the
// first count.
bool setModes13hThen3(const RunResult& result) {
    return result.videoModes.size() == 2 && result.videoModes[0].mode == kMode13h &&
           result.videoModes[0].count == 1 && result.videoModes[1].mode == kTextMode3 &&
           result.videoModes[1].count == 1;
}

std::string unwrittenReads(const RunResult& result) {
    std::string why = "read " + groupedNumber(result.unwrittenBytesRead) +
                      (result.unwrittenBytesRead == 1 ? " byte" : " bytes") +
                      " past the end of the program, first at " +
                      segmentOffset(kProgramSegment, result.firstUnwrittenRead);
    // Reading on from the file's last byte is what a decoder does whose data was cut short.
    why += result.readFileEnd ? ": the file is truncated"
                              : ", memory that neither DOS nor the program wrote";
    return why;
}

}  // namespace

std::string describeVideoModes(const RunResult& result) {
    if (result.videoModes.empty()) return "none";
    std::string text;
    for (const ModeRun& run : result.videoModes) {
        if (!text.empty()) text += ", ";
        text += hexByte(run.mode);
        if (run.count > 1) text += " \u00D7" + groupedNumber(run.count);
    }
    // The total counts single mode sets, not runs, including those left out of the list.
    if (result.videoModesCut) text += ", ... (" + groupedNumber(result.videoModeSets) + " in all)";
    return text;
}

std::string whyNotViewer(const RunResult& result) {
    if (result.ending != Ending::Exited) return result.diagnosis;
    if (result.unwrittenBytesRead != 0) return unwrittenReads(result);
    const std::string modes = describeVideoModes(result);
    if (!setModes13hThen3(result))
        return "set video modes [" + modes + "]; a viewer sets 13h, then 03h before it ends";
    if (result.keyWaits == 0) return "never waited for a key";
    // Recorded at the first key wait: 0 is before both sets, 1 between them, 2 after both.
    if (result.modesBeforeKeyWait != 1)
        return "waited for a key with video modes [" + modes + "] " +
               (result.modesBeforeKeyWait == 0 ? "not yet set" : "already both set");
    if (result.dacWritesUnindexed != 0)
        return "wrote " + std::to_string(result.dacWritesUnindexed) +
               " DAC values before choosing a DAC index";
    // A colour counts once all three components are written: 767 data writes from index 0 give
    // 255.
    if (result.coloursLoaded != 256)
        return "had loaded " + std::to_string(result.coloursLoaded) +
               " of 256 colours after mode 13h when it waited for a key";
    return {};
}

}  // namespace lumacoil::pc
