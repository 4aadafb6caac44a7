// Fuzzer for loading and saving an arbitrary file with arbitrary texts (input layout in
// save_case.h, with no control bytes). After a save exactly the two bytes may differ, the
// length follows the growth rule, and a refused text changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/conversion.h"
#include "core/save_state.h"
#include "tests/fuzz/save_case.h"
#include "tests/support/test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenmoor;
    using test::kLivesOffset;
    using test::kStarsOffset;
    const auto input = fuzz::readSaveCase(data, size, 0);
    if (!input)
        return 0;
    const auto& original = input->original;
    const std::string& path = fuzz::scratchPath();
    test::writeFile(path, original);

    auto loaded = LoadState(path);
    if (!loaded)
        std::abort();
    const FieldValues expected{
        original.size() > kStarsOffset ? original[kStarsOffset] : std::uint8_t{0},
        original.size() > kLivesOffset ? original[kLivesOffset] : std::uint8_t{0}};
    if (loaded->values != expected)
        std::abort();

    const auto starsByte = textToByte(input->stars);
    const auto livesByte = textToByte(input->lives);
    const auto update = ParseFieldTexts({input->stars, input->lives});
    const auto saved =
        update ? SaveState(path, *update) : Expected<SavedState>(Unexpected(update.error().why));
    const auto after = test::readFile(path);
    if (!starsByte || !livesByte) {
        if (saved || after != original)
            std::abort();
        return 0;
    }
    if (!saved || saved->after != FieldValues{*starsByte, *livesByte} || saved->before != expected)
        std::abort();
    if (after != fuzz::savedBytes(original, *starsByte, *livesByte))
        std::abort();
    return 0;
}
