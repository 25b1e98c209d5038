// The typed readers over ini files: the sweep defaults ("Default.cfg"), the sweep engine's
// parameters ("Advanced.cfg") and the chosen language file, all given the same input.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/language.h"
#include "core/document/measconfig.h"
#include "core/document/samplingpara.h"
#include "support/fuzzsupport.h"

namespace {

// Whatever numbers the file holds, the loaded values must already be inside their limits. Sample
// counts are checked from below only.
void checkSamplingParameters() {
    TSamplingPara para;
    para.LoadFromFile();
    for (const std::int32_t periods : {para.PrdMin, para.PrdFixed, para.PrdMinFC})
        Fuzz::Require(periods >= 1 && periods <= kMaxPeriods, "period counts are held to what a sweep can run");
    for (const std::int32_t samples : {para.Samples, para.SamplesFC})
        Fuzz::Require(samples >= 1, "sample counts are held to what a sweep can run");
    for (const std::int32_t window : {para.SmingPntsM, para.SmingPntsZC, para.SmingPntsFC})
        Fuzz::Require(window >= 1 && window <= kMaxSmoothingWindow, "smoothing windows are held to their range");
    // Rules out NaN and infinity, but not zero or negative ranges.
    Fuzz::Require(std::isfinite(para.SensSrc) && std::isfinite(para.SensRcv), "input ranges are numbers");
}

// There is no separate load call here: constructing the object is enough. The last two results are
// dropped, as those calls are made only to run their code on the loaded values.
void checkSweepDefaults() {
    const TMeasConfig config;
    Fuzz::Require(config.GetStageCount() >= 1, "the sweep defaults give at least one stage");
    (void)config.GetTotalPoints();
    (void)config.GetSweepModeText();
}

void checkLanguageFile() {
    // Loading a language replaces the named messages; the next input starts from the built-in ones.
    std::vector<std::string> builtIn;
    // The table holds pointers to the texts, so the strings themselves are copied before a
    // language can overwrite them.
    for (const TNamedMessage& message : NamedMessages)
        builtIn.push_back(*message.Text);
    {
        const TLanguage language;
        Fuzz::Require(language.HasLanguageFile(), "the language file is found");
        (void)language.Translate("General", "Language", "");
        (void)language.TranslateItem("Form", 3, "");
        (void)language.LanguageFiles();
    }
    // Restores by position, which relies on the table keeping its order and size since the copy
    // was made.
    for (std::size_t i = 0; i < NamedMessages.size(); ++i)
        *NamedMessages[i].Text = builtIn[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Runs once per process. The folder must exist before the language file is written into it,
    // and "language=xx" must match the "_xx" in that file's name below.
    static const bool folders = [] {
        std::filesystem::create_directories(Fuzz::ScratchPath("Languages"));
        Fuzz::WriteFile(Fuzz::ScratchPath("QMX7702.ini"), "[System]\r\nlanguage=xx\r\n");
        return true;
    }();
    (void)folders;
    // All three files are rewritten for each input before any reader runs, so nothing is left over
    // from the previous input.
    for (const char* name : {"Default.cfg", "Advanced.cfg", "Languages/QMX7702_xx.lan"})
        Fuzz::WriteFile(Fuzz::ScratchPath(name), data, size);
    checkSweepDefaults();
    checkSamplingParameters();
    checkLanguageFile();
    return 0;
}
