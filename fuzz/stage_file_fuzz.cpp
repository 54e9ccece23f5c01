// libFuzzer target for the stage file ($MERROW_STAGE_FILE; build/fuzz, scripts/fuzz): its text applied
// over the production values. A file that can't be used is refused with StageFileError only.
#include "core/app_urls.h"
#include "fuzz_support.h"

using namespace merrow;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const ProdStage stage(ProdStage::applyOverrides(StageValues{}, fuzz::bytes(data, size)));
        (void)stage.text();
        (void)stage.supportChatUrl();
    } catch (const StageFileError &) {}
    return 0;
}
